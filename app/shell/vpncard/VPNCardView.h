#pragma once

#include "ServerListRoutes.h"
#include "VPNCardRoutes.h"

#include <QList>
#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class RepairPrompt;
class VPNCardSections;
class VelmoraModel;

// The home page's VPN card: power button, status, paid days, the sections, registration, connect and
// repair buttons, the offer, footer and maintenance line. Draws `VPNCardRoutes::card` of the model when
// asked to; every control hands on the actions it carries.
class VPNCardView : public QWidget {
    Q_OBJECT
public:
    explicit VPNCardView(VelmoraModel& model, QWidget* parent = nullptr);

    void present();

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

private:
    // Hands on `actions`, then shows the model again: a refused choice puts the picker back.
    void choose(const QList<ShellAction>& actions, QWidget* origin);

    VelmoraModel& model_;
    RepairPrompt* repairPrompt_;
    QToolButton* power_;
    QLabel* status_;
    QLabel* message_;
    QFrame* paid_;
    QLabel* paidIcon_;
    QLabel* paidText_;
    QLabel* sharedLine_;
    QPushButton* renew_;
    VPNCardSections* sections_;
    QWidget* activation_;
    QLabel* activationIcon_;
    QLabel* activationText_;
    QPushButton* activate_;
    QPushButton* connect_;
    QLabel* connectIcon_;
    QProgressBar* connectBusy_;
    QLabel* connectText_;
    QPushButton* repair_;
    QLabel* offerText_;
    QPushButton* offer_;
    QLabel* footer_;
    QLabel* maintenance_;
    VPNCardRoutes::Card shown_;
    // The server list is grouped and sorted again only when what it is made of changed: a keystroke in
    // another field must not sort hundreds of names.
    struct ListKey {
        QList<VPNNode> nodes;
        QString selectedNodeID;
        bool pickByPing = false, pingBusy = false, vpnActive = false;
        qint64 pingTick = -1;
        bool operator==(const ListKey&) const = default;
    };
    std::optional<ListKey> listKey_;
    ServerListRoutes::ServerList list_;
};
