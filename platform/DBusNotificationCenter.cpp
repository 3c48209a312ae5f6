/*
 * Posts, replaces and closes desktop notifications with asynchronous bus calls, keyed by the
 * caller's identifier. The registry delivered_ links each identifier to the id the service
 * assigns, which is known only when the Notify reply arrives. Until then a further post or a
 * removal is noted in the entry, and the reply handler carries it out. Signals take the opposite
 * path, from the service's id back to the identifier. The reply to requestAuthorization settles
 * whether later requests go to the service or to the fallback.
 */
#include "DBusNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace {

const QString interfaceName = u"org.freedesktop.Notifications"_s;
const QString clickAction = u"default"_s;

} // namespace

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection bus, NotificationCenter* fallback,
                                               QObject* parent)
    : NotificationCenter(parent)
    , bus_(std::move(bus))
    , fallback_(fallback) {
    bus_.connect(service, path, interfaceName, u"ActionInvoked"_s, this, SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, interfaceName, u"NotificationClosed"_s, this,
                 SLOT(notificationClosed(uint, uint)));
    if (fallback_)
        connect(fallback_, &NotificationCenter::clicked, this, &NotificationCenter::clicked);
}

void DBusNotificationCenter::requestAuthorization(std::function<void(bool)> answer) {
    // The desktop asks the user nothing: a running (or startable) service is the permission.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interfaceName, u"GetCapabilities"_s);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, answer = std::move(answer)](QDBusPendingCallWatcher* watcher) {
                watcher->deleteLater();
                const QDBusPendingReply<QStringList> reply = *watcher;
                serviceAnswers_ = !reply.isError();
                if (serviceAnswers_) {
                    // Decides whether send() escapes bodies; until this reply arrives they go out
                    // as written.
                    bodyMarkup_ = reply.value().contains(u"body-markup"_s);
                    answer(true);
                } else if (fallback_) {
                    fallback_->requestAuthorization(answer);
                } else {
                    answer(false);
                }
            });
}

void DBusNotificationCenter::add(const LocalNotification& notification) {
    // serviceAnswers_ starts true, so posts go to the service until a capabilities call has
    // failed.
    if (!serviceAnswers_ && fallback_) {
        fallback_->add(notification);
        return;
    }
    Delivered& entry = delivered_[notification.identifier];
    entry.userInfo = notification.userInfo;
    // A new post withdraws a removal that is still waiting for the service's id.
    entry.removeWhenKnown = false;
    // Replacing needs the service's id of the one on screen: a quick second post waits for it.
    if (entry.awaitingId)
        entry.replacement = notification;
    else
        send(notification.identifier, notification);
}

void DBusNotificationCenter::send(const QString& id, const LocalNotification& notification) {
    Delivered& entry = delivered_[id];
    entry.awaitingId = true;
    // Titles and texts come from other people: a service that reads markup must see them as text.
    const QString body = bodyMarkup_ ? notification.body.toHtmlEscaped() : notification.body;
    // The urgency hint must be a single byte, hence uchar: 2 is critical, 1 is normal.
    const QVariantMap hints{{u"urgency"_s, QVariant::fromValue(uchar(notification.timeSensitive ? 2 : 1))}};
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, u"Notify"_s);
    // The id is 0 on a first post, which asks for a new notification; a later post passes the
    // known id and replaces that one. Actions are pairs of key and label, and -1 leaves the expiry
    // to the service.
    call << u"VelmoraHub"_s << entry.serverId << QString() << notification.title << body
         << QStringList{clickAction, notification.title} << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        // Looked up again by identifier, because the hash may have changed while the call was
        // under way.
        const auto it = delivered_.find(id);
        if (it == delivered_.end())
            return;
        it->awaitingId = false;
        if (!reply.isError())
            it->serverId = reply.value();
        // add() clears this flag, so when it is set the removal was the latest request and wins
        // over a waiting replacement. awaitingId is already false here, so removeDelivered()
        // closes the entry instead of deferring again.
        if (it->removeWhenKnown) {
            it->replacement.reset();
            removeDelivered({id});
        } else if (it->replacement) {
            // The slot is emptied before sending, or the next reply would send the same text
            // again. Of three quick posts only the first and the third reach the service, as the
            // third overwrites the second while it waits.
            send(id, *std::exchange(it->replacement, std::nullopt));
        } else if (reply.isError()) {
            delivered_.erase(it);
        }
    });
}

void DBusNotificationCenter::removeDelivered(const QStringList& identifiers) {
    if (!serviceAnswers_ && fallback_)
        fallback_->removeDelivered(identifiers);
    for (const QString& id : identifiers) {
        const auto it = delivered_.find(id);
        if (it == delivered_.end())
            continue;
        if (it->awaitingId) { // still on its way: closed once the service names it
            it->removeWhenKnown = true;
            continue;
        }
        // An id of 0 means that no Notify call succeeded, so there is nothing to close.
        if (it->serverId != 0)
            bus_.asyncCall(
                QDBusMessage::createMethodCall(service, path, interfaceName, u"CloseNotification"_s)
                << it->serverId);
        delivered_.erase(it);
    }
}

QStringList DBusNotificationCenter::deliveredIdentifiers() const {
    QStringList ids;
    for (auto it = delivered_.constBegin(); it != delivered_.constEnd(); ++it)
        if (!it->removeWhenKnown)
            ids.append(it.key());
    return ids + (fallback_ && !serviceAnswers_ ? fallback_->deliveredIdentifiers() : QStringList());
}

QString DBusNotificationCenter::identifierOf(uint serverId) const {
    // Entries still waiting for their first reply hold 0, so 0 must never match.
    for (auto it = delivered_.constBegin(); it != delivered_.constEnd(); ++it)
        if (serverId != 0 && it->serverId == serverId)
            return it.key();
    return {};
}

void DBusNotificationCenter::actionInvoked(uint serverId, const QString& action) {
    const QString id = identifierOf(serverId);
    // Both arguments are copies, so a receiver may remove the entry while handling the click.
    if (action == clickAction && !id.isEmpty())
        emit clicked(id, delivered_.value(id).userInfo);
}

void DBusNotificationCenter::notificationClosed(uint serverId, uint) {
    // The service signals the close of every client's notifications; only ours are in the registry.
    if (const QString id = identifierOf(serverId); !id.isEmpty())
        delivered_.remove(id);
}
