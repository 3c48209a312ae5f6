#pragma once

#include "DesktopSettings.h"
#include "HttpTransport.h"
#include "NativeFileResult.h"
#include "PortalAccount.h"
#include "PortalResult.h"
#include "PromoChoice.h"
#include "Published.h"
#include "ReplyLimits.h"
#include "SessionCookie.h"
#include "TaskHandle.h"
#include "VPNDeviceInventory.h"
#include "VPNNode.h"
#include "VPNOverview.h"
#include "VPNRoutingMode.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkCookie>
#include <QSet>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class ApiTunnel;
class CancellableFlow;
class Clock;
class CookieStore;
class Dialogs;
class EntryPick;
class ExpiryNotice;
class NativeMediaRedirects;
class Pasteboard;
class Scheduler;
class SiteRoute;
class UrlOpener;
class UserDefaults;
class VPNControl;

// What the model talks to; the application passes the real ones, tests pass fakes.
struct ModelServices {
    UserDefaults& defaults;
    CookieStore& cookies;     // the one place the session cookie lives, shared with the web views
    HttpTransport& transport; // carries every portal call
    const Clock& clock;
    ApiTunnel& tunnel;      // portal-bound requests pass through it, so a blocked portal is still reached
    Scheduler& scheduler;   // every pause and repeating timer of the model's flows
    VPNControl& vpn;        // the helper and the engine; blocking, so called on workers
    EntryPick& entries;     // the process's entry timing: pings and the entry of a connect
    SiteRoute& siteRoute;   // standard or alternate port of portal and chat addresses
    ExpiryNotice& notices;  // local notifications
    Pasteboard& pasteboard; // where the user copies a one-time login link
    UrlOpener& urls;        // addresses handed to the desktop (the bot, payment pages)
    Dialogs& dialogs;       // questions the model asks the user
    // Reloads the web views that show the portal, so they follow a sign-in or sign-out.
    std::function<void()> refreshPages;
    // How long a portal call may stay silent: an AI answer or generation may think for minutes before it
    // starts, any other call answers quickly or not at all.
    std::chrono::milliseconds quickReplyIdle = std::chrono::seconds(18);
    std::chrono::milliseconds longReplyIdle = std::chrono::seconds(180);
    // The slowest a portal call's reply may come in once it starts.
    HttpRateFloor replyFloor = ReplyLimits::rateFloor;
};

// The application's one model: account, sign-in, session, servers, devices, VPN, promo codes, updates,
// diagnostics and which tab the window shows. Lives on the main thread for the whole process.
// Construction only reads the user defaults: it starts no timer, task or request.
class VelmoraModel : public PortalAccount {
    Q_OBJECT
public:
    explicit VelmoraModel(ModelServices services, QObject* parent = nullptr);
    ~VelmoraModel() override;

    // ---- account
    Published<QList<VPNSubscription>> subscriptions{this, {}};
    Published<QString> nativeAccountSection{this,
                                            QStringLiteral("account")}; // "account", "protect", "support"
    Published<bool> hasRouter{this, false};
    Published<QString> accountName{this, QStringLiteral("VelmoraHub")};
    Published<bool> isMax{this, false};
    Published<QString> note;
    Published<bool> isLoading{this, false};
    // Main-window tab: 0 home, 1 account, 2 AI, 3 films, 4 devices, 5 promo, 8 chat, 9 cloud.
    Published<qint64> selectedTab{this, 0};

    // ---- servers
    Published<QList<VPNNode>> nodes{this, {}};
    Published<qint64> pingTick{this, 0};
    Published<QString> selectedNodeID{this, {}};
    Published<bool> isLoadingServers{this, false};
    Published<qint64> selectedSubscriptionID{this, 0};
    Published<std::optional<QString>> serverError{this, std::nullopt};
    Published<QString> serverStatus;
    Published<bool> pingBusy{this, false};
    Published<bool> pickByPing;

    // ---- devices
    Published<QList<VPNDevice>> devices{this, {}};
    Published<std::optional<VPNDeviceStatus>> deviceStatus{this, std::nullopt};
    Published<bool> isLoadingDevices{this, false};
    Published<bool> isDeletingDevice{this, false};
    Published<std::optional<QString>> deviceError{this, std::nullopt};
    Published<QString> deviceNotice{this, {}};
    Published<bool> activationConfirmed{this, false};
    Published<bool> activationBusy{this, false};
    Published<QString> activationStatus;
    Published<std::optional<VPNDevice>> pendingDeviceRemoval{this, std::nullopt};

