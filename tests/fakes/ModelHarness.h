#pragma once

#include "AppDefaults.h"
#include "CookieStore.h"
#include "EntryPick.h"
#include "ExpiryNotice.h"
#include "FakeClock.h"
#include "FakeDialogs.h"
#include "FakeNotificationCenter.h"
#include "FakePasteboard.h"
#include "FakePortal.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "FakeVPNControl.h"
#include "HttpTransport.h"
#include "MemoryUserDefaults.h"
#include "NoEntriesCache.h"
#include "SiteRoute.h"
#include "TestTunnel.h"
#include "VelmoraModel.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The model's seams that most of its tests leave alone: virtual time, scripted VPN control, recorded
// notifications, an entry choice without entries (its measurements counted), the standard port for every
// address, a counted page refresh, and the desktop's clipboard, address opener and dialogs in memory.
struct ModelSeams {
    // Without entry settings, entries that never answer.
    ModelSeams(FakeClock& clock, HttpTransport& transport, UserDefaults& defaults,
               std::optional<EntryPick::Settings> entrySettings = std::nullopt)
        : scheduler(clock)
        , entries(transport, entriesCache, clock,
                  entrySettings ? std::move(*entrySettings) : countedEntries(handshakes))
        , siteRoute(alwaysReachable, clock)
        , notices(NoticeServices{notificationCenter, defaults, clock, scheduler, [] {}, urls}) {}

    static QCoro::Task<bool> alwaysReachable(QString, std::optional<int>) { co_return true; }

    // Entries that never answer, and a count of the handshakes tried with them.
    static EntryPick::Settings countedEntries(std::atomic<int>& handshakes) {
        EntryPick::Settings settings;
        settings.handshake = [&handshakes](const QString&, int) -> std::optional<int> {
            ++handshakes;
            return std::nullopt;
        };
        return settings;
    }
    // Latency measurements of the entries: each one times the main entry twice (with no entries list
    // there is no second entry).
    int measurements() const { return handshakes / 2; }

    FakeScheduler scheduler;
    FakeVPNControl vpn;
    NoEntriesCache entriesCache;
    std::atomic<int> handshakes{0};
    EntryPick entries;
    SiteRoute siteRoute;
    FakeNotificationCenter notificationCenter;
    FakeUrlOpener urls;
    ExpiryNotice notices;
    FakePasteboard pasteboard;
    FakeDialogs dialogs;
    int pageRefreshes = 0;
};

// Everything a model needs, with these seams; `vpn`, when given, in place of the scripted control.
inline ModelServices modelServices(UserDefaults& defaults, CookieStore& cookies, HttpTransport& transport,
                                   const Clock& clock, ApiTunnel& tunnel, ModelSeams& seams,
                                   VPNControl* vpn = nullptr) {
    return ModelServices{defaults,
                         cookies,
                         transport,
                         clock,
                         tunnel,
                         seams.scheduler,
                         vpn ? *vpn : seams.vpn,
                         seams.entries,
                         seams.siteRoute,
                         seams.notices,
                         seams.pasteboard,
                         seams.urls,
                         seams.dialogs,
                         [&seams] { ++seams.pageRefreshes; }};
}

struct ModelHarness;

// What a harness may change in the seams its model gets.
struct HarnessOptions {
    // The entry settings, made once the fake portal listens (it can serve the entries list); none:
    // entries that never answer.
    std::function<EntryPick::Settings(const FakePortal&)> entries;
    // VPN control in place of the scripted one (the real runner, say), made once the harness's user
    // defaults, transport and seams exist, before its model.
    std::function<std::unique_ptr<VPNControl>(ModelHarness&)> vpn;
};

// The model against the fake portal: its own user defaults (also the standard store while it lives),
// cookie store, transport, a tunnel that never starts, and the seams above.
struct ModelHarness {
    ModelHarness()
        : ModelHarness(HarnessOptions{}) {}
    explicit ModelHarness(const HarnessOptions& options)
        : seams(clock, transport, defaults,
                options.entries ? std::optional(options.entries(portal)) : std::nullopt)
        , vpnControl(options.vpn ? options.vpn(*this) : nullptr) {
        AppDefaults::useStore(&defaults);
    }
    ~ModelHarness() {
        // The model's work on workers (the VPN state a refresh reads, say) ends while the seams it calls
        // stand, and its result reaches the model below. Bounded, so a call a failed test left held in
        // the VPN control fails that test instead of hanging it.
        QThreadPool::globalInstance()->waitForDone(5000);
        // A call waiting for its turn at the cookie store takes it while the store lives; what it then
        // sends is cancelled with the transport.
        QCoreApplication::processEvents();
        AppDefaults::useStore(nullptr);
    }

    // A session cookie of the fake portal; valid unless changed.
    static QNetworkCookie sessionCookie(const QByteArray& value = "secret-session",
                                        const QString& domain = {}) {
        QNetworkCookie cookie(VelmoraModel::authCookieName.toUtf8(), value);
        cookie.setDomain(domain.isEmpty() ? QStringLiteral("127.0.0.1") : domain);
        cookie.setPath(QStringLiteral("/"));
        cookie.setSecure(true);
        return cookie;
    }

    void store(const QNetworkCookie& cookie) { QCoro::waitFor(cookies.setCookie(cookie)); }

    // What the harness's model gets; another model of the same test may take another cookie store.
    ModelServices services() { return services(cookies); }
    ModelServices services(CookieStore& cookieStore) {
        return modelServices(defaults, cookieStore, transport, clock, noTunnel.tunnel, seams,
                             vpnControl.get());
    }

    // Goes last: the transport cancels the requests still on their way when it goes, and their
    // cancellations are delivered here, so no call of the model is left suspended (and leaked).
    struct DeliverCancellations {
        ~DeliverCancellations() { QCoreApplication::processEvents(); }
    } deliverCancellations;
    FakePortal portal;
    QTemporaryDir dir;
    MemoryUserDefaults defaults;
    CookieStore cookies{dir.filePath(QStringLiteral("cookies.json"))};
    HttpTransport transport;
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    NoTunnel noTunnel{transport, clock};
    ModelSeams seams;
    std::unique_ptr<VPNControl> vpnControl; // none: the model has seams.vpn
    VelmoraModel model{services()};
};
