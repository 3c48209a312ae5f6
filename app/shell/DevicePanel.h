#pragma once

#include "DevicePanelState.h"
#include "ViewDialog.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class VelmoraModel;

// The devices page's panel: the subscription picker, the slot counters, the device rows with their
// removal and its confirmation, and the activation of this computer. Draws `devicePanelState`; every
// control's action goes to `perform`.
class DevicePanel : public QWidget {
    Q_OBJECT
public:
    DevicePanel(VelmoraModel& model, Dialogs& dialogs, std::function<void(const ShellAction&)> perform,
                QWidget* parent = nullptr);

    void present();

private:
    void showRows(const QList<DevicePanelState::Row>& rows);
    std::optional<DialogRequest> removalQuestion() const;

    VelmoraModel& model_;
    std::function<void(const ShellAction&)> perform_;
    QPushButton* refresh_;
    QLabel* signedOut_;
    QLabel* noSubscription_;
    QWidget* devices_;
    QComboBox* picker_;
    QList<DevicePanelState::Option> shownOptions_;
    QLabel* slotLine_;
    QWidget* progress_;
    QLabel* error_;
    QLabel* notice_;
    QLabel* emptyNote_;
    QVBoxLayout* rowList_;
    QList<DevicePanelState::Row> shownRows_;
    QList<QPushButton*> removeButtons_;
    QWidget* activation_;
    QPushButton* activate_;
    ViewDialog removal_;
};
