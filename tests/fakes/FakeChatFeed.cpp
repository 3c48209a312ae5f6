/*
 * Keeps posts, profiles, follows, notifications and read markers in memory and serves them through
 * the chat server's HTTP side. Public methods seed and inspect the data, while requests pass
 * through server_.answer to one handler per group of paths. A handler works out the viewer and
 * checks the request first, then locks mutex_ and builds its reply under that lock. postJson, page
 * and newestFirst take no lock themselves, so their caller has to hold it. viewer and
 * server_.refuse are called with the lock free.
 */
#include "FakeChatFeed.h"

#include "FakeChatServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>

namespace {

const QString feedPath = QStringLiteral("/api/social/feed");
const QString postsPath = QStringLiteral("/api/social/posts");
const QString profilesPrefix = QStringLiteral("/api/social/profiles/");
const QString notificationsPath = QStringLiteral("/api/social/notifications");
const QString readPath = QStringLiteral("/api/social/notifications/read");

// {"active": boolean} and nothing else.
std::optional<bool> activeBody(const FakeRequest& request) {
    const std::optional<QJsonObject> body = request.jsonObject();
    // The one key must hold a real boolean: {"active": 1} gives nothing. Callers have to test for
    // a value before reading it, since false is a valid answer.
    if (request.method != "POST" || !body || body->size() != 1 || !body->value("active").isBool())
        return std::nullopt;
    return body->value("active").toBool();
}

bool bodyless(const FakeRequest& request, const char* method) {
    return request.method == method && request.body.isEmpty();
}

// A positive id in decimal, as the path allows it.
qint64 pathId(const QString& text) {
    bool numeric = false;
    // Parsing fails for empty text and for numbers too large for 64 bits. "42" gives 42; "0",
    // "042", "+42" and "-3" give 0, which can stand for no id because real ones are positive.
    const qint64 id = text.toLongLong(&numeric);
    return numeric && id > 0 && !text.startsWith(u'0') && !text.startsWith(u'+') ? id : 0;
}

FakeResponse unauthorized() {
    return FakeResponse::json({{"detail", "Unauthorized"}}, 401);
}

FakeResponse notFound() {
    return FakeResponse::json({{"detail", "Not found"}}, 404);
}

FakeResponse ok() {
    return FakeResponse::json({{"ok", true}});
}

} // namespace

FakeChatFeed::FakeChatFeed(FakeChatServer& server)
    : server_(server) {
    // Binds a member function to this and runs it through server_.answer under the request's path.
    // The registered functions hold this, so the feed has to live as long as requests can reach
    // them.
    const auto route = [this](FakeResponse (FakeChatFeed::*handler)(const FakeRequest&)) {
        return [this, handler](const FakeRequest& r) {
            return server_.answer(r.path(), r,
                                  [this, handler](const FakeRequest& q) { return (this->*handler)(q); });
        };
    };
    server.http.route(feedPath, route(&FakeChatFeed::feed));
    // The bare path is for publishing and the prefix with its slash for single posts; one handler
    // serves both and tells them apart by path.
    server.http.route(postsPath, route(&FakeChatFeed::posts));
    server.http.routePrefix(postsPath + u'/', route(&FakeChatFeed::posts));
    server.http.routePrefix(profilesPrefix, route(&FakeChatFeed::profiles));
    server.http.route(notificationsPath, route(&FakeChatFeed::notifications));
    server.http.route(readPath, route(&FakeChatFeed::read));
}

// Turns an offset into the text a client has to send back unchanged: cursor(2) is "после 2 & #+%".
// feed finds the offset again by building candidates and comparing.
QString FakeChatFeed::cursor(int offset) {
    // Blanks, "&", "#", "+", "%" and Cyrillic: a cursor only arrives whole when it is encoded right.
    return QStringLiteral("после %1 & #+%").arg(offset);
}

void FakeChatFeed::addProfile(qint64 user, const QString& name, const QString& nick) {
    QMutexLocker lock(&mutex_);
    profiles_.insert(user, {{"id", user}, {"display_name", name}, {"nick", nick}, {"bio", ""}});
}

// Seeds a post from the same id counter that publish uses. The nonce stays empty, and as publish
// refuses an empty nonce, a seeded post is never taken for a repeat.
qint64 FakeChatFeed::addPost(qint64 author, const QString& body, qint64 parent) {
    QMutexLocker lock(&mutex_);
    const qint64 id = nextPost_++;
    posts_.insert(id, Post{id, author, body, parent, {}, {}, {}, {}});
    return id;
}