    // ---- VPN
    Published<bool> isBusy{this, false};
    Published<bool> showingRepairConfirmation{this, false};
    Published<bool> selectiveOn;
    Published<QString> selectiveSummary;
    Published<VPNRoutingMode> routingMode;
    Published<bool> vpnActive{this, false};
    Published<QString> vpnMessage;

    // ---- login
    Published<QString> loginStatus;
    Published<bool> waitingForTelegram{this, false};
    Published<bool> isSigningIn{this, false};
    Published<QString> activationCode{this, {}};
    Published<QString> automaticLoginCode{this, {}};
    Published<QString> pairCode{this, {}};
    Published<QString> accountEmail;
    Published<QString> accountInfo{this, {}};
    Published<bool> accountBusy{this, false};
    Published<QString> accountPassword{this, {}}; // never persisted; the window clears it at once
    Published<bool> loginPending{this, false};
    Published<QString> activationError{this, {}};
    Published<bool> isRedeeming{this, false};

    // ---- session: `isAuthenticated` and the account generation live in PortalAccount.

    // ---- update
    Published<std::optional<DesktopSettings>> remoteSettings{this, std::nullopt};
    Published<QString> updateNotice{this, {}};
    Published<QString> updateCheckStatus{this, {}};
    Published<bool> isUpdating{this, false};
    Published<QString> updateError{this, {}};

    // ---- promo
    Published<QString> promoCode{this, {}};
    Published<QList<PromoChoice>> promoChoices{this, {}};
    Published<qint64> promoSelection{this, 0};
    Published<QString> promoStatus{this, {}};
    Published<bool> promoBusy{this, false};

    // ---- diagnostics
    Published<bool> problemChecking{this, false};

    // The name of the portal session cookie.
    static inline const QString& authCookieName = sessionCookieName;

    // The application's version, sent in the portal's User-Agent.
    static QString installedVersion();

    // ---- portal calls
    // Calls the portal's JSON API with the session: allow-list, portal address, the valid session cookie
    // and the reply checks. The completion forms (requestJSON, nativeRequest) are PortalAccount's.
    QCoro::Task<PortalResult> portalCall(QString path, QString method,
                                         std::optional<QJsonObject> body) override;

    // The portal session cookie: the right name, the portal's domain, secure, not expired.
    bool validCookie(const QNetworkCookie& cookie) const;

    // Carries a session cookie of the former portal domain over to the portal once. The completion runs
    // on the main thread.
    void migrateOldSession(std::function<void()> completion);
    QCoro::Task<> migrateOldSession();

    // Raises the account generation by one (sign-in and sign-out only): every reply still on its way is
    // dropped and every running media download is cancelled.
    void raiseAuthGeneration();

    // ---- media downloads
    // Downloads an AI media file with the session into an owner-only temporary file, which then belongs
    // to the caller. The completion runs once on the main thread; refusals complete before this returns.
    using PortalAccount::nativeFile;
    void nativeFile(const QString& path, FileCompletion completion);
    QCoro::Task<NativeFileResult> nativeFile(QString path) override;

    // A running media download, cancelled when the account generation changes.
    void addNativeTransfer(const QUuid& id, TaskHandle handle);
    void removeNativeTransfer(const QUuid& id);
    qsizetype nativeTransferCount() const { return nativeTransfers_.size(); }

    // ---- sign-in requests, one-time codes and sign-out (app/signin)
    // Posts `json` to a portal sign-in path (relative, such as "api/desktop/v2/login/start") and gives
    // back the reply, whatever its status. Account paths carry the session. Throws NetFailure: the
    // transfer's own error, or BadServerResponse for a reply from any other address than the one asked
    // (redirects are followed only on the portal).
    // A cancelled `cancel` token breaks the request off as a transfer error.
    QCoro::Task<HttpResult> loginEndpoint(QString path, QJsonObject json,
                                          std::shared_ptr<HttpCancelToken> cancel = {});
    // Signs in with the one-time code the bot gave out, typed into `activationCode`.
    void redeemActivationCode();
    // Ends the session on this computer: no request goes to the portal.
    void logout();
    // Stops a running one-click sign-in.
    void cancelOneClickLogin();
    // Sign-in confirmed in the service's bot (with `phone`: by sharing that phone number there), polled
    // until the portal answers. With `openTelegram` false and a pairing code given, the user types the
    // code into the bot on another device instead of having the bot opened here.
    void startOneClickLogin(bool openTelegram, std::optional<QString> phone = std::nullopt);
    // Asks for the phone number, then starts the sign-in by phone.
    void startPhoneLogin();
    // Sends the user to the bot to copy a one-time login link, then watches the clipboard for it.
    void beginTelegramLogin();
    // On each activation of the application: signs in with a newly copied one-time login link.
    void checkTelegramClipboard();
    // A "velmoravpn://login/<token>" link opened with the application. While the account check is under
    // way, the link waits for it, so a stored session not yet confirmed is asked about like a signed-in one.
    void acceptDeepLink(const QUrl& url);
    // Signs in with the one-time link waiting in the model.
    void loginWithOneTimeURL();

