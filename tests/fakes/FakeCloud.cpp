/*
 * Serves six storage routes from one flat map of paths, all through handle(). That method picks
 * the fault due, has parse() turn the request into a log line and a possible rule violation, and
 * then either sends the fault's canned answer or lets apply() change the map between the two
 * hooks. The mutex guards the shared state but is released while gates and hooks run, so these may
 * call the public methods. Every change to the map must also clear the cached tree reply, or
 * clients would go on seeing the old tree.
 */
#include "FakeCloud.h"

#include "CloudForms.h"
#include "FakePortal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <set>

namespace {

// Used to register the routes and also to name them in the log, where parse() cuts off the common
// 11-character prefix.
const std::map<FakeCloud::Route, QString> routePaths = {
    {FakeCloud::Route::Tree, QStringLiteral("/api/cloud/tree")},
    {FakeCloud::Route::Download, QStringLiteral("/api/cloud/download")},
    {FakeCloud::Route::Upload, QStringLiteral("/api/cloud/upload")},
    {FakeCloud::Route::Mkdir, QStringLiteral("/api/cloud/mkdir")},
    {FakeCloud::Route::Delete, QStringLiteral("/api/cloud/delete")},
    {FakeCloud::Route::Info, QStringLiteral("/api/cloud/info")},
};

} // namespace

// A request as read, before it takes effect.
struct FakeCloud::Parsed {
    QString line;
    // Empty when the request keeps the rules; otherwise the first rule found broken.
    QString problem; // the API rule it breaks
    std::map<QString, QString> query;
    // Set when the body is a JSON object whose "path" is a string. Mkdir and delete may
    // dereference it in apply() because parse() reports its absence as a problem.
    std::optional<QString> jsonPath;
};

FakeCloud::FakeCloud(FakeHttpServer& server)
    : server_(server) {
    for (const auto& [route, path] : routePaths)
        server_.route(path, [this, route = route](const FakeRequest& r) { return handle(route, r); });
}

// The portal is declared before the server reference, so it exists when the reference binds to it,
// and it is destroyed only after the destructor body has replaced the routes.
FakeCloud::FakeCloud()
    : ownPortal_(std::make_unique<FakePortal>())
    , server_(ownPortal_->server) {
    for (const auto& [route, path] : routePaths)
        server_.route(path, [this, route = route](const FakeRequest& r) { return handle(route, r); });
}

FakeCloud::~FakeCloud() {
    // The server may outlive the cloud: its routes must not call into it any more.
    for (const auto& [route, path] : routePaths)
        server_.route(path, FakeResponse::text("gone", 404));
}

void FakeCloud::requireSession(const QByteArray& value) {
    QMutexLocker lock(&mutex_);
    session_ = value;
}

void FakeCloud::setQuota(qint64 bytes) {
    QMutexLocker lock(&mutex_);
    quota_ = bytes;
}

void FakeCloud::setTime(double seconds) {
    QMutexLocker lock(&mutex_);
    now_ = seconds;
}

double FakeCloud::time() const {
    QMutexLocker lock(&mutex_);
    return now_;
}

// The caller holds the lock and passes a path that already went through keyOf(). Missing parents
// are added up to the top, so "a/b/c.txt" also creates "a/b" and "a"; parents that exist keep
// their node and time.
void FakeCloud::putLocked(const QString& path, Node node) {
    treeBody_.clear();
    for (QString parent = CloudForms::parentOf(path); !parent.isEmpty();
         parent = CloudForms::parentOf(parent))
        nodes_.try_emplace(parent, Node{true, {}, now_});
    nodes_[path] = std::move(node);
}

// Composing makes "e" plus a combining accent and the single accented letter the same key, so
// either spelling finds the same item.
QString FakeCloud::keyOf(const QString& path) const {
    return keepsSpellings_ ? path : path.normalized(QString::NormalizationForm_C);
}

// Keys already stored are not rewritten; the switch affects only paths that come in afterwards.
void FakeCloud::keepSpellings() {
    QMutexLocker lock(&mutex_);
    keepsSpellings_ = true;
}

void FakeCloud::putFile(const QString& path, const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    putLocked(keyOf(path), Node{false, bytes, now_});
}

void FakeCloud::putFile(const QString& path, const QByteArray& bytes, double mtime) {
    QMutexLocker lock(&mutex_);
    putLocked(keyOf(path), Node{false, bytes, mtime});
}

void FakeCloud::makeFolder(const QString& path) {
    QMutexLocker lock(&mutex_);
    putLocked(keyOf(path), Node{true, {}, now_});
}