void FakeChatFeed::like(qint64 post, qint64 user) {
    QMutexLocker lock(&mutex_);
    posts_[post].likes.insert(user);
}

void FakeChatFeed::setFollowing(qint64 follower, qint64 followed) {
    QMutexLocker lock(&mutex_);
    follows_.insert({follower, followed});
}

void FakeChatFeed::setMedia(qint64 post, const QJsonArray& media) {
    QMutexLocker lock(&mutex_);
    if (posts_.contains(post))
        posts_[post].media = media;
}

void FakeChatFeed::addNotification(qint64 user, const QJsonObject& item) {
    QMutexLocker lock(&mutex_);
    notifications_[user].append(item);
}

void FakeChatFeed::setPageSize(int size) {
    QMutexLocker lock(&mutex_);
    // Cursors hold offsets, not page numbers, so a new size may take effect between two pages
    // without skipping or repeating posts.
    pageSize_ = size;
}

std::optional<FakeChatFeed::Post> FakeChatFeed::post(qint64 id) const {
    QMutexLocker lock(&mutex_);
    const auto it = posts_.constFind(id);
    return it == posts_.constEnd() ? std::nullopt : std::optional(*it);
}

qsizetype FakeChatFeed::postCount() const {
    QMutexLocker lock(&mutex_);
    return posts_.size();
}

bool FakeChatFeed::follows(qint64 follower, qint64 followed) const {
    QMutexLocker lock(&mutex_);
    return follows_.count({follower, followed});
}

QList<qint64> FakeChatFeed::readMarkers(qint64 user) const {
    QMutexLocker lock(&mutex_);
    return markers_.value(user);
}

// Three outcomes: 0 without an Authorization header, the user's id for a bearer the server
// accepts, and nothing for a header it does not accept. The last is answered with 401 even where
// viewer 0 may read.
std::optional<qint64> FakeChatFeed::viewer(const FakeRequest& request) const {
    if (request.header("Authorization").isEmpty())
        return 0;
    const std::optional<QString> device = server_.bearer(request);
    if (!device)
        return std::nullopt;
    return server_.device(*device)->user;
}

QJsonObject FakeChatFeed::postJson(const Post& post, qint64 viewer) const {
    // Without a profile the fallback has just the id; name and nick are then undefined values,
    // which QJsonObject leaves out.
    const QJsonObject author = profiles_.value(post.author, {{"id", post.author}});
    const qsizetype replies = std::count_if(posts_.cbegin(), posts_.cend(),
                                            [&](const Post& other) { return other.parent == post.id; });
    return {{"id", post.id},
            {"author", QJsonObject{{"id", post.author},
                                   {"display_name", author.value("display_name")},
                                   {"nick", author.value("nick")}}},
            {"body", post.body},
            {"media", post.media},
            {"replies", replies},
            {"likes", post.likes.size()},
            {"reposts", post.reposts.size()},
            {"is_likes", post.likes.contains(viewer)},
            {"is_reposts", post.reposts.contains(viewer)}};
}

FakeResponse FakeChatFeed::page(const QList<Post>& listed, int offset, bool paged, qint64 viewer) const {
    // With 5 posts and a page size of 2, offset 2 lists indexes 2 and 3 and sends cursor(4);
    // offset 4 then lists the last post and sends no next. An offset past the end gives an empty
    // list. Unpaged, end is the full size, so no cursor follows.
    const int end = paged ? std::min<int>(offset + pageSize_, listed.size()) : listed.size();
    QJsonArray items;
    for (int i = offset; i < end; ++i)
        items.append(postJson(listed[i], viewer));
    QJsonObject reply{{"items", items}};
    if (end < listed.size())
        reply.insert("next", cursor(end));
    return FakeResponse::json(reply);
}

QList<FakeChatFeed::Post> FakeChatFeed::newestFirst(const std::function<bool(const Post&)>& shown) const {
    QList<Post> listed;
    // Replies are left out by parent == 0. Prepending reverses the order in which posts_ is
    // walked.
    for (const Post& post : posts_)
        if (post.parent == 0 && shown(post))
            listed.prepend(post);
    return listed;
}

