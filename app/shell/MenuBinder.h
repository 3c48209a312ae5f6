#pragma once

#include "MenuRow.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;

// Keeps a QMenu showing a presenter's rows. Rows of the same shape as before update their actions in
// place, so an open menu follows at once; a new shape rebuilds the menu. A chosen row hands on its action,
// from the menu.
class MenuBinder : public QObject {
    Q_OBJECT
public:
    explicit MenuBinder(QMenu& menu);

    void apply(const QList<MenuRow>& rows);

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

private:
    QMenu& menu_;
    QList<MenuRow> rows_;
    QList<QAction*> actions_;
};
