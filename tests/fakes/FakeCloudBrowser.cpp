/*
 * Answers the browser's routes on the server of the cloud it is given. A request enters `handle`,
 * which logs it, tests it with `problem`, then lets a reply queued by `answer` win over the
 * session check, and only then lets `apply` produce the real result. Folder and file data are read
 * from the cloud, while shares, trash, albums and thumbnails live here under one mutex, because
 * requests and the test's calls may come from different threads. That mutex is not recursive, so
 * each helper either takes it or relies on its caller holding it.
 */
#include "FakeCloudBrowser.h"

#include "CloudForms.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrlQuery>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// Membership here also decides the method: `problem` expects GET for these routes and POST for the
// others.
const QStringList getRoutes = {u"list"_s, u"albums"_s, u"album"_s, u"shares"_s, u"trash"_s, u"thumb"_s};
const QStringList postRoutes = {u"share"_s, u"share/revoke"_s, u"trash/restore"_s, u"trash/purge"_s,
                                u"pay"_s};

// The query's keys each route takes, and the JSON body's keys.
const std::map<QString, std::set<QString>> queryKeys = {
    {u"list"_s, {u"path"_s}}, {u"album"_s, {u"id"_s}}, {u"thumb"_s, {u"path"_s}}};
// Every POST route needs an entry, since `problem` looks it up with `at`, which throws for a
// missing key. A GET route missing from `queryKeys` simply takes no query.
const std::map<QString, std::set<QString>> bodyKeys = {{u"share"_s, {u"path"_s, u"days"_s}},
                                                       {u"share/revoke"_s, {u"token"_s}},
                                                       {u"trash/restore"_s, {u"id"_s}},
                                                       {u"trash/purge"_s, {u"id"_s}},
                                                       {u"pay"_s, {u"plan"_s}}};

} // namespace

FakeCloudBrowser::FakeCloudBrowser(FakeCloud& cloud)
    : cloud_(cloud) {
    // The handlers capture `this`, so they may stay registered only as long as this object lives.
    for (const QString& route : getRoutes + postRoutes)
        server().route(path(route), [this, route](const FakeRequest& r) { return handle(route, r); });
}

// Puts a fixed 404 in place of each handler, because the server belongs to the cloud and would
// otherwise keep calling into a destroyed object. The cloud must therefore outlive this one.
FakeCloudBrowser::~FakeCloudBrowser() {
    for (const QString& route : getRoutes + postRoutes)
        server().route(path(route), FakeResponse::text("gone", 404));
}

QString FakeCloudBrowser::path(const QString& route) {
    return u"/api/cloud/"_s + route;
}

void FakeCloudBrowser::requireSession(const QByteArray& value) {
    cloud_.requireSession(value);
    QMutexLocker lock(&mutex_);
    session_ = value;
}

void FakeCloudBrowser::setAlbum(const QString& id, const QJsonArray& rows) {
    QMutexLocker lock(&mutex_);
    albums_[id] = rows;
}

void FakeCloudBrowser::setAlbums(const QJsonArray& rows) {
    QMutexLocker lock(&mutex_);
    albumList_ = rows;
}

void FakeCloudBrowser::addTrash(const QString& path, const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    // Trash ids and share tokens draw on the same counter: a first trash entry gets "1" and a
    // share made next gets "token-2". The bytes are kept apart under the id, so the rows can be
    // sent as they are.
    const QString id = QString::number(nextId_++);
    trash_.append(QJsonObject{{u"id"_s, id}, {u"name"_s, path}, {u"size"_s, bytes.size()}});
    trashBytes_[id] = bytes;
}

QJsonArray FakeCloudBrowser::trash() const {
    QMutexLocker lock(&mutex_);
    return trash_;
}

QJsonArray FakeCloudBrowser::shares() const {
    QMutexLocker lock(&mutex_);
    return shares_;
}