FakeResponse FakeChatFeed::feed(const FakeRequest& request) {
    const QUrlQuery query(request.url);
    // The names are collected in the order sent, so the comparisons below fix the set, the order
    // and the number of keys. "tab=all&q=&cursor=" passes, but leaving out an empty key or
    // repeating one does not.
    QStringList keys;
    for (const auto& item : query.queryItems())
        keys.append(item.first);
    const std::optional<qint64> user = viewer(request);
    if (!bodyless(request, "GET"))
        return server_.refuse(request, QStringLiteral("feed"));
    if (!user)
        return unauthorized();

    if (keys == QStringList{QStringLiteral("author")}) {
        const qint64 author = pathId(query.queryItemValue("author"));
        if (author == 0)
            return server_.refuse(request, QStringLiteral("feed author"));
        QMutexLocker lock(&mutex_);
        return page(newestFirst([&](const Post& p) { return p.author == author; }), 0, false, *user);
    }

    const QString tab = query.queryItemValue("tab", QUrl::FullyDecoded);
    if (keys != QStringList{QStringLiteral("tab"), QStringLiteral("q"), QStringLiteral("cursor")} ||
        (tab != u"all" && tab != u"following"))
        return server_.refuse(request, QStringLiteral("feed query"));
    if (tab == u"following" && *user == 0)
        return unauthorized();
    // FullyDecoded turns "%26" back into "&" but leaves "+" alone, so a cursor whose blanks were
    // sent as "+" matches no candidate.
    const QString search = query.queryItemValue("q", QUrl::FullyDecoded);
    const QString cursorText = query.queryItemValue("cursor", QUrl::FullyDecoded);
    int offset = 0;
    if (!cursorText.isEmpty()) {
        bool found = false;
        // An empty cursor means the first page, so candidates start at 1. Offsets above 10000 are
        // not found and are refused.
        for (int i = 1; i <= 10000 && !found; ++i)
            if (cursor(i) == cursorText) {
                offset = i;
                found = true;
            }
        if (!found)
            return server_.refuse(request, QStringLiteral("feed cursor ") + cursorText);
    }
    QMutexLocker lock(&mutex_);
    // The filter runs before paging, so an offset counts in the filtered list and fits only the
    // same tab and search. An empty search is contained in every body.
    const QList<Post> listed = newestFirst([&](const Post& p) {
        return (tab == u"all" || follows_.count({*user, p.author})) &&
               p.body.contains(search, Qt::CaseInsensitive);
    });
    return page(listed, offset, true, *user);
}

FakeResponse FakeChatFeed::posts(const FakeRequest& request) {
    const std::optional<qint64> user = viewer(request);
    if (!user || (*user == 0 && request.method != "GET"))
        return unauthorized();
    if (request.path() == postsPath)
        return publish(request, *user);
    const QStringList parts = request.path().mid(postsPath.size() + 1).split(u'/');
    const qint64 id = pathId(parts[0]);
    if (id == 0 || parts.size() > 2 || !request.url.query().isEmpty())
        return server_.refuse(request, QStringLiteral("post path"));
    QMutexLocker lock(&mutex_);
    if (!posts_.contains(id))
        return notFound();
    // The reference points into posts_, so it is usable only under this lock and until the post is
    // removed.
    Post& post = posts_[id];
    if (parts.size() == 1 && bodyless(request, "GET")) {
        QJsonArray replies;
        for (const Post& other : std::as_const(posts_))
            if (other.parent == id)
                replies.append(postJson(other, *user));
        return FakeResponse::json({{"post", postJson(post, *user)}, {"replies", replies}});
    }
    if (parts.size() == 1 && bodyless(request, "DELETE")) {
        if (post.author != *user)
            return FakeResponse::json({{"detail", "Forbidden"}}, 403);
        // Only this post goes. Its replies stay stored, and with a parent other than 0 they do not
        // turn up in the feed.
        posts_.remove(id);
        return ok();
    }
    const std::optional<bool> active = activeBody(request);
    // Whatever was not handled above and is no valid reaction ends here, a DELETE with a body
    // included. The lock is released by hand so that refuse runs without it.
    if (parts.size() != 2 || (parts[1] != u"like" && parts[1] != u"repost") || !active) {
        lock.unlock();
        return server_.refuse(request, QStringLiteral("post change"));
    }
    QSet<qint64>& who = parts[1] == u"like" ? post.likes : post.reposts;
    if (*active)
        who.insert(*user);
    else
        who.remove(*user);
    return ok();
}