void FakeCloud::remove(const QString& path) {
    QMutexLocker lock(&mutex_);
    treeBody_.clear();
    const QString k = keyOf(path);
    // The added slash keeps siblings apart: removing "docs" takes "docs/x" with it but leaves
    // "docs2". A path that is not there changes nothing.
    std::erase_if(nodes_, [&](const auto& n) { return n.first == k || n.first.startsWith(k + u'/'); });
}

std::map<QString, FakeCloud::Node> FakeCloud::nodes() const {
    QMutexLocker lock(&mutex_);
    return nodes_;
}

std::map<QString, QByteArray> FakeCloud::files() const {
    std::map<QString, QByteArray> found;
    // nodes() locks and returns a copy, so this method must not lock as well: the mutex is not
    // recursive.
    for (const auto& [path, node] : nodes())
        if (!node.dir)
            found[path] = node.bytes;
    return found;
}

std::optional<FakeCloud::Node> FakeCloud::node(const QString& path) const {
    QMutexLocker lock(&mutex_);
    const auto it = nodes_.find(keyOf(path));
    return it == nodes_.end() ? std::nullopt : std::optional<Node>(it->second);
}

// Replaces a fault still waiting on the same route, along with its remaining count and skip.
void FakeCloud::fail(Route route, Fault fault) {
    QMutexLocker lock(&mutex_);
    faults_[route] = std::move(fault);
}

void FakeCloud::clearFaults() {
    QMutexLocker lock(&mutex_);
    faults_.clear();
}

int FakeCloud::faultsServed() const {
    QMutexLocker lock(&mutex_);
    return faultsServed_;
}

void FakeCloud::setInfoExtra(const QJsonObject& extra) {
    QMutexLocker lock(&mutex_);
    infoExtra_ = extra;
}

void FakeCloud::setHooks(Hook before, Hook after) {
    QMutexLocker lock(&mutex_);
    before_ = std::move(before);
    after_ = std::move(after);
}

// The cached reply was built with the previous edit, so it is dropped even though no node changed.
void FakeCloud::editTree(TreeEdit edit) {
    QMutexLocker lock(&mutex_);
    treeEdit_ = std::move(edit);
    treeBody_.clear();
}

QStringList FakeCloud::log() const {
    QMutexLocker lock(&mutex_);
    return log_;
}

void FakeCloud::clearLog() {
    QMutexLocker lock(&mutex_);
    log_.clear();
}

QStringList FakeCloud::violations() const {
    QMutexLocker lock(&mutex_);
    return violations_;
}

// The caller holds the lock. Folders are stored without bytes and add nothing.
qint64 FakeCloud::usedLocked() const {
    qint64 used = 0;
    for (const auto& [path, node] : nodes_)
        used += node.bytes.size();
    return used;
}

FakeResponse FakeCloud::handle(Route route, const FakeRequest& request) {
    std::optional<Fault> fault;
    Hook before;
    Hook after;
    {
        QMutexLocker lock(&mutex_);
        // With skip 2 and count 1, the first two requests lower skip to 0 and are answered
        // normally, the third takes the fault and erases it, and the fourth is normal again. A
        // count of 0 still serves the fault once.
        if (auto it = faults_.find(route); it != faults_.end() && it->second.skip > 0) {
            --it->second.skip;
        } else if (it != faults_.end()) {
            fault = it->second;
            ++faultsServed_;
            if (--it->second.count <= 0)
                faults_.erase(it);
        }
        // Copied so that they can run without the lock; a hook that edits the cloud would
        // otherwise deadlock.
        before = before_;
        after = after_;
    }
    // Also outside the lock, so a gate that blocks does not stop the test from reading or editing
    // the cloud meanwhile.
    if (fault && fault->gate)
        fault->gate();

    FakeResponse response;
    const Parsed parsed = parse(route, request);
    // A canned answer bypasses apply(): no hook runs, the session is not checked, a broken rule is
    // not recorded and the map stays as it was. The log line is therefore added here. A fault with
    // a body but no status answers 200.
    if (fault && (fault->status > 0 || fault->body)) {
        response.status = fault->status > 0 ? fault->status : 200;
        response.body = fault->body.value_or(QByteArray());
        QMutexLocker lock(&mutex_);
        log_.append(parsed.line);
    } else {
        if (before)
            before(parsed.line);
        response = apply(route, request, parsed);
        if (after)
            after(parsed.line);
    }
    // Timing and truncation apply to canned and normal replies alike. In the normal case the
    // request has already taken effect, so an upload whose reply is cut or never sent is stored
    // all the same.
    if (fault) {
        response.truncateAfter = fault->truncateAfter;
        response.headerDelay = fault->delay;
        response.chunkSize = fault->chunkSize;
        response.chunkDelay = fault->chunkDelay;
        response.silent = fault->silent;
    }
    return response;
}

