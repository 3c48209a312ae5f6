#pragma once

#include "MenuRow.h"

#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QMenu;

// Keeps a QMenu showing a presenter's rows. Rows of the same shape as before update their actions in
// place, so an open menu follows at once; a new shape rebuilds the menu.
class MenuBinder : public QObject {
    Q_OBJECT
public:
    MenuBinder(QMenu& menu, std::function<void(const ShellAction&)> perform);

    void apply(const QList<MenuRow>& rows);

private:
    QMenu& menu_;
    std::function<void(const ShellAction&)> perform_;
    QList<MenuRow> rows_;
    QList<QAction*> actions_;
};