QString FakeCloudBrowser::addShare(const QString& path) {
    QMutexLocker lock(&mutex_);
    return appendShare(path).value(u"token"_s).toString();
}

QJsonObject FakeCloudBrowser::appendShare(const QString& path) {
    const QString token = u"token-"_s + QString::number(nextId_++);
    const QString url = shareUrl_.isEmpty() ? cloud_.server().origin() + u"/s/"_s + token : shareUrl_;
    const QJsonObject share{{u"token"_s, token}, {u"url"_s, url}, {u"name"_s, path}};
    shares_.append(share);
    return share;
}

// The plans are handed to the cloud, which answers "info"; nothing guarded by the mutex is
// touched, so no lock is taken.
void FakeCloudBrowser::setPlans(const QJsonArray& plans) {
    cloud_.setInfoExtra(QJsonObject{{u"plans"_s, plans}});
}

void FakeCloudBrowser::setPayUrl(const QString& url) {
    QMutexLocker lock(&mutex_);
    payUrl_ = url;
}

void FakeCloudBrowser::setShareUrl(const QString& url) {
    QMutexLocker lock(&mutex_);
    shareUrl_ = url;
}

void FakeCloudBrowser::setThumbnail(const QString& path, const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    thumbnails_[path] = bytes;
}

QByteArray FakeCloudBrowser::image(const QSize& size, const char* format) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

void FakeCloudBrowser::answer(const QString& route, const FakeResponse& response, int count) {
    QMutexLocker lock(&mutex_);
    // A second call for a route replaces the first one with whatever count it had left. A count of
    // 0 still gives one reply, because `handle` decrements only after taking it.
    answers_[route] = {response, count};
}

QStringList FakeCloudBrowser::log() const {
    QMutexLocker lock(&mutex_);
    return log_;
}

QStringList FakeCloudBrowser::violations() const {
    QMutexLocker lock(&mutex_);
    return violations_;
}

// Returns the first broken rule with the offending value, or an empty string when the headers
// pass.
QString FakeCloudBrowser::headerProblem(const FakeRequest& request) const {
    const bool get = request.method == "GET";
    if (request.header("User-Agent") != "VelmoraHub-macOS")
        return u"User-Agent "_s + QString::fromUtf8(request.header("User-Agent"));
    const QByteArray cookie = request.header("Cookie");
    // A semicolon would mean a second cookie. The session's value is not compared here, so a stale
    // session gets 401 from `handle` without being listed as a violation.
    if (!cookie.startsWith("velmoravpn_session=") || cookie.contains(';'))
        return u"Cookie "_s + QString::fromUtf8(cookie);
    const QByteArray origin = request.header("Origin");
    const QByteArray requestedWith = request.header("X-Requested-With");
    // The first half wants the header absent on GET and present otherwise: a GET with an Origin
    // gives true != false and fails, and so does a POST without one. The second half compares the
    // value for the other methods.
    if (get != origin.isEmpty() || (!get && origin != cloud_.server().origin().toUtf8()))
        return u"Origin "_s + QString::fromUtf8(origin);
    if (get != requestedWith.isEmpty() || (!get && requestedWith != "VelmoraVPN-MiniApp"))
        return u"X-Requested-With "_s + QString::fromUtf8(requestedWith);
    return {};
}

QStringList FakeCloudBrowser::sharedRouteViolations() const {
    QStringList problems;
    // The cloud answers these routes, so their requests never pass through `handle` and are read
    // back from the server's record. The result is grouped by route, not by time of arrival.
    for (const QString& route : {u"info"_s, u"download"_s, u"upload"_s, u"mkdir"_s, u"delete"_s})
        for (const FakeRequest& request : cloud_.server().requests(path(route)))
            if (const QString broken = headerProblem(request); !broken.isEmpty())
                problems.append(QString::fromUtf8(request.method) + u' ' + route + u": "_s + broken);
    return problems;
}