FakeResponse FakeChatFeed::publish(const FakeRequest& request, qint64 user) {
    const std::optional<QJsonObject> body = request.jsonObject();
    const QString text = body ? body->value("body").toString() : QString();
    const QString nonce = body ? body->value("nonce").toString() : QString();
    // The expected key count depends on this: body, nonce and media make 3, and parent makes 4. An
    // unknown extra key is refused by the count.
    const bool hasParent = body && body->contains("parent");
    const qint64 parent = hasParent ? body->value("parent").toInteger() : 0;
    // An upper-case UUID, a trimmed text, no media, and a parent only as a number of an existing post.
    if (request.method != "POST" || !body || body->size() != (hasParent ? 4 : 3) || text.isEmpty() ||
        text != text.trimmed() || QUuid::fromString(nonce).isNull() || nonce != nonce.toUpper() ||
        body->value("media") != QJsonValue(QJsonArray()) ||
        (hasParent && (!body->value("parent").isDouble() || parent < 1)))
        return server_.refuse(request, QStringLiteral("publish"));
    // One lock covers the parent check, the search for the nonce and the insertion, so two equal
    // requests at once still make one post. A repeat gets the first post's id, even with another
    // text.
    QMutexLocker lock(&mutex_);
    if (hasParent && !posts_.contains(parent))
        return notFound();
    // A repeated nonce of the same author is the same post.
    for (const Post& post : std::as_const(posts_))
        if (post.author == user && post.nonce == nonce)
            return FakeResponse::json({{"id", post.id}});
    const qint64 id = nextPost_++;
    posts_.insert(id, Post{id, user, text, parent, nonce, {}, {}, {}});
    return FakeResponse::json({{"id", id}});
}

FakeResponse FakeChatFeed::profiles(const FakeRequest& request) {
    const std::optional<qint64> user = viewer(request);
    if (!user)
        return unauthorized();
    const QStringList parts = request.path().mid(profilesPrefix.size()).split(u'/');
    const qint64 id = pathId(parts[0]);
    if (id == 0 || parts.size() > 2 || (parts.size() == 2 && parts[1] != u"follow") ||
        !request.url.query().isEmpty())
        return server_.refuse(request, QStringLiteral("profile path"));
    if (parts.size() == 1) {
        if (!bodyless(request, "GET"))
            return server_.refuse(request, QStringLiteral("profile"));
        QMutexLocker lock(&mutex_);
        if (!profiles_.contains(id))
            return notFound();
        QJsonObject profile = profiles_.value(id);
        // Pairs are (follower, followed). With (5, 9), (6, 9) and (9, 5) stored, profile 9 has 2
        // followers and follows 1.
        const auto count = [&](bool followers) {
            return std::count_if(follows_.cbegin(), follows_.cend(), [&](const std::pair<qint64, qint64>& f) {
                return (followers ? f.second : f.first) == id;
            });
        };
        profile.insert("followers", qint64(count(true)));
        profile.insert("following", qint64(count(false)));
        profile.insert("is_following", follows_.count({*user, id}) > 0);
        return FakeResponse::json({{"profile", profile}});
    }
    const std::optional<bool> active = activeBody(request);
    if (!active)
        return server_.refuse(request, QStringLiteral("follow"));
    if (*user == 0)
        return unauthorized();
    QMutexLocker lock(&mutex_);
    if (!profiles_.contains(id))
        return notFound();
    if (*active)
        follows_.insert({*user, id});
    else
        follows_.erase({*user, id});
    return ok();
}

FakeResponse FakeChatFeed::notifications(const FakeRequest& request) {
    if (!bodyless(request, "GET") || !request.url.query().isEmpty())
        return server_.refuse(request, QStringLiteral("notifications"));
    const std::optional<qint64> user = viewer(request);
    if (!user || *user == 0)
        return unauthorized();
    QMutexLocker lock(&mutex_);
    QJsonArray items;
    for (const QJsonObject& item : notifications_.value(*user))
        items.append(item);
    return FakeResponse::json({{"items", items}});
}

FakeResponse FakeChatFeed::read(const FakeRequest& request) {
    const std::optional<QJsonObject> body = request.jsonObject();
    const QJsonValue through = body ? body->value("through") : QJsonValue();
    // toInteger gives 0 for a fraction, so 1.5 compares unequal and is refused, while 7 passes.
    if (request.method != "POST" || !body || body->size() != 1 || !through.isDouble() ||
        through.toDouble() != double(through.toInteger()))
        return server_.refuse(request, QStringLiteral("read marker"));
    const std::optional<qint64> user = viewer(request);
    if (!user || *user == 0)
        return unauthorized();
    QMutexLocker lock(&mutex_);
    // Each marker is appended, not merged, so repeats and their order can be read back through
    // readMarkers.
    markers_[*user].append(through.toInteger());
    return ok();
}
