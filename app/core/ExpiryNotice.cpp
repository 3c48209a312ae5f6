/*
 * Posts the local notifications and acts on clicks on them. The identifier joins the two halves:
 * it starts with "expiry-", "update-" or "chat-", and clicked() chooses its action by that prefix,
 * so both sides must change together. Notifications are added from the answer to an authorization
 * request, and those callbacks test a QPointer before they touch the object. The defaults remember
 * which subscription ends and which version were already announced.
 */
#include "ExpiryNotice.h"

#include "Clock.h"
#include "IsolatedName.h"
#include "NotificationCenter.h"
#include "Scheduler.h"
#include "Service.h"
#include "SubscriptionEnd.h"
#include "TextRules.h"
#include "Translation.h"
#include "UrlOpener.h"
#include "UserDefaults.h"

#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double threeDays = 259200;

// "chat-" + scope + "-", or just "chat-" for the empty scope.
QString chatPrefix(const QString& scope) {
    return scope.isEmpty() ? u"chat-"_s : u"chat-"_s + scope + u'-';
}

// Milliseconds survive as the fraction: 1700000000123 becomes 1700000000.123. Chat message
// identifiers end in this number, so two messages of one chat a millisecond apart stay distinct.
double secondsSince1970(const Clock& clock) {
    return double(clock.now().toMSecsSinceEpoch()) / 1000.0;
}

// "5 марта, 14:30" in the system's time zone.
QString endDateText(double end) {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(end * 1000.0)).toLocalTime();
    return QLocale(QLocale::Russian, QLocale::Russia).toString(date, u"d MMMM, HH:mm"_s);
}

LocalNotification plainNotification(const QString& identifier, const QString& title, const QString& body) {
    LocalNotification notification;
    notification.identifier = identifier;
    notification.title = title;
    notification.body = body;
    return notification;
}

} // namespace

ExpiryNotice::ExpiryNotice(NoticeServices services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services)) {
    connect(&services_.center, &NotificationCenter::clicked, this, &ExpiryNotice::clicked);
}

QString ExpiryNotice::chatRun() {
    // A static local, so every scope made in this process shares one id.
    static const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return run;
}

QString ExpiryNotice::chatScope(qint64 generation) {
    return chatRun() + u'-' + QString::number(generation);
}

// The list is replaced before the check, which reads it. The hourly timer reads the same member,
// so later calls need no second timer.
void ExpiryNotice::update(const QList<ExpirySubscription>& subscriptions) {
    last_ = subscriptions;
    check();
    if (timerStarted_)
        return;
    timerStarted_ = true;
    services_.timers.every(std::chrono::hours(1), this, [this] { check(); });
}

void ExpiryNotice::check() {
    const double now = secondsSince1970(services_.clock);
    const QStringList stored =
        services_.defaults.stringListValue(NoticeKeys::expirySent).value_or(QStringList());
    QSet<QString> sent(stored.begin(), stored.end());
    for (const ExpirySubscription& subscription : std::as_const(last_)) {
        const std::optional<double> end = SubscriptionEnd::seconds(subscription.end);
        if (!end)
            continue;
        const double left = *end - now;
        // The end is part of the key, so a renewed subscription is warned about again. Id 5 ending
        // at 1700000000 gives "5:1700000000"; the raw value is used, not the converted seconds.
        const QString key = QString::number(subscription.id) + u':' + QString::number(subscription.end);
        // Exactly three days left still warns; a subscription that has already ended does not.
        if (!(left > 0 && left <= threeDays) || sent.contains(key))
            continue;
        // Rounds to the nearest day, halves upwards: 36 hours gives 2, while 2 hours gives 0 and
        // is shown as one day. The window keeps the result at 3 or less, and the plural form used
        // here suits only 2 to 4, so a wider window would need another form.
        const long days = std::lround(left / 86400);
        const QString count = days < 2 ? u"1 день"_s : QString::number(days) + u" дня"_s;
        const QString title =
            L(u"Подписка «"_s) + isolatedName(subscription.name) + L(u"» скоро закончится"_s);
        const QString body = L(u"Осталось "_s + count + u" — до "_s + endDateText(*end) +
                               u". Нажмите, чтобы продлить в боте."_s);
        // The texts and the key are captured by value, as the loop's variables are gone when a
        // later answer arrives.
        services_.center.requestAuthorization([this, guard = QPointer(this), title, body, key](bool granted) {
            if (guard && granted)
                post(title, body, key);
        });
        // Recorded whatever the answer: a refused warning is not asked for again.
        sent.insert(key);
    }
    // The set has no order, so the order of the stored list means nothing.
    services_.defaults.setStringList(NoticeKeys::expirySent, QStringList(sent.begin(), sent.end()));
}

