// VelmoraHub: wires the application's objects together and runs its event loop (runVelmoraHub); the
// executable's main() is in VelmoraHubMain.cpp, so that tests and the start-up probe run this same start.
#include "ApiTunnel.h"
#include "AppDefaults.h"
#include "AppMain.h"
#include "BrowserCache.h"
#include "ChatMediaDelegate.h"
#include "ChatVault.h"
#include "Clock.h"
#include "CloudSummary.h"
#include "CloudSync.h"
#include "CloudWeb.h"
#include "CloudWebSync.h"
#include "CookieStore.h"
#include "DBusNotificationCenter.h"
#include "DesktopDialogs.h"
#include "DesktopFileChooser.h"
#include "DesktopPasteboard.h"
#include "DesktopSharePicker.h"
#include "DesktopUrlOpener.h"
#include "EntryPick.h"
#include "ExpiryNotice.h"
#include "HttpTransport.h"
#include "HubStoreFactory.h"
#include "HubViews.h"
#include "KeychainSecretStore.h"
#include "Look.h"
#include "MainWindow.h"
#include "NativeFeatureCache.h"
#include "OriginFile.h"
#include "Scheduler.h"
#include "SecondLaunches.h"
#include "SelectiveSettings.h"
#include "Service.h"
#include "ServiceOrigin.h"
#include "SessionBus.h"
#include "ShellDispatcher.h"
#include "SiteRoute.h"
#include "SoftwareUpdater.h"
#include "StoredEntriesCache.h"
#include "SyncFolderIcon.h"
#include "TrayItem.h"
#include "TrayNotificationCenter.h"
#include "UpdateCheckWindow.h"
#include "UserDefaults.h"
#include "VPNRunner.h"
#include "VelmoraContent.h"
#include "VelmoraModel.h"
#include "WebCookieMirror.h"
#include "WebProfile.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QWebEngineProfile>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The web engine and the views of portal pages: started when a page is first shown, so a start that shows
// none runs no engine.
struct WebHub {
    WebHub(CookieStore& cookies, SiteRoute& route, Scheduler& scheduler, ExpiryNotice& notices,
           FileChooser& files)
        : profile(WebProfile::create(WebProfile::standardFolder()))
        , mirror(cookies, *profile->cookieStore())
        , pages(WebHubServices{*profile, route, scheduler, notices, files}) {
        mirrorStart = std::make_unique<QCoro::Task<>>(mirror.start());
    }
    QWebEngineProfile* profile;
    WebCookieMirror mirror;
    BrowserCache pages;
    std::unique_ptr<QCoro::Task<>> mirrorStart;
};

} // namespace

