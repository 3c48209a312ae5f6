#pragma once

#include "TrayMenu.h"

#include <QList>
#include <QObject>
#include <memory>

class CloudSync;
class MenuBinder;
class VelmoraModel;
class QMenu;
class QSystemTrayIcon;

// The menu-bar item of the desktop: the application's one tray icon with its menu, which a left click
// opens too.
class TrayItem : public QObject {
    Q_OBJECT
public:
    explicit TrayItem(QSystemTrayIcon& icon, QObject* parent = nullptr);
    ~TrayItem() override;

    void apply(const TrayMenu& state);
    // Shows the state of `model` and `sync` now and after every change of either.
    void follow(VelmoraModel& model, CloudSync& sync);
    QMenu& menu() const { return *menu_; }

signals:
    // A row of the menu was chosen: its action.
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

private:
    QSystemTrayIcon& icon_;
    std::unique_ptr<QMenu> menu_;
    MenuBinder* binder_;
    QString symbol_;
};
