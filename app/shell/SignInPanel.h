#pragma once

#include "ShellAction.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class RecoveryButtons;
class VelmoraModel;

// The sign-in panel: Telegram with one click or from another device, the bot's one-time code, and the
// e-mail account. Draws `signInPanelState`; writes its three fields into the model as typed, every
// button's action goes to `perform`.
class SignInPanel : public QWidget {
    Q_OBJECT
public:
    SignInPanel(VelmoraModel& model, std::function<void(const ShellAction&)> perform,
                QWidget* parent = nullptr);

    void present();

protected:
    // Shown anew, the other ways start closed again.
    void showEvent(QShowEvent* event) override;

private:
    void setOthersOpen(bool open);

    VelmoraModel& model_;
    QPushButton* telegram_;
    QProgressBar* telegramProgress_;
    QLabel* checkCode_;
    QPushButton* cancel_;
    QWidget* pairRows_;
    QLabel* pairCode_;
    QLabel* loginStatus_;
    QToolButton* othersToggle_;
    QWidget* others_;
    QPushButton* botCode_;
    QLineEdit* code_;
    QPushButton* redeem_;
    QLineEdit* email_;
    QLineEdit* password_;
    QWidget* emailButtons_;
    QProgressBar* emailProgress_;
    RecoveryButtons* recovery_;
    QLabel* info_;
    QLabel* error_;
};
