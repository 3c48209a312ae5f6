#pragma once

#include "ServerListRoutes.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The VPN card's server list: the order button, a rounded block of rows per group and the measure
// button. Draws what it is given; every press hands on the actions it carries.
class ServerListView : public QWidget {
    Q_OBJECT
public:
    explicit ServerListView(QWidget* parent = nullptr);

    void present(const ServerListRoutes::ServerList& list);

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

private:
    void rebuildSections(const QList<ServerListRoutes::Section>& sections);

    QPushButton* order_;
    QVBoxLayout* sections_;
    QPushButton* measure_;
    ShellAction orderAction_, measureAction_;
    std::optional<QList<ServerListRoutes::Section>> shownSections_;
};