QString FakeCloudBrowser::problem(const QString& route, const FakeRequest& request) const {
    const bool get = getRoutes.contains(route);
    if (request.method != (get ? "GET" : "POST"))
        return u"method "_s + QString::fromUtf8(request.method);
    if (const QString broken = headerProblem(request); !broken.isEmpty())
        return broken;

    // An empty optional fails the check below even on a route without keys; `value_or` only lets
    // the loop run over nothing.
    const std::optional<std::map<QString, QString>> query = CloudForms::query(request.url);
    std::set<QString> keys;
    for (const auto& [name, value] : query.value_or(std::map<QString, QString>()))
        keys.insert(name);
    // The sets must be equal, so a missing key and an extra one both fail: "album" with id and x
    // gives {id, x} against {id}.
    const auto wantedQuery = queryKeys.find(route);
    if (!query || keys != (wantedQuery == queryKeys.end() ? std::set<QString>() : wantedQuery->second))
        return u"query "_s + request.url.query(QUrl::FullyEncoded);

    const QByteArray contentType = request.header("Content-Type");
    if (get)
        return request.body.isEmpty() && contentType.isEmpty() ? QString() : u"a body"_s;
    if (contentType != "application/json")
        return u"Content-Type "_s + QString::fromUtf8(contentType);
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    std::set<QString> bodyNames;
    for (const QString& name : body.object().keys())
        bodyNames.insert(name);
    // Only the names are compared, not the values or their types. A body that is not JSON parses
    // to a null document, which is not an object.
    if (!body.isObject() || bodyNames != bodyKeys.at(route))
        return u"body "_s + QString::fromUtf8(request.body);
    return {};
}

FakeResponse FakeCloudBrowser::handle(const QString& route, const FakeRequest& request) {
    const std::map<QString, QString> query =
        CloudForms::query(request.url).value_or(std::map<QString, QString>());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Both maps iterate in key order, so the line doesn't depend on the order sent: a share of
    // "a.txt" for 7 days logs as "POST share 7 a.txt", days before path.
    QString line = QString::fromUtf8(request.method) + u' ' + route;
    for (const auto& [name, value] : query)
        line += u' ' + value;
    for (const QString& name : body.keys())
        line += u' ' + body.value(name).toVariant().toString();

    // Runs before the lock is taken, since the rules read nothing that the mutex guards.
    const QString broken = problem(route, request);
    QMutexLocker lock(&mutex_);
    log_.append(line);
    if (!broken.isEmpty()) {
        violations_.append(line + u": "_s + broken);
        return FakeResponse::text("bad request", 400);
    }
    // Placed after the violation check, so a malformed request doesn't use up a queued reply, and
    // before the session check, so the reply comes whatever the session.
    if (const auto it = answers_.find(route); it != answers_.end()) {
        // Copied, because erasing the entry would leave a reference dangling. With a count of 2,
        // the first request leaves 1 and the second reaches 0 and erases it.
        const FakeResponse response = it->second.first;
        if (--it->second.second <= 0)
            answers_.erase(it);
        return response;
    }
    if (request.header("Cookie") != "velmoravpn_session=" + session_)
        return FakeResponse::text("sign in", 401);
    // `apply` locks the same mutex and would deadlock if it were still held.
    lock.unlock();
    return apply(route, request);
}