// Reads only the request and the constant route table, which is why it needs no lock. A broken
// rule does not stop it, because the log line is wanted for bad requests too.
FakeCloud::Parsed FakeCloud::parse(Route route, const FakeRequest& request) const {
    Parsed parsed;
    QString& problem = parsed.problem;
    const std::optional<std::map<QString, QString>> query = CloudForms::query(request.url);
    if (query)
        parsed.query = *query;
    else
        problem = QStringLiteral("malformed query ") + request.url.query(QUrl::FullyEncoded);
    const QByteArray contentType = request.header("Content-Type");
    if (const QJsonDocument body = QJsonDocument::fromJson(request.body);
        body.isObject() && body.object().value(QStringLiteral("path")).isString())
        parsed.jsonPath = body.object().value(QStringLiteral("path")).toString();

    // Keeps the first problem only, so a malformed query is not hidden by the key check that fails
    // because of it.
    const auto expect = [&](bool holds, const QString& what) {
        if (!holds && problem.isEmpty())
            problem = what;
    };
    std::set<QString> keys;
    for (const auto& [name, value] : parsed.query)
        keys.insert(name);
    const bool get = route == Route::Tree || route == Route::Download || route == Route::Info;
    const QByteArray method = get ? "GET" : route == Route::Upload ? "PUT" : "POST";
    expect(request.method == method, QStringLiteral("method ") + QString::fromUtf8(request.method));
    switch (route) {
    case Route::Tree:
    case Route::Info:
        // Even a bare "?" with nothing after it counts as a query.
        expect(!request.url.hasQuery(), QStringLiteral("a query"));
        expect(request.body.isEmpty() && contentType.isEmpty(), QStringLiteral("a body"));
        break;
    case Route::Download:
        expect(keys == std::set<QString>{QStringLiteral("path")}, QStringLiteral("download query"));
        expect(request.body.isEmpty() && contentType.isEmpty(), QStringLiteral("a body"));
        break;
    case Route::Upload:
        // Both keys must be there and no others. An upload to the top folder still sends "path",
        // with an empty value.
        expect(keys == std::set<QString>{QStringLiteral("path"), QStringLiteral("name")},
               QStringLiteral("upload query"));
        expect(contentType.isEmpty(),
               QStringLiteral("upload content type ") + QString::fromUtf8(contentType));
        break;
    case Route::Mkdir:
    case Route::Delete:
        expect(!request.url.hasQuery(), QStringLiteral("a query"));
        // The comparison is exact, so a type with a charset parameter is refused.
        expect(contentType == "application/json",
               QStringLiteral("content type ") + QString::fromUtf8(contentType));
        expect(parsed.jsonPath.has_value(), QStringLiteral("no path in ") + QString::fromUtf8(request.body));
        break;
    }

    // A missing key reads as empty, which lets the log line be built for a request that broke the
    // query rule.
    const auto value = [&](const QString& name) {
        return parsed.query.count(name) ? parsed.query.at(name) : QString();
    };
    // "/api/cloud/tree" becomes "tree", so a path with another prefix in the route table would
    // garble the log.
    parsed.line = QString::fromUtf8(request.method) + u' ' + routePaths.at(route).mid(11);
    if (route == Route::Download)
        parsed.line += u' ' + value(QStringLiteral("path"));
    if (route == Route::Upload)
        parsed.line += u' ' + (value(QStringLiteral("path")).isEmpty()
                                   ? value(QStringLiteral("name"))
                                   : value(QStringLiteral("path")) + u'/' + value(QStringLiteral("name")));
    if (parsed.jsonPath)
        parsed.line += u' ' + *parsed.jsonPath;
    return parsed;
}

