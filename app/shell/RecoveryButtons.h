#pragma once

#include "SignInPanelState.h"

#include <QWidget>
#include <functional>

class QPushButton;

// The e-mail account's recovery buttons and, while signed in, "Привязать Telegram": inside the sign-in
// panel and in the home page's "Почта и Telegram" group.
class RecoveryButtons : public QWidget {
    Q_OBJECT
public:
    explicit RecoveryButtons(std::function<void(const ShellAction&)> perform, QWidget* parent = nullptr);

    void present(const RecoveryButtonsState& state);

private:
    QPushButton* link_;
};