    // ---- e-mail accounts: sign-in, registration, recovery, Telegram linking (app/signin)
    // Signs in with the address in `accountEmail` and `password`; with `registering`, creates that
    // account instead, which the portal first wants confirmed by e-mail. The password goes out as given
    // and is kept nowhere.
    void accountSignIn(const QString& password, bool registering);
    // The user text of a refused e-mail account request: the portal's error `code` when it is a known
    // one, whatever the status; otherwise the HTTP text with `status` (0: no reply).
    static QString accountError(const QString& code, int status);
    // "resend" (the confirmation message again), "forgot" (a reset code by e-mail) or "reset" (a new
    // password with that code): asks for the input in a dialog, checks it, then sends it.
    void accountRecovery(const QString& mode);
    // Links the bot's messenger account to the signed-in e-mail account, confirmed in the bot.
    void linkAccountTelegram();
    // Stops a running link.
    void cancelAccountLink();

private:
    QCoro::Task<> finishAccountSignIn(HttpRequest request, bool registering, QString email);
    QCoro::Task<> sendAccountRecovery(QString mode, QJsonObject body);
    QCoro::Task<> runAccountLink(std::shared_ptr<CancellableFlow> flow);
    // The steps of the link; its closing text, or nothing when it ended linked.
    QCoro::Task<QString> accountLinkSteps(CancellableFlow& flow);

public:
    // ---- account overview and subscription choice (app/connection)
    // Loads the account overview; the outcome shows in the model's fields.
    void refresh();
    // The pauses before the overview is asked for again while it fails with the session kept and the
    // account unknown: the first, doubled after each failure up to the last.
    static constexpr std::chrono::seconds firstOverviewRetry{30};
    static constexpr std::chrono::seconds lastOverviewRetry{300};
    std::optional<VPNSubscription> selectedSubscription() const;
    // The user's choice of another subscription; refused while the VPN is on or busy.
    void chooseSubscription(qint64 id);
    // The activation check of the selected subscription; `after` runs once it has ended.
    void refreshActivation(std::function<void()> after = {});
    // Reads in the background whether the engine runs.
    void updateVPNStatus();

    // ---- remote settings, promo codes and update download
    // Loads the portal's settings document, unless forced at most once in 300 s (a refused load counts):
    // the update notice and the result line follow it, and a refused load keeps the last accepted one.
    void loadRemoteSettings(bool force);
    // The page for "account", "buy", "ai", "kino", "bot" or "chat": the published link when it passes the
    // link check, else the built-in address; the portal root for any other name.
    QUrl destination(const QString& name) const;

    // Checks the typed promo code and offers the ways to use it.
    void promoCheck();
    // Redeems the checked code in the chosen way and follows the redemption to its end.
    void promoRedeem();
    // The failure text of a promo request: the server's own message, else a text for the status.
    static QString promoMessage(int status, const std::optional<QJsonObject>& reply);
    // Whole months up to a year ("1 мес."), otherwise days ("45 дн.").
    static QString daysText(qint64 days);

