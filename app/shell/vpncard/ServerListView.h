#pragma once

#include "ServerListRoutes.h"

#include <QWidget>

class QLabel;
class QPushButton;
class RowListView;

// The VPN card's server list: the order button, a rounded block of rows per group and the measure
// button. Draws what it is given; every press hands on the actions it carries.
class ServerListView : public QWidget {
    Q_OBJECT
public:
    explicit ServerListView(QWidget* parent = nullptr);

    void present(const ServerListRoutes::ServerList& list);

    // One server as the list shows it: under its group's title, named by its place among all servers.
    struct Line {
        QString section;
        qsizetype index = 0;
        ServerListRoutes::Row row;
        bool operator==(const Line&) const = default;
    };

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

private:
    QPushButton* order_;
    RowListView* rows_;
    QPushButton* measure_;
    ShellAction orderAction_, measureAction_;
    QList<Line> shownLines_;
};
