#pragma once

#include "ServerListRoutes.h"
#include "VPNCardRoutes.h"

#include <QWidget>

class QCheckBox;
class OutsidePicker;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ServerListView;

// The VPN card's subscription section (picker, actions, servers, reload, boxes, error) and routing
// section. Draws what it is given; controls hand on only what the user does, as the actions they carry.
class VPNCardSections : public QWidget {
    Q_OBJECT
public:
    explicit VPNCardSections(QWidget* parent = nullptr);

    void present(const VPNCardRoutes::Sections& sections, const ServerListRoutes::ServerList& list);

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

private:
    void presentBoxes(const QList<VPNCardRoutes::Box>& boxes);

    QWidget* pickerRow_;
    OutsidePicker* picker_;
    QList<qint64> pickerIDs_;
    QList<ShellAction> pickerActions_;
    QList<QPushButton*> actions_;
    QList<ShellAction> actionValues_;
    ServerListView* list_;
    QWidget* serverLine_;
    QLabel* serverLineIcon_;
    QLabel* serverLineText_;
    QToolButton* reload_;
    ShellAction reloadAction_;
    QProgressBar* progress_;
    QVBoxLayout* boxes_;
    QList<VPNCardRoutes::Box::Kind> shownBoxes_;
    QWidget* error_;
    QLabel* errorText_;
    QComboBox* routing_;
    QList<ShellAction> routingActions_;
    QCheckBox* selective_;
    ShellAction selectiveAction_;
    QLabel* summary_;
    QPushButton* pickServices_;
    ShellAction pickAction_;
};
