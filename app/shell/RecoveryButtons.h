#pragma once

#include "SignInRoutes.h"

#include <QList>
#include <QWidget>

class QPushButton;

// The e-mail account's recovery buttons and, while signed in, "Привязать Telegram": inside the sign-in
// panel and in the home page's "Почта и Telegram" group. Hands on the actions its buttons carry.
class RecoveryButtons : public QWidget {
    Q_OBJECT
public:
    explicit RecoveryButtons(QWidget* parent = nullptr);

    void present(const SignInRoutes::Recovery& recovery);

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

private:
    QPushButton* link_;
    SignInRoutes::Recovery shown_;
};
