/*
 * Maps rows onto a menu's actions, with rows_ and actions_ matched index for index. apply rebuilds
 * the menu only when types, names or the row count change, then writes just the rows that differ
 * and stores the new list last.
 */
#include "MenuBinder.h"

#include "FramePieces.h"

#include <QMenu>

namespace {

bool sameShape(const QList<MenuRow>& a, const QList<MenuRow>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MenuRow& x, const MenuRow& y) {
        return x.type == y.type && x.name == y.name;
    });
}

} // namespace

MenuBinder::MenuBinder(QMenu& menu)
    : QObject(&menu)
    , menu_(menu) {}

void MenuBinder::apply(const QList<MenuRow>& rows) {
    if (!sameShape(rows, rows_)) {
        menu_.clear();
        actions_.clear();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QAction* action =
                rows[i].type == MenuRow::Separator ? menu_.addSeparator() : menu_.addAction(QString());
            action->setObjectName(rows[i].name);
            // The row is looked up by index when triggered, so an update in place changes what a
            // click sends without reconnecting.
            connect(action, &QAction::triggered, this, [this, i] {
                if (i < rows_.size())
                    emit chosen({rows_[i].action}, &menu_);
            });
            actions_ << action;
        }
        // Blank separators differ from any text or button row, so the loop below fills in every
        // new action that needs it.
        rows_.clear();
        rows_.resize(rows.size(), MenuRow{MenuRow::Separator, {}, {}, false, {}});
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i] || rows[i].type == MenuRow::Separator)
            continue;
        QAction* action = actions_[i];
        const QSignalBlocker quiet(action);
        FramePieces::setText(*action, rows[i].text);
        // A line of text is not something to choose.
        action->setEnabled(rows[i].type == MenuRow::Button && rows[i].enabled);
    }
    rows_ = rows;
}
