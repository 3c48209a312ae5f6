#pragma once

#include "DeviceRoutes.h"
#include "ViewDialog.h"

#include <QWidget>

class OutsidePicker;
class QLabel;
class QProgressBar;
class QPushButton;
class RowListView;
class VelmoraModel;

// The devices page's panel: the subscription picker, the slot counters, the device rows with their
// removal and its confirmation, and the activation of this computer. Draws `DeviceRoutes::panel`; every
// control hands on the actions it carries.
class DevicePanel : public QWidget {
    Q_OBJECT
public:
    DevicePanel(VelmoraModel& model, Dialogs& dialogs, QWidget* parent = nullptr);

    void present();

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

private:
    QWidget* deviceRow();
    static void showRow(QWidget& frame, const DeviceRoutes::Row& row);
    std::optional<DialogRequest> removalQuestion() const;

    VelmoraModel& model_;
    DeviceRoutes::Panel shown_;
    QPushButton* refresh_;
    QLabel* signedOut_;
    QLabel* noSubscription_;
    QWidget* devices_;
    OutsidePicker* picker_;
    QList<DeviceRoutes::Option> shownOptions_;
    QLabel* slotSymbol_;
    QLabel* slotLine_;
    QWidget* progress_;
    QLabel* error_;
    QLabel* notice_;
    QLabel* emptyNote_;
    RowListView* rowList_;
    QWidget* activation_;
    QPushButton* activate_;
    ViewDialog removal_;
};
