#pragma once

#include "SidebarRoutes.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class RowListView;

// One row of the sidebar, drawn selected or not; a divider row only draws its line.
class SideRow final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SideRow(QWidget* parent = nullptr);
    void present(const SidebarRoutes::Row& row);
    const SidebarRoutes::Row& row() const { return row_; }
    // The width that shows the title on one line, with the badge.
    int neededWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarRoutes::Row row_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* sub_;
    QLabel* badge_;
};

// The window's left column: the header, the tab rows with their window-wide Ctrl+digit keys, the cloud
// sections, the VPN block with Ctrl+Shift+K and the account footer. It only draws what it is given and
// reports the chosen actions.
class SidebarView final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(QWidget* parent = nullptr);
    void present(const SidebarRoutes::Sidebar& sidebar);

    // The window-wide keys, Ctrl+1 to Ctrl+8 then Ctrl+Shift+K.
    QList<QAction*> shortcuts() const { return shortcuts_; }

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* control);

private:
    void chooseShortcut(int digit);
    // What the column needs to show every row, the VPN block and the footer uncut.
    int widthOfEverything() const;

    SidebarRoutes::Sidebar shown_;
    QLabel* maxBadge_;
    RowListView* rows_;
    QPushButton* vpn_;
    QLabel* vpnDot_;
    QLabel* vpnTitle_;
    QLabel* vpnButton_;
    QLabel* name_;
    QToolButton* refresh_;
    QPushButton* logout_;
    QList<QAction*> shortcuts_;
};
