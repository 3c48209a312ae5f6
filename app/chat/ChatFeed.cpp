/*
 * Drives the social tabs of the store: entry methods hand a coroutine to perform, and it fetches
 * JSON and publishes it into posts, events or profileInfo. The value of tab picks the loader in
 * load. Writes do not patch the lists; they send the request and then go through load again. An
 * AccountGuard is asked after a request and before its reply is stored, and navigate raises
 * revision_ so that a reply for an earlier selection can be dropped.
 */
#include "ChatFeedReplies.h"
#include "NativeChatStore.h"
#include "SentDraft.h"
#include "Translation.h"

#include <QJsonArray>
#include <QPointer>

namespace {

const QString getMethod = QStringLiteral("GET");
const QString postMethod = QStringLiteral("POST");

QString postPath(qint64 id) {
    return QStringLiteral("/api/social/posts/") + QString::number(id);
}

QString profilePath(qint64 id) {
    return QStringLiteral("/api/social/profiles/") + QString::number(id);
}

} // namespace

QCoro::Task<> NativeChatStore::start() {
    QCoro::Task<> run = perform([this] { return startFeed(); });
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::startFeed() {
    if (accountHolds()) {
        QPointer<NativeChatStore> self(this);
        std::exception_ptr failure;
        try {
            QCoro::Task<> signIn = ensure();
            co_await std::move(signIn);
        } catch (...) {
            // Only kept here: note belongs to the store, which may be gone after the await, so the
            // self check comes first.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // Shown whatever the account is now; the public tabs still load without the chat sign-in.
        if (failure)
            note.set(failureText(failure));
    }
    co_await load(false);
}

// Only feed pages use `more`; a tab name other than the four tested here, "following" included, is
// loaded as a feed page.
QCoro::Task<> NativeChatStore::load(bool more) {
    const QString shown = tab();
    if (shown == u"messages")
        co_await loadChats();
    else if (shown == u"profile")
        co_await loadProfile();
    else if (shown == u"thread")
        co_await loadThread();
    else if (shown == u"notifications")
        co_await loadNotifications();
    else
        co_await loadFeedPage(more);
}

QCoro::Task<> NativeChatStore::loadFeedPage(bool more) {
    // Without a cursor there is no further page: appending the first one again would list it twice.
    if (more && next_.isEmpty())
        co_return;
    const AccountGuard guard(this, account_, &revision_);
    const bool following = tab() == u"following";
    const QString path = ChatFeedReplies::pagePath(following, search(), more ? next_ : QString());
    QCoro::Task<QJsonObject> call = json(path, getMethod, std::nullopt, !following);
    const QJsonObject reply = co_await std::move(call);
    if (!guard.ok())
        co_return;
    const ChatFeedReplies::Page page = ChatFeedReplies::page(reply);
    // With next_ "abc", `more` requests cursor abc and appends its items; otherwise the list is
    // replaced. next_ moves in the same step, so list and cursor stay a pair.
    posts.set(more ? posts() + page.items : page.items);
    next_ = page.next;
}

QCoro::Task<> NativeChatStore::loadProfile() {
    // 0 stands for the signed-in user; if state_.user is not positive either, the note takes the
    // place of the request.
    if (profile() == 0)
        profile.set(state_.user);
    if (profile() <= 0) {
        note.set(L(QStringLiteral("Войдите в аккаунт, чтобы открыть профиль.")));
        co_return;
    }
    const qint64 id = profile();
    // This guard is given only the account, so the selection is remembered by hand: begun at
    // revision 4, a navigation makes it 5 and both replies are dropped.
    const qint64 revision = revision_;
    const AccountGuard guard(this, account_);
    QCoro::Task<QJsonObject> card = json(profilePath(id), getMethod, std::nullopt, true);
    const QJsonObject info = co_await std::move(card);
    if (!guard.ok())
        co_return;
    const QString written = QStringLiteral("/api/social/feed?author=") + QString::number(id);
    QCoro::Task<QJsonObject> list = json(written, getMethod, std::nullopt, true);
    const QJsonObject reply = co_await std::move(list);
    // Both replies or neither: a profile with another profile's posts is never shown.
    if (!guard.ok() || revision_ != revision)
        co_return;
    profileInfo.set(ChatFeedReplies::profile(info));
    posts.set(rows(reply, QStringLiteral("items")));
}

QCoro::Task<> NativeChatStore::loadThread() {
    const AccountGuard guard(this, account_, &revision_);
    QCoro::Task<QJsonObject> call = json(postPath(thread()), getMethod, std::nullopt, true);
    const QJsonObject reply = co_await std::move(call);
    if (!guard.ok())
        co_return;
    posts.set(ChatFeedReplies::thread(reply));
}

QCoro::Task<> NativeChatStore::loadNotifications() {
    const AccountGuard guard(this, account_, &revision_);
    QCoro::Task<QJsonObject> call = json(QStringLiteral("/api/social/notifications"));
    const QJsonObject reply = co_await std::move(call);
    if (!guard.ok())
        co_return;
    events.set(rows(reply, QStringLiteral("items")));
    // Shown first, then marked read: ids 5, 9 and 7 give through = 9, and an empty list sends no
    // marker.
    const std::optional<qint64> through = ChatFeedReplies::readThrough(events());
    if (!through)
        co_return;
    const QJsonObject marker{{QStringLiteral("through"), *through}};
    QCoro::Task<QJsonObject> read =
        json(QStringLiteral("/api/social/notifications/read"), postMethod, marker);
    co_await std::move(read);
}

QCoro::Task<> NativeChatStore::navigate(QString name) {
    drafts_.insert(selectedChat(), messageDraft());
    tab.set(name);
    // Raised before load, so the new loader takes the new number while loaders still waiting hold
    // the old one.
    ++revision_;
    QCoro::Task<> run = perform([this] { return load(false); });
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::openProfile(qint64 user) {
    // Set before navigate, because loadProfile reads the id from here; 0 opens the user's own
    // profile.
    profile.set(user);
    QCoro::Task<> run = navigate(QStringLiteral("profile"));
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::openThread(qint64 id) {
    thread.set(id);
    QCoro::Task<> run = navigate(QStringLiteral("thread"));
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::publish() {
    QCoro::Task<> run = perform([this] { return publishDraft(); });
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::publishDraft() {
    const QString said = draft().trimmed();
    if (said.isEmpty())
        co_return;
    const bool reply = tab() == u"thread";
    const qint64 parent = reply ? thread() : 0;
    // A retry of the same text at the same place keeps its nonce, so the server can tell a repeat. The
    // place is the parent actually sent: a post on the feed is never taken for a failed reply's repeat.
    const QString identity = QString::number(parent) + u':' + said;
    // "hi" gives "0:hi" on the feed and "42:hi" in thread 42, so each place gets its own nonce.
    if (identity != postIdentity_) {
        postIdentity_ = identity;
        postNonce_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    }
    QJsonObject body{{QStringLiteral("body"), said},
                     {QStringLiteral("nonce"), postNonce_},
                     {QStringLiteral("media"), QJsonArray()}};
    if (reply)
        body.insert(QStringLiteral("parent"), parent);
    // No revision is given: leaving the tab meanwhile does not skip the steps below, and load
    // refreshes whichever tab is shown then.
    const AccountGuard guard(this, account_);
    QCoro::Task<QJsonObject> call = json(QStringLiteral("/api/social/posts"), postMethod, body);
    co_await std::move(call);
    if (!guard.ok())
        co_return;
    SentDraft::clear(draft, said);
    // When the await throws, this is not reached and the nonce stays for the retry; once cleared,
    // the same text posted again gets a new one.
    postIdentity_.clear();
    co_await load(false);
}

QCoro::Task<> NativeChatStore::action(Row target, QString kind) {
    // Any kind but "like" reads the repost flag. A row with is_likes true sends active false; a
    // row without it sends true.
    const QString flag = kind == u"like" ? QStringLiteral("is_likes") : QStringLiteral("is_reposts");
    const QJsonObject body{{QStringLiteral("active"), ChatFeedReplies::toggled(target.value, flag)}};
    const QString path = postPath(target.id) + u'/' + kind;
    // The lambda is no coroutine: it returns the task of change, whose by-value parameters hold
    // their own copies, so the captures need not outlive the call.
    QCoro::Task<> run = perform([this, path, body] { return change(path, postMethod, body); });
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::follow() {
    const QJsonObject body{
        {QStringLiteral("active"), ChatFeedReplies::toggled(profileInfo(), QStringLiteral("is_following"))}};
    const QString path = profilePath(profile()) + QStringLiteral("/follow");
    QCoro::Task<> run = perform([this, path, body] { return change(path, postMethod, body); });
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::remove(Row target) {
    const QString path = postPath(target.id);
    QCoro::Task<> run =
        perform([this, path] { return change(path, QStringLiteral("DELETE"), std::nullopt); });
    co_await std::move(run);
}

// The reply's content is unused, since the reload brings the new state; if the await throws, the
// reload is skipped and the lists stay as they are.
QCoro::Task<> NativeChatStore::change(QString path, QString method, std::optional<QJsonObject> body) {
    const AccountGuard guard(this, account_);
    QCoro::Task<QJsonObject> call = json(path, method, body);
    co_await std::move(call);
    if (!guard.ok())
        co_return;
    co_await load(false);
}