// Holds the lock from the log entry to the reply, so each request takes effect as a whole. The
// rules come before the session: a malformed request without a cookie gets 400, not 401.
FakeResponse FakeCloud::apply(Route route, const FakeRequest& request, const Parsed& parsed) {
    const QString& line = parsed.line;
    const QString& problem = parsed.problem;
    const std::optional<QString>& jsonPath = parsed.jsonPath;
    const auto value = [&](const QString& name) {
        return parsed.query.count(name) ? parsed.query.at(name) : QString();
    };
    QMutexLocker lock(&mutex_);
    log_.append(line);
    if (!problem.isEmpty()) {
        violations_.append(line + QStringLiteral(": ") + problem);
        return FakeResponse::text("bad request", 400);
    }
    bool signedIn = false;
    // The header may carry several cookies, as in "a=1; b=2"; splitting leaves a blank before the
    // later ones, hence the trim. The name and value must match exactly.
    for (const QByteArray& pair : request.header("Cookie").split(';'))
        signedIn = signedIn || pair.trimmed() == "velmoravpn_session=" + session_;
    if (!signedIn)
        return FakeResponse::text("sign in", 401);

    // True only if the item is there and of the asked kind, so for a missing path both kinds give
    // false.
    const auto exists = [&](const QString& path, bool dir) {
        const auto it = nodes_.find(path);
        return it != nodes_.end() && it->second.dir == dir;
    };
    switch (route) {
    case Route::Tree: {
        // Empty can stand for "not built" because a built reply holds at least an empty item list.
        if (treeBody_.isEmpty()) {
            QJsonArray items;
            for (const auto& [path, node] : nodes_) {
                QJsonObject item{{QStringLiteral("path"), path},
                                 {QStringLiteral("dir"), node.dir},
                                 {QStringLiteral("size"), qint64(node.bytes.size())},
                                 {QStringLiteral("mtime"), node.mtime}};
                // The lock is held here, so an edit that calls back into the cloud would deadlock.
                if (treeEdit_)
                    treeEdit_(item);
                if (!item.isEmpty())
                    items.append(item);
            }
            treeBody_ =
                QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact);
        }
        FakeResponse tree = FakeResponse::text(treeBody_);
        tree.headers = {{"Content-Type", "application/json"}};
        return tree;
    }
    case Route::Info: {
        qint64 files = 0;
        for (const auto& [path, node] : nodes_)
            files += !node.dir;
        // The extra keys go in first, so the real figures replace any extra key of the same name.
        QJsonObject info = infoExtra_;
        info.insert(QStringLiteral("used"), usedLocked());
        // Stays -1 until a quota is set; a negative quota means no limit on uploads.
        info.insert(QStringLiteral("quota"), quota_);
        info.insert(QStringLiteral("files"), files);
        return FakeResponse::json(info);
    }
    case Route::Download: {
        const QString path = keyOf(value(QStringLiteral("path")));
        // A folder's path gets 404 as well.
        if (!exists(path, false))
            return FakeResponse::text("no such file", 404);
        FakeResponse file;
        file.body = nodes_.at(path).bytes;
        file.headers = {{"Content-Type", "application/octet-stream"}};
        return file;
    }
    case Route::Upload: {
        const QString folder = keyOf(value(QStringLiteral("path")));
        const QString name = keyOf(value(QStringLiteral("name")));
        const QString path = folder.isEmpty() ? name : folder + u'/' + name;
        // A slash in the name would put the file in a different folder from the one checked below.
        if (name.isEmpty() || name.contains(u'/'))
            return FakeResponse::text("bad name", 400);
        // Every level is checked: for the folder "a/b", first "a/b" and then "a". Levels that do
        // not exist are fine, since putLocked() creates them.
        for (QString up = folder; !up.isEmpty(); up = CloudForms::parentOf(up)) {
            if (exists(up, false))
                return FakeResponse::text("a file in the way", 409);
        }
        if (exists(path, true))
            return FakeResponse::text("a folder in the way", 409);
        // An overwritten file gives its bytes back first. With quota 100, 90 used and an old file
        // of 30, a new one of 40 just fits (90 - 30 + 40 = 100), while 41 is refused.
        const qint64 replaced = exists(path, false) ? nodes_.at(path).bytes.size() : 0;
        if (quota_ >= 0 && usedLocked() - replaced + request.body.size() > quota_)
            return FakeResponse::text("storage full", 403);
        putLocked(path, Node{false, request.body, now_});
        return FakeResponse::json({{QStringLiteral("ok"), true}});
    }
    case Route::Mkdir: {
        const QString path = keyOf(*jsonPath);
        const QString parent = CloudForms::parentOf(path);
        // Unlike an upload, mkdir does not create parents: the one above must already be a folder,
        // or the new one must lie at the top.
        if (path.isEmpty() || (!parent.isEmpty() && !exists(parent, true)))
            return FakeResponse::text("no parent", 409);
        if (exists(path, false))
            return FakeResponse::text("a file in the way", 409);
        // Making a folder that exists also answers ok; it keeps its time, and the cached tree
        // remains valid.
        if (nodes_.try_emplace(path, Node{true, {}, now_}).second)
            treeBody_.clear();
        return FakeResponse::json({{QStringLiteral("ok"), true}});
    }
    case Route::Delete: {
        const QString path = keyOf(*jsonPath);
        if (path.isEmpty() || !nodes_.count(path))
            return FakeResponse::text("no such item", 404);
        // A folder goes with everything below it, whether empty or not.
        std::erase_if(nodes_,
                      [&](const auto& n) { return n.first == path || n.first.startsWith(path + u'/'); });
        treeBody_.clear();
        return FakeResponse::json({{QStringLiteral("ok"), true}});
    }
    }
    return FakeResponse::text("no route", 404);
}
