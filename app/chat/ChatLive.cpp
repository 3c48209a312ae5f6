/*
 * Keeps one WebSocket to the chat server open while the account holds and turns its frames into
 * refreshed messages or desktop notifications. startBackground begins a run with its own number;
 * liveAttempt signs in, picks the address, connects and hands over to receiveEvents, which passes
 * each readable frame to event. However an attempt ends, afterConnection plans the next one after
 * a pause, so the loop is a chain of attempts and not one long coroutine. Raising liveRun_ retires
 * a run: coroutines still suspended compare their number when they resume and leave the newer
 * run's state alone.
 */
#include "ChatAddress.h"
#include "ChatEvent.h"
#include "ChatFailure.h"
#include "ExpiryNotice.h"
#include "NativeChatStore.h"
#include "QtLiveSocket.h"
#include "Scheduler.h"
#include "SiteRoute.h"
#include "Translation.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>
#include <algorithm>

namespace {

constexpr std::chrono::seconds firstPause(5);
constexpr std::chrono::seconds longestPause(300);
constexpr std::chrono::seconds pingInterval(25);
const QString appTitle = QStringLiteral("VelmoraChat");

bool loopback(const QString& host) {
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

// The socket's address: the picked chat address as "wss" ("ws" only for a loopback test server), with
// the token as the one query item. Empty when the address is not the chat server's.
QUrl socketAddress(const QUrl& picked, const QString& token) {
    if (!chatAddressAllowed(picked))
        return {};
    QUrl address = picked;
    if (picked.scheme() == u"https")
        address.setScheme(QStringLiteral("wss"));
    else if (picked.scheme() == u"http" && loopback(picked.host()))
        address.setScheme(QStringLiteral("ws"));
    else
        return {};
    // setQuery replaces the whole query, so nothing the picked address carried there survives
    // beside the token.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    address.setQuery(query);
    return address;
}

// The pause before the next attempt, after `failures` attempts in a row that made no connection: 5 s
// after the first (or after a connection that ended), then twice the pause before, up to 5 minutes.
// Without the growth, a sign-in that keeps failing (a chat not linked, a server down) would have every
// idle client ask the portal every 5 s.
std::chrono::seconds retryPause(int failures) {
    // With no failures the clamp gives 0 doublings, so 5 s; the third failure gives 2, so 20 s;
    // the seventh gives 6, so 320 s, cut to 300. The upper bound also keeps the shift small
    // however long the server stays away.
    const int doublings = std::clamp(failures - 1, 0, 6);
    return std::min(firstPause * (1 << doublings), longestPause);
}

} // namespace

// The number matters as well as the flag: if run 4 is stopped and run 6 started while an attempt
// of run 4 is suspended, liveRunning_ is true again, yet that attempt must end.
bool NativeChatStore::loopMayRun(qint64 run) const {
    return liveRunning_ && liveRun_ == run && accountHolds();
}

void NativeChatStore::startBackground() {
    if (!accountHolds() || liveRunning_)
        return;
    // Set before the call, because a QCoro task runs at once up to its first suspension and
    // liveAttempt tests this flag first. The task goes on after its Task object is dropped.
    liveRunning_ = true;
    QCoro::Task<> attempt = liveAttempt(++liveRun_);
}

// The number is raised first, so whatever resumes because of the close already sees its run as
// over. The socket is moved out of the member before it is closed, which tells liveAttempt that it
// no longer owns the shared state. 1001 is the WebSocket code for "going away".
void NativeChatStore::stopBackground() {
    ++liveRun_;
    liveRunning_ = false;
    livePause_.reset();
    pingContext_.reset();
    if (const std::shared_ptr<LiveSocket> socket = std::exchange(liveSocket_, nullptr))
        socket->close(1001);
    visible_ = false;
}

// Without a socket only the flag changes; liveAttempt sends it as the first text of the next
// connection.
void NativeChatStore::setVisible(bool visible) {
    visible_ = visible;
    if (liveSocket_)
        liveSocket_->sendText(visible ? QStringLiteral("active") : QStringLiteral("idle"));
}

// A pending pause is the sign that no attempt or connection is under way. Without one this only
// clears the failure count, so a second socket is never started beside the first.
void NativeChatStore::wake() {
    liveFailures_ = 0;
    if (!livePause_ || !loopMayRun(liveRun_))
        return;
    livePause_.reset(); // its attempt comes now instead
    QCoro::Task<> attempt = liveAttempt(liveRun_);
}

void NativeChatStore::afterConnection(qint64 run) {
    if (!loopMayRun(run)) {
        // The run is still the current one but the account no longer holds: the flag is lowered so
        // that a later startBackground can begin again. A retired run must not do this, since the
        // flag then belongs to its successor.
        if (liveRun_ == run)
            liveRunning_ = false;
        return;
    }
    livePause_ = std::make_unique<QObject>();
    services_.scheduler.after(retryPause(liveFailures_), livePause_.get(), [this, run] {
        livePause_.reset();
        QCoro::Task<> attempt = liveAttempt(run);
    });
}

// One attempt from sign-in to the end of its connection. The store can be destroyed during any
// suspension, so self is tested after each one before a member is touched.
QCoro::Task<> NativeChatStore::liveAttempt(qint64 run) {
    QPointer<NativeChatStore> self(this);
    if (!loopMayRun(run)) {
        afterConnection(run);
        co_return;
    }
    std::shared_ptr<LiveSocket> socket;
    QString token;
    bool connected = false;
    try {
        QCoro::Task<> signIn = ensure();
        co_await std::move(signIn);
        if (!self)
            co_return;
        // Kept for the end of the attempt, where it is compared with the token then in the state.
        token = state_.token;
        QCoro::Task<QUrl> picking = services_.siteRoute.pick(chatAddress(QStringLiteral("/api/ws")));
        const QUrl picked = co_await std::move(picking);
        if (!self)
            co_return;
        const QUrl address = socketAddress(picked, token);
        if (loopMayRun(run) && address.isValid()) {
            socket = services_.sockets ? services_.sockets() : QtLiveSocket::make();
            // Published before the opening is awaited, so that stopBackground can close a socket
            // that is still connecting.
            liveSocket_ = socket;
            QCoro::Task<bool> opening = socket->open(address);
            const bool opened = co_await std::move(opening);
            if (!self)
                co_return;
            // The opening may have outlasted its run, or stopBackground may have taken the socket
            // away; such a connection is not used and is closed below.
            if (opened && loopMayRun(run) && liveSocket_ == socket) {
                connected = true;
                // Cleared on connecting, not on the first event, so a connection that drops later
                // is followed by the shortest pause.
                liveFailures_ = 0;
                pingContext_ = std::make_unique<QObject>();
                services_.scheduler.every(pingInterval, pingContext_.get(), [this] {
                    if (liveSocket_ && accountHolds())
                        liveSocket_->sendText(QStringLiteral("ping"));
                });
                if (socket->sendText(visible_ ? QStringLiteral("active") : QStringLiteral("idle"))) {
                    QCoro::Task<> receiving = receiveEvents(run, socket);
                    co_await std::move(receiving);
                }
            }
        }
    } catch (...) {
        // Any failure of the attempt ends this connection; the next attempt comes after the pause.
    }
    if (!self)
        co_return;
    if (socket) {
        // Only the token this connection used is forgotten: a later sign-in may have replaced it.
        const bool expired = socket->closeCode() == 4401 || socket->handshakeStatus() == 401;
        // Both the token and the flag have to go: with authenticated still true, ensure would
        // return at once and the next attempt would connect with an empty token. A failed save is
        // ignored, because the state in memory already forces a new sign-in.
        if (expired && accountHolds() && !token.isEmpty() && state_.token == token) {
            state_.token.clear();
            authenticated.set(false);
            try {
                co_await persist();
            } catch (...) {
            }
            if (!self)
                co_return;
        }
        if (liveSocket_ == socket) {
            pingContext_.reset();
            liveSocket_.reset();
        }
        socket->close(1001);
    }
    // Counted only for the current run, so an attempt that was stopped halfway does not lengthen
    // its successor's pause.
    if (!connected && liveRun_ == run)
        ++liveFailures_;
    afterConnection(run);
}

// Handles frames one at a time; the next is not awaited until event has finished. A closed socket
// (no frame) or a frame above the limit ends the loop, and liveAttempt then closes the connection.
// A frame that is no known event is skipped. An exception from event travels up to liveAttempt and
// ends the connection too.
QCoro::Task<> NativeChatStore::receiveEvents(qint64 run, std::shared_ptr<LiveSocket> socket) {
    QPointer<NativeChatStore> self(this);
    while (self && loopMayRun(run)) {
        QCoro::Task<std::optional<QByteArray>> next = socket->receive();
        const std::optional<QByteArray> frame = co_await std::move(next);
        if (!self || !frame || !loopMayRun(run) || frame->size() > LiveSocket::frameLimit)
            co_return;
        if (const std::optional<ChatEvent> read = ChatEvent::read(*frame)) {
            QCoro::Task<> handling = event(*read);
            co_await std::move(handling);
        }
    }
}

QCoro::Task<> NativeChatStore::event(ChatEvent event) {
    const AccountGuard guard = accountGuard();
    const qint64 chat = event.chat;
    // The user is looking at this very chat, so its messages are reloaded and no notification is
    // posted. Calls do not take this way.
    if (!event.call && visible_ && tab() == u"messages" && selectedChat() == chat) {
        co_await poll();
        co_return;
    }
    QCoro::Task<QJsonObject> listing = json(QStringLiteral("/api/chats"));
    const QJsonObject list = co_await std::move(listing);
    requireAccount(guard);
    QString title;
    for (const Row& row : rows(list, QStringLiteral("chats")))
        if (row.id == chat)
            title = text(row.value, QStringLiteral("title"), QString());
    if (title.isEmpty())
        title = appTitle;
    const QString scope = ExpiryNotice::chatScope(generation_);
    const auto isCurrent = [self = QPointer<NativeChatStore>(this)] { return self && self->accountHolds(); };

    if (!event.call) {
        QCoro::Task<QJsonObject> latest = json(QStringLiteral("/api/chats/%1/messages?limit=1").arg(chat));
        const QJsonObject reply = co_await std::move(latest);
        requireAccount(guard);
        const QList<Row> last = rows(reply, QStringLiteral("messages"));
        // The newest message is the user's own, perhaps sent from another device, and needs no
        // notification. An empty list does not count as own and still notifies.
        if (!last.isEmpty() && number(last.first().value, QStringLiteral("sender")) == state_.user)
            co_return;
        services_.notices.postChat(QStringLiteral("message"), title, L(QStringLiteral("Новое сообщение")),
                                   chat, false, scope, isCurrent);
        co_return;
    }
    if (!event.ring)
        co_return;
    services_.notices.postChat(QStringLiteral("call"), title, L(QStringLiteral("Входящий звонок")), chat,
                               event.video, scope, isCurrent);
}

// A poll that meets a running action is dropped, not queued.
QCoro::Task<> NativeChatStore::poll() {
    if (tab() != u"messages" || selectedChat() < 1 || !authenticated() || busy())
        co_return;
    QCoro::Task<> run = perform([this] { return loadMessages(); });
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::openFromNotification(qint64 chat) {
    if (chat < 1)
        co_return;
    select(chat);
    tab.set(QStringLiteral("messages"));
    // Makes loads already in flight drop their results, since they were started for the earlier
    // selection.
    ++revision_;
    QCoro::Task<> run = perform([this] { return openNotified(); });
    co_await std::move(run);
}

// loadChats also loads the messages of the chat selected above, so one action fills both lists.
QCoro::Task<> NativeChatStore::openNotified() {
    QCoro::Task<> signIn = ensure();
    co_await std::move(signIn);
    co_await loadChats();
}