int runVelmoraHub(int argc, char** argv, const AppStart& start) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the web engine asks for it
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"VelmoraHub"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setDesktopFileName(u"velmorahub"_s);
    // Closing the window hides it while the tray icon stands; only the Quit commands end the program.
    QApplication::setQuitOnLastWindowClosed(!QSystemTrayIcon::isSystemTrayAvailable());

    const QString configFolder = QFileInfo(FileUserDefaults::standardPath()).absolutePath();
    // Servers on this machine (the demo) replace the service's addresses; anything else stops the start.
    const OriginFile::Outcome origins =
        OriginFile::load(configFolder + u'/' + QLatin1String(OriginFile::fileName));
    if (!origins.error.isEmpty()) {
        std::fprintf(stderr, "VelmoraHub: %s\n", qUtf8Printable(origins.error));
        return 1;
    }
    if (origins.origins)
        Service::configure(*origins.origins);
    const QStringList launchLinks = SecondLaunches::links(QCoreApplication::arguments());
    if (SecondLaunches::handToRunning(configFolder, launchLinks))
        return 0;

    Look::applyStyle(app); // the style sheet once the window is built
    FileUserDefaults defaults(FileUserDefaults::standardPath());
    AppDefaults::useStore(&defaults);
    CookieStore cookies(configFolder + u"/cookies.json"_s);
    HttpTransport transport;
    SystemClock clock;
    SystemScheduler scheduler;
    ApiTunnel::Settings tunnelSettings = ApiTunnel::Settings::standard();
    tunnelSettings.vpnServerDomain = Service::origins().vpnServerHost;
    ApiTunnel tunnel(transport, clock, scheduler, tunnelSettings);
    StoredEntriesCache entriesCache(defaults);
    EntryPick entries(transport, entriesCache, clock,
                      EntryPick::Settings::forPortal(Service::base(), Service::origins().vpnServerHost));
    SelectiveSettings selective(defaults);
    VPNRunner vpn(entries, selective, VPNRunnerSystem::standard());
    SiteRoute siteRoute(SiteRoute::transportProbe(transport), clock);
    DesktopUrlOpener desktopUrls;
    UrlOpener& urls = start.urls ? *start.urls : desktopUrls;
    DesktopPasteboard pasteboard;

    QSystemTrayIcon tray;
    TrayNotificationCenter trayNotifications(tray);
    DBusNotificationCenter notifications(QDBusConnection::sessionBus(), &trayNotifications);

    // The one main window; its content comes once the objects it shows exist.
    auto window = std::make_unique<MainWindow>(urls, [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    const auto bringForward = [&window] {
        if (window)
            window->bringForward();
    };
    ExpiryNotice notices(NoticeServices{notifications, defaults, clock, scheduler, bringForward, urls});
    DesktopDialogs dialogs(window.get());
    std::unique_ptr<WebHub> web;
    VelmoraModel model(ModelServices{defaults, cookies, transport, clock, tunnel, scheduler, vpn, entries,
                                     siteRoute, notices, pasteboard, urls, dialogs, [&web] {
                                         if (web)
                                             web->pages.refreshAuthenticatedPages();
                                     }});

    UpdateNoticeDelegate updateNotice(defaults, notices);
    // What the window's, the update window's and the tray's controls hand on; set once it exists.
    ShellDispatcher* dispatching = nullptr;
    const auto perform = [&dispatching](const QList<ShellAction>& actions, QWidget* origin) {
        if (dispatching)
            dispatching->perform(actions, origin);
    };
    QObject::connect(window.get(), &MainWindow::chosen, window.get(), perform);
    std::unique_ptr<UpdateCheckWindow> updateCheck;
    SettingsUpdater updater(model, updateNotice, [&] {
        if (!updateCheck) {
            updateCheck = std::make_unique<UpdateCheckWindow>(model);
            QObject::connect(updateCheck.get(), &UpdateCheckWindow::chosen, updateCheck.get(), perform);
        }
        updateCheck->show();
        updateCheck->raise();
        updateCheck->activateWindow();
    });

    CloudSyncServices syncServices{defaults, cookies, transport, clock, scheduler, urls};
    syncServices.decorateFolder = SyncFolderIcon::apply;
    syncServices.standaloneRunning = [] { return sessionBusHasName(CloudSync::standaloneBusName); };
    CloudSync sync(syncServices);
    sync.followAccount(
        model, [&model] { return model.accountUserID(); }, [&model] { return model.accountCheckFailed(); });
    CloudSummary cloud(CloudSummaryServices{cookies, transport, clock});
    cloud.followAccount(model);
    DialogFileChooser files;
    CloudSyncOfWeb cloudWebSync(sync, cloud);
    DesktopSharePicker sharePicker(urls);
    CloudWeb cloudWeb(
        CloudWebServices{cloudWebSync, pasteboard, sharePicker, urls, scheduler, dialogs, files});
    ShellDispatcher dispatcher(ShellDispatcher::Targets{
        model, sync, cloud, updater, urls, files, bringForward, [] { QApplication::quit(); },
        [&cloudWeb](const QString& section) { cloudWeb.open(section); }});
    dispatching = &dispatcher;

    KeychainSecretStore secrets;
    const CloudStoreServices cloudStore{
        tunnel, cookies, clock, urls, pasteboard, dialogs, files, CloudStoreServices::standardPreviewRoot()};
    const ChatServices chat{
        tunnel, siteRoute, secrets, clock, scheduler, files, dialogs, notices, ChatVault::defaultRoot()};
    HubStoreFactory stores(cloudStore, chat);
    HubViews views(HubViewServices{model, dialogs, scheduler, pasteboard, urls, files, cloud, sync,
                                   dispatcher, cloudStore, chat, AIServices{urls, files, dialogs}});
    // The web engine starts when a page of the portal is first shown.
    const auto webPages = [&]() -> BrowserCache& {
        if (!web) {
            web = std::make_unique<WebHub>(cookies, siteRoute, scheduler, notices, files);
            web->pages.setCloudWeb(&cloudWeb);
        }
        return web->pages;
    };
    auto* content =
        new VelmoraContent(FrameServices{model, cloud, sync, updater, scheduler, notices, views,
                                         [&model] { model.diagnosticsTick(); }, dispatcher, webPages},
                           FeatureCacheServices{stores, notifications, scheduler});
    window->setContent(content);
    QObject::connect(&cloudWeb, &CloudWeb::vvpnCheckUpdates, content, &VelmoraContent::checkUpdatesRequested);

    TrayItem trayItem(tray);
    QObject::connect(&trayItem, &TrayItem::chosen, &trayItem, perform);

    SecondLaunches launches(
        configFolder, [&model](const QUrl& link) { model.acceptDeepLink(link); }, bringForward);
    launches.listen();

    // After the first paint, which needs only the sidebar and the home page: the update check, the tray
    // item, the sync engine, and the links this start was opened with. The web engine (and its helper
    // processes) waits for the first page shown: the session lives in `cookies`.
    QObject::connect(content, &VelmoraContent::firstPainted, &app, [&] {
        if (start.firstPainted)
            start.firstPainted(model, *window);
        updater.start();
        trayItem.follow(model, sync);
        if (QSystemTrayIcon::isSystemTrayAvailable())
            tray.show();
        sync.importStandalone();
        sync.start();
        for (const QString& link : launchLinks)
            model.acceptDeepLink(QUrl(link));
    });
    Look::applyStyleSheet(app);
    window->show();

    const int status = QApplication::exec();
    // The window's content and its feature cache go while the model they observe still exists.
    window.reset();
    updateCheck.reset();
    web.reset();
    // Work still running on workers (the VPN state read of a refresh, decoded pictures) calls into the
    // objects below: it ends before they go.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
