#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class Clock;
class NotificationCenter;
class Scheduler;
class UrlOpener;
class UserDefaults;

// The user-defaults keys of the local notifications.
namespace NoticeKeys {
inline const QString expirySent = QStringLiteral("vvpnExpirySent");         // list of expiry keys
inline const QString updateNotified = QStringLiteral("vvpnUpdateNotified"); // last announced version
} // namespace NoticeKeys

// One subscription as the account overview gives it; `end` as the portal sent it (seconds or
// milliseconds since 1970, 0 when it has none).
struct ExpirySubscription {
    qint64 id = 0;
    QString name;
    qint64 end = 0;
};

// What the notices talk to; the application passes the real ones, tests pass fakes.
struct NoticeServices {
    NotificationCenter& center;
    UserDefaults& defaults;
    const Clock& clock;
    Scheduler& timers;
    std::function<void()> activateApplication; // brings the application to the front
    UrlOpener& urls;                           // the renewal link, in the default browser
};

// Local notifications: subscriptions about to end, a new version, chat messages and calls; and what a
// click on one of them does. Main thread only.
class ExpiryNotice : public QObject {
    Q_OBJECT
public:
    explicit ExpiryNotice(NoticeServices services, QObject* parent = nullptr);

    // The scope of chat notifications of one account generation: the run's own id, "-", the
    // generation. Scopes never match between runs.
    static QString chatScope(qint64 generation);
    // The run's id: a random UUID in upper case, made once per process.
    static QString chatRun();

    // Replaces the subscriptions watched, checks them at once and, on the first call, hourly after.
    void update(const QList<ExpirySubscription>& subscriptions);

    // A chat message ("message" and unknown kinds), an incoming call ("call") or the end of a call
    // ("callend", which removes the call's notification). `isCurrent` is asked once authorization is
    // granted: a caller that has gone stale by then posts nothing.
    void postChat(
        const QString& kind, const QString& title, const QString& body, qint64 chat, bool video,
        const QString& scope = {}, std::function<bool()> isCurrent = [] { return true; });

    // Announces version `version` (no duplicate test of its own).
    void postUpdate(const QString& version);

signals:
    // The user clicked a chat notification: user info "chat" (qint64) and "scope" (text).
    void vvpnOpenChat(const QVariantMap& userInfo);

private:
    void check();
    void post(const QString& title, const QString& body, const QString& id);
    void clicked(const QString& identifier, const QVariantMap& userInfo);

    NoticeServices services_;
    QList<ExpirySubscription> last_;
    bool timerStarted_ = false;
};

// Receives the software updater's report of a new version and has it announced once per version.
class UpdateNoticeDelegate {
public:
    UpdateNoticeDelegate(UserDefaults& defaults, ExpiryNotice& notice);

    // A valid update was found; `displayVersion` is its version as shown to the user.
    void updateFound(const QString& displayVersion);

private:
    UserDefaults& defaults_;
    ExpiryNotice& notice_;
};
