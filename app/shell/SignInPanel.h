#pragma once

#include "SignInRoutes.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class RecoveryButtons;
class VelmoraModel;

// The sign-in panel: Telegram with one click or from another device, the bot's one-time code, and the
// e-mail account. Draws `SignInRoutes::panel`; writes its three fields into the model as typed, every
// button hands on the actions it carries.
class SignInPanel : public QWidget {
    Q_OBJECT
public:
    explicit SignInPanel(VelmoraModel& model, QWidget* parent = nullptr);

    void present();

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

protected:
    // Shown anew, the other ways start closed again.
    void showEvent(QShowEvent* event) override;

private:
    void setOthersOpen(bool open);
    // Hands on the action of the shown panel that `action` names, from `origin`.
    void choose(ShellAction SignInRoutes::Panel::*action, QWidget* origin);

    VelmoraModel& model_;
    SignInRoutes::Panel shown_;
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