    // Downloads the update package the settings name, checks its size and digest, moves it into the
    // Downloads folder and hands it to the desktop's installer, where the user confirms. The application
    // never installs or runs it.
    void downloadUpdate();

private:
    void applyRemoteSettings(const std::optional<DesktopSettings>& settings);
    // One poll of a redemption, 1.5 s from now; `attempt` counts from 0.
    void promoPoll(qint64 id, const QString& mode, int attempt);

public:
    // ---- activation, servers, pings and devices (app/connection)
    // The main window's devices tab, as `selectedTab` names it.
    static constexpr qint64 devicesTab = 4;
    // Takes a device slot in the selected subscription: its servers load with the device headers.
    void activateCurrentMac();
    // The subscription's link from the portal, then its servers from the subscription server; refused
    // while a loading or a VPN transition runs. The outcome shows in the server fields.
    void loadServers(const VPNSubscription& subscription);
    // Times the service's entries again, unless the VPN is on or a measurement runs.
    void remeasurePings();
    // The dialog choosing the services and own sites that selective routing sends through the VPN.
    void pickServices();
    // Shows the devices tab, loading the list unless it holds the selected subscription's.
    void openDevices();
    // The devices registered in the subscription, with its slot counters.
    void loadDevices(const VPNSubscription& subscription);
    // Frees the slot of `pendingDeviceRemoval` in the selected subscription.
    void removeDeviceConfirmed();

private:
    void activationAnswered(qint64 id, int status, const std::optional<QJsonObject>& reply,
                            const std::function<void()>& after);
    QCoro::Task<> fetchServers(VPNSubscription subscription);
    void showServers(const VPNSubscription& subscription, const QList<VPNNode>& servers);
    // Times the entries on a worker unless the engine runs; `done` learns on the main thread whether
    // it measured.
    void measureEntries(std::function<void(bool measured)> done);
    void devicesAnswered(qint64 id, int status, const std::optional<QJsonObject>& reply);
    void removalAnswered(const VPNDevice& device, const VPNSubscription& subscription, int status,
                         const std::optional<QJsonObject>& reply);

public:
    // ---- VPN toggle, transitions, repair, post-connect check and failover (app/connection)
    // The VPN button: connects when the VPN is off, disconnects when it is on, or refuses with a text.
    void toggleVPN();
    // Reinstalls the system VPN service; refused while the VPN is on or busy.
    void repairVPNService();
    // Makes the server with this id the selected one, remembers it and switches to it if the VPN is on.
    void chooseServer(const QString& id);

    // The status lines that name servers: a switch to `server` under way and done; the failover trying
    // `next` after `failed`, and connected through `reached` while `origin` stays unreachable.
    static QString switchingText(const QString& server);
    static QString switchedText(const QString& server);
    static QString failoverTryingText(const QString& failed, const QString& next);
    static QString failoverReachedText(const QString& reached, const QString& origin);

private:
    // `active` is the state the VPN is in now: true disconnects, false connects to `node`.
    QCoro::Task<> performVPNTransition(bool active, std::optional<VPNNode> node);
    QCoro::Task<> readVPNStatus();
    QCoro::Task<> runRepair();
    // When the VPN is on and idle and the selected server is not the connected one, reconnects to it.
    void switchServerIfConnected();
    QCoro::Task<> runSwitch(VPNNode target, bool stopFirst);
    // Whether the Internet answers through the current route.
    QCoro::Task<bool> probeThroughVPN();
    // The post-connect check of `node`, the server just connected; starts a failover run or goes on with
    // the running one.
    void startFailover(const VPNNode& node);
    QCoro::Task<> checkAfterConnect(VPNNode node);
    // The failover's next server: untried, ordinary, not marked unavailable, a reserve one last.
    std::optional<VPNNode> nextFailoverServer() const;
    // The server of `nodes` with this id.
    std::optional<VPNNode> nodeWithID(const QString& id) const;

public:
    // ---- account cabinet store
    // Where the hub stores hand the addresses they open in the default browser (payment pages).
    UrlOpener& urlOpener() const { return services_.urls; }

    // ---- Sync engine: lifecycle, folder watch, controls
    // The signed-in user's portal id from the last overview; 0 while none is known, which is also from
    // every sign-in or sign-out until the next overview. The folder sync works only for a known user.
    Published<qint64> accountUserID{this, 0};
    // The session is kept but its overview failed, so the account is still unknown; the overview is
    // asked for again, with growing pauses, until it answers or the session ends.
    Published<bool> accountCheckFailed{this, false};

    // ---- sharing, invitations, subscription links, problem reports and diagnostics (app/connection)
    // The main window's account tab, as `selectedTab` names it.
    static constexpr qint64 accountTab = 1;
    // Asks for a Telegram nickname and invites that person to the subscription; without one, an
    // invitation link is made and copied.
    void shareSubscription(qint64 id, const QString& title);
    // Copies the referral link and shows the invitation figures.
    void inviteFriend();
    // After a confirmation, gives up a subscription another account shares with this one.
    void leaveSubscription(qint64 id, const QString& title);
    // Asks for the subscription's new name; an empty one restores the default.
    void renameSubscription(qint64 id, const QString& current);
    // Copies the subscription's connection link, for a subscription usable on this computer.
    void copyLink(const VPNSubscription& subscription);
    // "protect" and "traffic" are sections of the account tab; any other option opens its page of the
    // portal in the browser.
    void openOption(const QString& option);
    void openProtect();
    void openSupport();

