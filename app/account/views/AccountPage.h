#pragma once

#include "AccountAction.h"

#include <QList>
#include <QWidget>

class NativeAccountStore;

// A page of the cabinet below its picker. It draws the store's values through its own
// routes each time the cabinet redraws, and hands its controls' actions on; it writes nothing itself but
// its typed fields.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void present() = 0;

signals:
    void chosen(const QList<AccountAction>& actions, QWidget* origin);
};
