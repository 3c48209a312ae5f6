/*
 * Signs this device in to the chat server through the portal account and looks after its keys.
 * ensure is the entrance: it lets one authenticate run at a time and shares the outcome.
 * authenticate loads the device state, tries the saved token and falls back to signInWithPortal;
 * both ways pass through rotate, which keeps a fresh prekey on the server, before authenticated
 * becomes true. State changes are written by persist, which queues the saves, and the account is
 * checked again after suspensions because it may have changed.
 */
#include "ChatFailure.h"
#include "ChatKey.h"
#include "Clock.h"
#include "NativeChatCrypto.h"
#include "NativeChatStore.h"
#include "PortalAccount.h"
#include "Translation.h"

#include <QJsonDocument>
#include <QPromise>
#include <QRandomGenerator>
#include <qcoro/qcorofuture.h>

namespace {

constexpr double prekeyRenewSeconds = 604800; // 7 days
// Longer than the renewal age, so that messages wrapped for a replaced prekey can still be opened
// when they arrive late.
constexpr double prekeyKeepSeconds = 1814400; // 21 days
const QString deviceName = QStringLiteral("VelmoraHub · Linux");

QString jsonType() {
    return QStringLiteral("application/json");
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A prekey id drawn uniformly from 1 to 2^31 − 1, by rejection from the secure generator.
qint64 drawPrekeyId() {
    for (;;) {
        const QByteArray random = NativeChatCrypto::randomBytes(4);
        // The casts to quint8 keep a byte of 0x80 or more from being sign-extended. The mask drops
        // the top bit: FF FF FF FF becomes 2147483647, while 80 00 00 00 becomes 0 and is drawn
        // again.
        const quint32 value = (quint32(quint8(random[0])) << 24 | quint32(quint8(random[1])) << 16 |
                               quint32(quint8(random[2])) << 8 | quint32(quint8(random[3]))) &
                              0x7FFFFFFFu;
        if (value != 0)
            return value;
    }
}

} // namespace

// The one running sign-in: every caller that arrives while it runs waits for its end and its outcome.
struct NativeChatStore::SignIn {
    QPromise<void> promise;
    QFuture<void> done;
    // The failure is kept beside the future, which always finishes normally; each waiter rethrows
    // it for itself.
    std::exception_ptr error;
};

// Returns once signed in, or throws what the sign-in threw. Without the shared run, callers
// arriving together would each register this device.
QCoro::Task<> NativeChatStore::ensure() {
    const AccountGuard guard = accountGuard();
    if (authenticated())
        co_return;
    if (const std::shared_ptr<SignIn> running = authTask_) {
        QFuture<void> done = running->done;
        co_await done;
        if (running->error)
            std::rethrow_exception(running->error);
        requireAccount(guard);
        co_return;
    }
    auto run = std::make_shared<SignIn>();
    run->done = run->promise.future();
    run->promise.start();
    authTask_ = run;
    try {
        co_await authenticate();
    } catch (...) {
        run->error = std::current_exception();
    }
    // The run is taken down before its waiters wake, so one that tries again starts a new sign-in
    // and does not join the finished one.
    if (guard.alive() && authTask_ == run)
        authTask_.reset();
    // Reached after a failure too, since the error was caught above; otherwise the waiters would
    // never resume.
    run->promise.finish();
    if (run->error)
        std::rethrow_exception(run->error);
}

// Reads one portal path. Anything but a 200 with a parsed reply is reported as a missing link
// between the accounts, with the portal's status kept.
QCoro::Task<QJsonObject> NativeChatStore::hub(QString path) {
    const AccountGuard guard = accountGuard();
    QCoro::Task<PortalResult> call = account_.portalCall(path, QStringLiteral("GET"), std::nullopt);
    const PortalResult result = co_await std::move(call);
    requireAccount(guard);
    if (result.status != 200 || !result.reply)
        throw ChatFailure(result.status, L(QStringLiteral("Свяжите VelmoraChat с аккаунтом VelmoraHub.")));
    co_return *result.reply;
}

// The first reply fixes the chat user. With user 12 in the state, a reply for 15 throws 409 and
// changes nothing, because the stored keys and history belong to 12.
void NativeChatStore::validate(const QJsonObject& reply) {
    const qint64 id = number(reply.value(QStringLiteral("user")).toObject(), QStringLiteral("id"));
    if (id <= 0 || (state_.user != 0 && state_.user != id))
        throw ChatFailure(
            409, L(QStringLiteral("К VelmoraHub привязан другой аккаунт чата. Локальные ключи сохранены.")));
    state_.user = id;
}

QCoro::Task<> NativeChatStore::authenticate() {
    const AccountGuard guard = accountGuard();
    if (owner_.isEmpty()) {
        const QJsonObject overview = co_await hub(QStringLiteral("/api/miniapp/vpn/v2/overview"));
        const qint64 id = number(overview.value(QStringLiteral("user")).toObject(), QStringLiteral("id"));
        if (id == 0)
            throw ChatFailure(401, L(QStringLiteral("Войдите в VelmoraHub.")));
        const QString owner = QString::number(id);
        // The owner is kept only once its state has loaded, so a failed load (a locked keyring) is
        // tried again by the next sign-in instead of leaving this store without its keys for good.
        const std::shared_ptr<ChatVault> vault = vault_;
        ChatDeviceState loaded = co_await vault->load(owner);
        requireAccount(guard);
        owner_ = owner;
        state_ = std::move(loaded);
        if (state_.identity.isEmpty()) {
            // Saved before the public half is sent anywhere, so the server never learns an
            // identity whose private key could be lost with a crash.
            state_.identity = ChatKey::generate().der();
            co_await persist();
        }
    }

    if (!state_.token.isEmpty()) {
        const Reply me = co_await raw(QStringLiteral("/api/me"), QStringLiteral("GET"), std::nullopt,
                                      jsonType(), state_.token, ReplyKind::Call);
        requireAccount(guard);
        if (me.status >= 200 && me.status <= 299) {
            const QJsonObject reply = parse(me);
            validate(reply);
            hasBackup_ = reply.value(QStringLiteral("has_backup")).toBool(false);
            // Before the flag is set: if the prekey cannot be renewed, authenticated stays false
            // and the next ensure tries the whole check again.
            co_await rotate();
            authenticated.set(true);
            co_return;
        }
        if (me.status != 401)
            parse(me); // throws with the server's text
        // Only a 401 gets here, meaning the server no longer accepts the token. Other failures
        // have thrown, so a server error does not cost the saved sign-in.
        state_.token.clear();
        co_await persist();
    }
    co_await signInWithPortal(guard);
}

// Exchanges a one-time portal token for a chat token bound to this device's public identity key.
// The guard is passed by value because a reference could outlive its object across the
// suspensions.
QCoro::Task<> NativeChatStore::signInWithPortal(AccountGuard guard) {
    const QJsonObject sso = co_await hub(QStringLiteral("/api/messenger/sso"));
    const QString oneTime = text(sso, QStringLiteral("token"), QString());
    if (oneTime.isEmpty())
        throw ChatFailure(401, L(QStringLiteral("Чат ещё не связан с VelmoraHub.")));
    const ChatKey identity = ChatKey::fromDer(state_.identity);
    const QJsonObject device{{"name", deviceName}, {"pub", NativeChatCrypto::publicKey(identity)}};
    const QByteArray body = compact(QJsonObject{{"token", oneTime}, {"device", device}});
    const Reply registered = co_await raw(QStringLiteral("/api/sso"), QStringLiteral("POST"), body,
                                          jsonType(), QString(), ReplyKind::Call);
    requireAccount(guard);
    const QJsonObject reply = parse(registered);
    validate(reply);
    const QString token = text(reply, QStringLiteral("token"), QString());
    const QString deviceId = text(reply, QStringLiteral("device_id"), QString());
    // Both enter the state only once they pass: a short token or an empty device id kept in memory would
    // let the next sign-in pass the token check and sign every envelope for device "".
    if (token.size() < 16 || deviceId.isEmpty())
        throw ChatFailure(502, L(QStringLiteral("Вход в чат не подтверждён.")));
    state_.token = token;
    state_.device = deviceId;
    co_await persist();

    const Reply me = co_await raw(QStringLiteral("/api/me"), QStringLiteral("GET"), std::nullopt, jsonType(),
                                  token, ReplyKind::Call);
    const QJsonObject meReply = parse(me);
    requireAccount(guard);
    hasBackup_ = meReply.value(QStringLiteral("has_backup")).toBool(false);
    co_await rotate();
    authenticated.set(true);
}

// Makes sure the server holds the current prekey, replacing it after 7 days: one made 8 days ago
// is 691200 s old, above 604800, so a new one is drawn.
QCoro::Task<> NativeChatStore::rotate() {
    const AccountGuard guard = accountGuard();
    const Reply held = co_await raw(QStringLiteral("/api/prekey"), QStringLiteral("GET"), std::nullopt,
                                    jsonType(), state_.token, ReplyKind::Call);
    const QJsonObject server = parse(held);
    requireAccount(guard);
    const double now = double(services_.clock.now().toMSecsSinceEpoch()) / 1000.0;

    const QString currentId = QString::number(state_.current);
    const auto current = state_.prekeys.constFind(currentId);
    if (current == state_.prekeys.constEnd() || now - current->created > prekeyRenewSeconds) {
        state_.current = drawPrekeyId();
        state_.prekeys.insert(QString::number(state_.current), {ChatKey::generate().der(), now, false});
        // The private half is on disk before the upload, so no message can be wrapped for a prekey
        // that a restart would lose.
        co_await persist();
    }

    const QString id = QString::number(state_.current);
    const ChatPrekeyState record = state_.prekeys.value(id);
    // The local mark alone is not enough: if the server names another id, the prekey is uploaded
    // again. An upload that failed left the mark false, so the next call sends the same key under
    // the same id.
    if (record.uploaded && number(server, QStringLiteral("id")) == state_.current) {
        prune(now);
        co_await persist();
        co_return;
    }
    const ChatKey prekey = ChatKey::fromDer(record.der);
    // Fixed before the suspension, so the mark set afterwards goes to the key that was sent.
    const qint64 uploadedId = state_.current;
    const QByteArray body =
        compact(QJsonObject{{"id", double(uploadedId)}, {"pub", NativeChatCrypto::publicKey(prekey)}});
    const Reply upload = co_await raw(QStringLiteral("/api/prekey"), QStringLiteral("POST"), body, jsonType(),
                                      state_.token, ReplyKind::Call);
    parse(upload);
    requireAccount(guard);
    state_.prekeys.insert(QString::number(uploadedId), {record.der, record.created, true});
    prune(now);
    co_await persist();
}

// At 22 days (1900800 s) an old prekey goes, at 20 days (1728000 s) it stays. The current one is
// kept at any age, since the server may still hand it out. erase returns the next position, so the
// iterator advances by itself only when nothing was removed.
void NativeChatStore::prune(double now) {
    const QString current = QString::number(state_.current);
    for (auto it = state_.prekeys.begin(); it != state_.prekeys.end();) {
        if (it.key() != current && now - it->created > prekeyKeepSeconds)
            it = state_.prekeys.erase(it);
        else
            ++it;
    }
}

QCoro::Task<> NativeChatStore::persist() {
    AccountGuard guard = accountGuard();
    if (owner_.isEmpty())
        throw ChatFailure(401, L(QStringLiteral("Войдите в аккаунт.")));
    // One save at a time; each writes the state as it stands when its turn comes.
    QFuture<void> before = lastSave_;
    // The own future is put in place before the first suspension, so each later save waits for
    // this one and they run in the order of their calls. A default-built QFuture counts as
    // finished, so the first save does not wait.
    auto turn = std::make_shared<QPromise<void>>();
    lastSave_ = turn->future();
    turn->start();
    // Ends the turn on every way out, exceptions included; a turn left open would block all later
    // saves.
    struct Finish {
        std::shared_ptr<QPromise<void>> turn;
        ~Finish() { turn->finish(); }
    } finish{turn};
    if (!before.isFinished()) {
        co_await before;
        requireAccount(guard);
    }
    // Copied after the wait, so a queued save writes the newest state and later changes do not
    // reach into a save in progress. Owner and vault are held locally for the same suspension.
    const ChatDeviceState snapshot = state_;
    const QString owner = owner_;
    const std::shared_ptr<ChatVault> vault = vault_;
    QCoro::Task<> save = vault->save(owner, snapshot);
    co_await std::move(save);
    requireAccount(guard);
}
