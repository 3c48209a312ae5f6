/*
 * Keeps the tray icon and its menu in step with the VPN and sync state. Each change computes a
 * fresh TrayMenu, whose rows go to the binder and whose symbol goes to the icon; rows chosen by
 * the user come back through the binder as `chosen`.
 */
#include "TrayItem.h"

#include "CloudSync.h"
#include "MenuBinder.h"
#include "Symbols.h"
#include "VelmoraModel.h"
#include "VelmoraTheme.h"
#include "ViewRedraw.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

TrayItem::TrayItem(QSystemTrayIcon& icon, QObject* parent)
    : QObject(parent)
    , icon_(icon)
    , menu_(std::make_unique<QMenu>())
    , binder_(new MenuBinder(*menu_)) {
    connect(binder_, &MenuBinder::chosen, this, &TrayItem::chosen);
    menu_->setObjectName(QStringLiteral("trayMenu"));
    icon_.setContextMenu(menu_.get());
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            menu_->popup(QCursor::pos());
    });
}

TrayItem::~TrayItem() {
    // The icon is only borrowed and may live longer than the menu, which is destroyed right after
    // this body.
    icon_.setContextMenu(nullptr);
}

void TrayItem::apply(const TrayMenu& state) {
    binder_->apply(state.rows);
    // symbol_ starts empty, so the first symbol sets both icon and tooltip; later passes leave
    // them alone until the symbol changes.
    if (state.symbol != symbol_) {
        symbol_ = state.symbol;
        icon_.setIcon(Symbols::icon(symbol_, VelmoraTheme::ink));
        icon_.setToolTip(QStringLiteral("VelmoraHub"));
    }
}

void TrayItem::follow(VelmoraModel& model, CloudSync& sync) {
    // Both sources are captured by reference and must outlive the redraws.
    const auto present = [this, &model, &sync] {
        apply(trayMenu(model.vpnActive(), model.isBusy(),
                       SyncView{sync.enabled(), sync.paused(), sync.folder(), sync.status()}));
    };
    new ViewRedraw(*this, present, {&model, &sync});
    present();
}
