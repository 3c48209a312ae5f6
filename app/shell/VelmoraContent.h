#pragma once

#include "FrameRoutes.h"
#include "ShellAction.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class BrowserCache;
class CloudSummary;
class CloudSync;
class DropHint;
class ExpiryNotice;
class FeatureViews;
class DevicePanel;
class HomeView;
class PromoPanel;
class RecoveryButtons;
class SignInPanel;
class NativeFeatureCache;
class QStackedWidget;
class QVBoxLayout;
class Scheduler;
class ServicePageView;
class ShellDispatcher;
class SidebarView;
class SoftwareUpdater;
class UploadCapsule;
class VPNCardView;
class VelmoraModel;
struct FeatureCacheServices;

// What the window content talks to; the application passes its shared objects, tests their own.
struct FrameServices {
    VelmoraModel& model;
    CloudSummary& cloud;
    CloudSync& sync;
    SoftwareUpdater& updater;
    Scheduler& scheduler;  // the two repeating timers
    ExpiryNotice& notices; // clicks on chat notifications
    FeatureViews& views;
    // Every 600 s: the model's diagnostics tick.
    std::function<void()> diagnosticsTick;
    ShellDispatcher& dispatcher; // the actions of the sidebar's and the home page's controls
    // The web pages, asked for only when a page is shown, so the home page never starts the web engine.
    std::function<BrowserCache&()> webPages;
};

// The main window's content: the sidebar column, a divider and the detail pane with the banner and the
// content of the selected tab, the upload capsule and the drop hint; and the window's recurring work.
// Owns the feature cache.
class VelmoraContent : public QWidget {
    Q_OBJECT
public:
    VelmoraContent(FrameServices services, const FeatureCacheServices& cache, QWidget* parent = nullptr);
    ~VelmoraContent() override;

    NativeFeatureCache& features() const { return *features_; }
    FrameRoutes::Detail shownDetail() const { return shown_; }
    HomeView& home() const { return *home_; }
    SidebarView& sidebar() const { return *sidebar_; }

    // The cloud web app asks for an update check.
    void checkUpdatesRequested();
    // A click on a chat notification, with its user info.
    void openChat(const QVariantMap& userInfo);

signals:
    // Local files dropped on the window, in order; the cloud summary uploads them.
    void filesDropped(const QList<QUrl>& files);
    // The content has been painted for the first time; slower start-up work may follow.
    void firstPainted();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void present();
    // Brings the feature cache up to the account; the views of the stores it replaces go first.
    void prepareFeatures();
    // The native tabs' views and the banner, which show the cache's stores.
    void dropNativeViews();
    void dropNativePages();
    void presentDetail(FrameRoutes::Detail detail, qint64 generation);
    void presentBanner(bool shown, qint64 generation);
    FrameRoutes::CacheView cacheView() const;
    // The sidebar, the home page's cloud card, service cards and update row, and the service page.
    void presentPanels();
    void makeVPNCard();
    void perform(const QList<ShellAction>& actions, QWidget* control);
    // A page other than the native tabs', made the first time it is shown.
    QWidget* fixedPage(FrameRoutes::Detail detail);

    FrameServices services_;
    std::unique_ptr<NativeFeatureCache> features_;
    SidebarView* sidebar_;
    ServicePageView* servicePage_ = nullptr;
    QVBoxLayout* bannerSlot_;
    QStackedWidget* pages_;
    HomeView* home_;
    QList<SignInPanel*> signInPanels_; // on the home page and, once shown, on the sign-in page
    RecoveryButtons* homeRecovery_;
    VPNCardView* vpnCard_ = nullptr; // made when the cards are first shown, after a sign-in
    DevicePanel* devicePanel_ = nullptr;
    PromoPanel* promoPanel_ = nullptr;
    QMap<FrameRoutes::Detail, QWidget*> fixedPages_;
    QMap<FrameRoutes::Detail, QPointer<QWidget>> nativePages_;
    qint64 nativeGeneration_ = -1; // the generation the native pages were made for
    QPointer<QWidget> banner_;
    UploadCapsule* capsule_;
    DropHint* dropHint_;
    FrameRoutes::Detail shown_ = FrameRoutes::Detail::Home;
    bool appeared_ = false;
    bool painted_ = false;
    // What the last redraw saw, to notice account changes and tab changes.
    std::optional<qint64> seenGeneration_;
    std::optional<bool> seenAuthenticated_;
    std::optional<qint64> seenTab_;
};
