#pragma once

#include "ShellAction.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class VelmoraModel;

// The promo page's panel: the code field, its check, the ways to use a checked code and the invitation.
// Draws `promoPanelState`; writes the code and the choice into the model, the rest goes to `perform`.
class PromoPanel : public QWidget {
    Q_OBJECT
public:
    PromoPanel(VelmoraModel& model, std::function<void(const ShellAction&)> perform,
               QWidget* parent = nullptr);

    void present();

private:
    void showChoices(const QStringList& titles, qint64 selection);

    VelmoraModel& model_;
    std::function<void(const ShellAction&)> perform_;
    QWidget* signedOut_;
    QWidget* signedIn_;
    QLineEdit* code_;
    QPushButton* check_;
    QWidget* choices_;
    QVBoxLayout* choiceRows_;
    QButtonGroup* choiceGroup_;
    QStringList shownChoices_;
    QPushButton* redeem_;
    QProgressBar* progress_;
    QLabel* status_;
};