    // Checks the network and the VPN service, uploads the service log and sends a problem report;
    // the portal's verdict shows in a dialog.
    void reportProblem();
    // Uploads the helper's log bundle with `reason`: "manual", "daily" or "unexpected-disconnect".
    void sendDiagnostics(const QString& reason);
    // The main window's periodic check: notices an engine that stopped by itself and sends the daily
    // upload when it is due.
    void diagnosticsTick();
    bool diagSending() const { return diagSending_; }

private:
    void showSection(const QString& section);
    void leaveShare(qint64 id, int status, const std::optional<QJsonObject>& reply);
    QCoro::Task<> runProblemReport();
    // Whether `url`'s server answers at all, within the check's time-out.
    QCoro::Task<bool> probe(QUrl url);
    // "running", "stopped" or "error:helper", read on a worker.
    QCoro::Task<QString> serviceStatus();
    // What the portal gets of a problem report.
    QJsonObject problemBody(bool wasActive, const QString& lastError, const QJsonObject& checks,
                            const QString& status) const;
    QCoro::Task<> uploadDiagnostics(QString reason);
    QCoro::Task<> runDiagnosticsTick();

public:
    // ---- VPN card (app/shell/vpncard)
    // The list's order button writes its key itself as well.
    UserDefaults& userDefaults() const { return services_.defaults; }
    // What the card reads besides the published fields: latencies, the time, and its one dialog.
    const EntryPick& entryPick() const { return services_.entries; }
    const Clock& clock() const { return services_.clock; }

    // ---- sign-in panel, device panel and promo panel
    // The device panel asks its removal confirmation through the model's dialogs.
    Dialogs& dialogs() const { return services_.dialogs; }

protected:
    ModelServices services_;

    // ---- own state of the model's operations
    QString connectedNodeID_;
    qint64 loadedDevicesForSubscription_ = 0;
    qint64 lastAutoLoadedID_ = 0;
    bool sessionConfirmed_ = false; // some overview of this run confirmed a session
    QString loginURL_;
    std::optional<QUrl> deepLinkAwaitingAccount_;
    qint64 watchedPasteboardChange_ = -1;
    std::optional<TaskHandle> desktopLoginTask_;
    std::optional<TaskHandle> accountLinkTask_;
    QString promoChecked_;
    QDateTime lastSettingsRefresh_;
    QString activationAttemptCode_;
    QString activationAttemptNonce_;
    QDateTime activationAttemptDate_;
    bool diagSending_ = false;
    QSet<QString> failoverTried_;
    std::optional<VPNNode> failoverOrigin_;
    bool failingOver_ = false;
    quint64 oneClickSerial_ = 0; // which start the running one-click sign-in came from

private:
    // Cancels the media downloads of the previous account.
    void authGenerationAssigned() override;
    // Turns a sign-in reply's cookie into the session: nothing happens unless `candidate` is a valid
    // session cookie; otherwise the generation is raised, then the cookie stored. True once stored (the
    // model may be gone by then).
    QCoro::Task<bool> establishSession(std::optional<QNetworkCookie> candidate);
    QCoro::Task<> redeem(HttpRequest request);
    QCoro::Task<> runOneClickLogin(bool openTelegram, std::optional<QString> phone,
                                   std::shared_ptr<CancellableFlow> flow, quint64 serial);
    // The steps of the one-click sign-in; its status text when it ends other than by a failure.
    QCoro::Task<QString> oneClickSteps(bool openTelegram, std::optional<QString> phone,
                                       CancellableFlow& flow);
    QCoro::Task<> fetchLoginLink(QUrl link);
    QCoro::Task<> signOut();
    QCoro::Task<> loadOverview();
    // The overview request alone, as refresh() and its repeats start it.
    void requestOverview();
    // An overview that left the account unknown: asks again after the current pause, unless a repeat
    // waits already.
    void retryOverviewLater();
    // No repeat: the account is known, the session ended or another one began.
    void stopOverviewRetry();
    // A deep link that waited for the account check, handled now that it has answered.
    void resumeDeepLink();
    // The subscription choice of a good overview.
    void chooseAfterOverview();
    // The device list and the server list of the selected subscription, as before they were loaded.
    void clearDevices();
    void clearServers();
    QList<QNetworkCookie> validCookies(const QList<QNetworkCookie>& cookies) const;
    QCoro::Task<HttpResult> sendPortalRequest(HttpRequest request, bool retryOnFailure);

    QHash<QUuid, TaskHandle> nativeTransfers_;
    std::unique_ptr<QObject> overviewRetry_; // the waiting repeat of the overview runs while this lives
    std::chrono::seconds overviewRetryPause_ = firstOverviewRetry;
    // Shared with the media tasks' redirect policy, which may run after a task was abandoned.
    std::shared_ptr<NativeMediaRedirects> nativeMediaRedirects_;
};