// Expects a request that `problem` has passed, so the parsing is repeated without checks. The
// routes that read the cloud's files come first and hold the lock only briefly; the rest run under
// it from start to end.
FakeResponse FakeCloudBrowser::apply(const QString& route, const FakeRequest& request) {
    const std::map<QString, QString> query =
        CloudForms::query(request.url).value_or(std::map<QString, QString>());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const auto value = [&](const QString& name) { return query.count(name) ? query.at(name) : QString(); };
    const auto rows = [](const QString& key, const QJsonArray& list) {
        return FakeResponse::json(QJsonObject{{key, list}});
    };

    if (route == u"list"_s) {
        const QString folder = value(u"path"_s);
        QJsonArray items;
        // Only direct children are listed, under their names within the folder: for "a/b", the
        // path "a/b/c.txt" is cut at 4 and gives "c.txt". An empty folder cuts nothing.
        for (const auto& [path, node] : cloud_.nodes())
            if (CloudForms::parentOf(path) == folder)
                items.append(QJsonObject{{u"name"_s, path.mid(folder.isEmpty() ? 0 : folder.size() + 1)},
                                         {u"dir"_s, node.dir},
                                         {u"size"_s, node.bytes.size()}});
        return rows(u"items"_s, items);
    }
    if (route == u"album"_s) {
        const QString id = value(u"id"_s);
        {
            // The scope frees the lock before the cloud's files are read. Rows set by the test win
            // even for "all".
            QMutexLocker lock(&mutex_);
            if (albums_.count(id))
                return rows(u"items"_s, albums_.at(id));
        }
        if (id != u"all"_s)
            return FakeResponse::text("no such album", 404);
        QJsonArray photos;
        for (const auto& [path, node] : cloud_.nodes())
            if (!node.dir)
                photos.append(QJsonObject{{u"name"_s, path}, {u"size"_s, node.bytes.size()}});
        return rows(u"items"_s, photos);
    }
    if (route == u"thumb"_s) {
        const QString path = value(u"path"_s);
        {
            QMutexLocker lock(&mutex_);
            // Bytes set by the test are served even when the cloud has no such file.
            if (thumbnails_.count(path))
                return FakeResponse::text(thumbnails_.at(path));
        }
        if (!cloud_.node(path))
            return FakeResponse::text("no such file", 404);
        const char* format = path.endsWith(u".jpg"_s) ? "JPEG" : "PNG";
        return FakeResponse::text(image(QSize(800, 400), format));
    }

    // Held for all the routes below, as `appendShare` requires.
    QMutexLocker lock(&mutex_);
    if (route == u"albums"_s)
        return rows(u"albums"_s, albumList_);
    if (route == u"shares"_s)
        return rows(u"items"_s, shares_);
    if (route == u"trash"_s)
        return rows(u"items"_s, trash_);
    if (route == u"share"_s) {
        const QJsonObject share = appendShare(body.value(u"path"_s).toString());
        return FakeResponse::json({{u"ok"_s, true}, {u"url"_s, share.value(u"url"_s)}});
    }
    if (route == u"share/revoke"_s) {
        for (qsizetype i = 0; i < shares_.size(); ++i)
            if (shares_.at(i).toObject().value(u"token"_s) == body.value(u"token"_s)) {
                // The index shifts after a removal, which is harmless because the loop is left at
                // once.
                shares_.removeAt(i);
                return FakeResponse::json({{u"ok"_s, true}});
            }
        return FakeResponse::json({{u"ok"_s, false}, {u"message"_s, u"Ссылка не найдена"_s}});
    }
    // Both routes take the entry out of the trash and differ only in whether the file goes back to
    // the cloud.
    if (route == u"trash/restore"_s || route == u"trash/purge"_s) {
        for (qsizetype i = 0; i < trash_.size(); ++i) {
            // A copy, since the name is still needed after the row is removed.
            const QJsonObject entry = trash_.at(i).toObject();
            if (entry.value(u"id"_s) != body.value(u"id"_s))
                continue;
            const QString id = entry.value(u"id"_s).toString();
            trash_.removeAt(i);
            const QByteArray bytes = trashBytes_[id];
            trashBytes_.erase(id);
            // The trash is already up to date here, so the cloud is called without holding this
            // object's lock.
            lock.unlock();
            if (route == u"trash/restore"_s)
                cloud_.putFile(entry.value(u"name"_s).toString(), bytes);
            return FakeResponse::json({{u"ok"_s, true}});
        }
        return FakeResponse::json({{u"ok"_s, false}});
    }
    // pay
    return FakeResponse::json({{u"pay_url"_s, payUrl_}});
}