void ExpiryNotice::post(const QString& title, const QString& body, const QString& id) {
    services_.center.add(plainNotification(u"expiry-"_s + id, title, body));
}

void ExpiryNotice::postChat(const QString& kind, const QString& title, const QString& body, qint64 chat,
                            bool video, const QString& scope, std::function<bool()> isCurrent) {
    // With scope "S-2" and chat 7, a call is "chat-S-2-call" and a message is "chat-S-2-7-"
    // followed by the time.
    const QString prefix = chatPrefix(scope);
    if (kind == u"callend") {
        // Must name the same identifier that an incoming call is given below. Removing needs no
        // authorization, so this comes before the request.
        services_.center.removeDelivered({prefix + u"call"_s});
        return;
    }
    services_.center.requestAuthorization([=, this, guard = QPointer(this)](bool granted) {
        // Asked in this order so that isCurrent() runs only when a notification would really be
        // posted. It is asked here, not on entry, because the account may change while the request
        // is open.
        if (!guard || !granted || !isCurrent())
            return;
        const bool call = kind == u"call";
        LocalNotification notification;
        notification.title = TextRules::leftCharacters(title, 80);
        if (call)
            notification.body = video ? L(u"🎥 Входящий видеозвонок"_s) : L(u"📞 Входящий звонок"_s);
        else
            notification.body = TextRules::leftCharacters(body, 300);
        // clicked() reads these two values back by name and type; the qint64 is stored as a
        // LongLong.
        notification.userInfo = {{u"chat"_s, chat}, {u"scope"_s, scope}};
        notification.threadIdentifier = prefix + QString::number(chat);
        notification.timeSensitive = call;
        // A new call replaces the scope's previous call; every message gets a notification of its own.
        notification.identifier = call ? prefix + u"call"_s
                                       : prefix + QString::number(chat) + u'-' +
                                             QString::number(secondsSince1970(services_.clock), 'g',
                                                             QLocale::FloatingPointShortest);
        services_.center.add(notification);
    });
}

void ExpiryNotice::postUpdate(const QString& version) {
    services_.center.requestAuthorization([this, guard = QPointer(this), version](bool granted) {
        if (!guard || !granted)
            return;
        services_.center.add(plainNotification(u"update-"_s + version,
                                               L(u"Доступна новая версия VelmoraHub "_s + version),
                                               L(u"Нажмите, чтобы открыть приложение и обновить его."_s)));
    });
}

void ExpiryNotice::clicked(const QString& identifier, const QVariantMap& userInfo) {
    if (identifier.startsWith(u"expiry-")) {
        services_.urls.open(Service::botLink(u"renew"_s));
    } else if (identifier.startsWith(u"update-")) {
        // Queued, so the application is activated only after the click's handler has returned; the
        // call is dropped if this object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { services_.activateApplication(); }, Qt::QueuedConnection);
    } else if (identifier.startsWith(u"chat-")) {
        const QVariant chatValue = userInfo.value(u"chat"_s);
        // A chat that is missing or of another type becomes 0, and such a scope becomes empty. The
        // signal is still emitted then, so its receivers must cope with both.
        const bool isInt = chatValue.typeId() == QMetaType::LongLong || chatValue.typeId() == QMetaType::Int;
        const qint64 chat = isInt ? chatValue.toLongLong() : 0;
        const QVariant scopeValue = userInfo.value(u"scope"_s);
        const QString scope = scopeValue.typeId() == QMetaType::QString ? scopeValue.toString() : QString();
        QMetaObject::invokeMethod(
            this,
            [this, chat, scope] {
                // The application comes to the front before receivers are told which chat to open.
                services_.activateApplication();
                emit vvpnOpenChat({{u"chat"_s, chat}, {u"scope"_s, scope}});
            },
            Qt::QueuedConnection);
    }
}

UpdateNoticeDelegate::UpdateNoticeDelegate(UserDefaults& defaults, ExpiryNotice& notice)
    : defaults_(defaults)
    , notice_(notice) {}

void UpdateNoticeDelegate::updateFound(const QString& displayVersion) {
    // With nothing stored the comparison is false, so the first version is announced. Only the
    // latest one is remembered: 1.1, 1.2 and 1.1 again give three notices.
    if (defaults_.stringValue(NoticeKeys::updateNotified) == displayVersion)
        return;
    // Stored before asking: a refused notification is not asked for again for this version.
    defaults_.setString(NoticeKeys::updateNotified, displayVersion);
    notice_.postUpdate(displayVersion);
}
