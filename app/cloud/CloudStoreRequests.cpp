// The store's state, its requests and how it reports their failures.
#include "ApiTunnel.h"
#include "Clock.h"
#include "CookieStore.h"
#include "NativeCloudStore.h"
#include "NetErrorText.h"
#include "OnWorker.h"
#include "QueryValue.h"
#include "ReplyLimits.h"
#include "Service.h"
#include "SessionCookie.h"
#include "Translation.h"

#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// json() puts this prefix before its route and allowed() takes it off again, so the two lists
// below hold bare names.
const QString apiPrefix = u"/api/cloud/"_s;

// Characters of a route past which reading its address could be felt on the main thread.
constexpr qsizetype longRoute = 64 * 1024;

// allowed() compares a name as a whole, so "album" and "albums" need an entry each. A route
// missing from the list of its method makes request() throw before anything is sent.
const QStringList getRoutes = {u"info"_s,  u"list"_s,     u"albums"_s, u"album"_s, u"shares"_s,
                               u"trash"_s, u"download"_s, u"thumb"_s,  u"pdf"_s};
const QStringList postRoutes = {u"mkdir"_s,         u"delete"_s,      u"share"_s, u"share/revoke"_s,
                                u"trash/restore"_s, u"trash/purge"_s, u"pay"_s};

} // namespace

QString CloudStoreServices::standardPreviewRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/previews"_s;
}

// The account's generation is read once, here, into a const member. When the account moves on to
// another generation, current() turns false for good and request() refuses.
NativeCloudStore::NativeCloudStore(PortalAccount& account, CloudStoreServices services, QObject* parent)
    : CloudFeature(parent)
    , account_(account)
    , services_(std::move(services))
    , generation_(account.nativeAccountGeneration()) {
    sweepPreviewRoot();
}

NativeCloudStore::~NativeCloudStore() {
    for (const std::shared_ptr<HttpCancelToken>& token : running_)
        token->cancel();
    removeTemporary();
}

QString NativeCloudStore::query(const QString& text) {
    return queryValue(text);
}

bool NativeCloudStore::allowed(const QString& route, const QString& method) {
    // For "/api/cloud/list?x=1" the path is "/api/cloud/list" and the name "list": GET finds it in
    // getRoutes, while POST is refused because postRoutes lacks it. A method other than GET, POST
    // and PUT, or one in lower case, ends in false.
    const QString path = route.section(u'?', 0, 0, QString::SectionSkipEmpty);
    if (!path.startsWith(apiPrefix))
        return false;
    const QString name = path.mid(apiPrefix.size());
    if (method == u"GET"_s)
        return getRoutes.contains(name);
    if (method == u"POST"_s)
        return postRoutes.contains(name);
    if (method == u"PUT"_s)
        return name == u"upload"_s;
    return false;
}

QStringList NativeCloudStore::shareHosts() {
    const QString portal = Service::portalHost();
    // section() from piece 1 on drops the first label of the portal's host: "a.b.c" gives "b.c".
    return {portal, portal.section(u'.', 1), Service::origins().oldPortalHost};
}

// Being signed in is not enough: after a sign-out and a new sign-in the account is authenticated
// again, but with another generation.
bool NativeCloudStore::current() const {
    return account_.isAuthenticated() && account_.nativeAccountGeneration() == generation_;
}

// request() and json() ask for a guard without the revision, which ties them to the store and the
// account but not to the latest load.
AccountGuard NativeCloudStore::guard(bool withRevision) {
    return AccountGuard(this, account_, withRevision ? &revision_ : nullptr);
}

bool NativeCloudStore::holds(const NativeCloudStore* store, const AccountGuard& guard) {
    return guard.signedIn() && store->generation_ == guard.generation();
}

// Builds a request in steps: route, address, session cookie, headers, body. Whatever stops it
// throws the same "sign in" error. The account may change during either wait, so the guard is
// asked again after each one before members are used.
QCoro::Task<HttpRequest> NativeCloudStore::request(QString route, QByteArray method,
                                                   std::optional<QJsonObject> body) {
    const CloudError refused(L(u"Войдите в аккаунт."_s));
    if (!current() || !allowed(route, QString::fromLatin1(method)))
        throw refused;
    const AccountGuard alive = guard();
    // A name of megabytes in the query makes an address whose reading would hold the window: it is read on
    // a worker.
    const QString origin = Service::portalOrigin();
    // The references stay valid while a worker reads them: `origin` and `route` live in this
    // coroutine's frame, which lasts across the await. StrictMode makes a malformed address
    // invalid instead of repairing it.
    auto read = [&origin, &route] { return QUrl::fromEncoded((origin + route).toUtf8(), QUrl::StrictMode); };
    QUrl url;
    if (route.size() > longRoute) // one statement per await: see send()
        url = co_await onWorker(read);
    else
        url = read();
    // The host is checked before the cookies are even read, so the session cookie below is
    // attached only to an address that passed isPortalUrl().
    if (!alive.ok() || !url.isValid() || !Service::isPortalUrl(url))
        throw refused;

    const QList<QNetworkCookie> cookies = co_await services_.cookies.allCookies();
    if (!alive.ok() || !current())
        throw refused;
    const std::optional<QNetworkCookie> session =
        sessionCandidate(cookies, SessionPick::FirstValid, services_.clock.now());
    if (!session)
        throw refused;

    HttpRequest request;
    request.url = url;
    request.method = method;
    // An upload may stay idle for 1800 s, which is 30 minutes; every other method gets 60 s.
    request.idleTimeout = method == "PUT" ? std::chrono::milliseconds(1800s) : std::chrono::milliseconds(60s);
    request.setHeader("Cookie", sessionCookieName.toUtf8() + '=' + session->value());
    request.setHeader("User-Agent", "VelmoraHub-macOS");
    if (method != "GET") {
        request.setHeader("Origin", Service::portalOrigin().toUtf8());
        request.setHeader("X-Requested-With", "VelmoraVPN-MiniApp");
    }
    // What counts is whether a body was given, not whether it has members: an empty object is sent
    // as "{}".
    if (body) {
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        request.setHeader("Content-Type", "application/json");
    }
    co_return request;
}

// The order decides what the user reads. A changed account comes first, so a late reply is not
// reported as a network fault. Of the statuses, 204 passes, 401 asks for a new sign-in, and the
// rest, such as 302 or 500, get the general text.
void NativeCloudStore::check(const HttpResult& reply) const {
    if (!current())
        throw CloudError(L(u"Аккаунт изменился."_s));
    if (!reply.ok())
        throw CloudError(netErrorText(reply.error));
    if (reply.status >= 200 && reply.status < 300)
        return;
    if (reply.status == 401)
        throw CloudError(L(u"Войдите в аккаунт ещё раз."_s));
    throw CloudError(L(u"Облако не выполнило запрос. Попробуйте позже."_s));
}

// Lists a request's token while it runs, so that the destructor can cancel it; the store may be gone
// when the request ends.
class NativeCloudStore::Running {
public:
    Running(NativeCloudStore* store, HttpRequest& request)
        : store_(store)
        , token_(std::make_shared<HttpCancelToken>()) {
        // The request, this object and the store's set share one token, so cancelling it through
        // the set reaches the request that is running.
        request.cancelToken = token_;
        store->running_.insert(token_);
    }
    ~Running() {
        if (store_)
            store_->running_.erase(token_);
    }
    // A copy would erase the token from the set when it ended, while the request was still
    // running.
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    QPointer<NativeCloudStore> store_;
    std::shared_ptr<HttpCancelToken> token_;
};

QCoro::Task<HttpResult> NativeCloudStore::send(HttpRequest request, Send how) {
    // This must come before the request is moved into the tunnel, because it writes the token into
    // it. As a local of the coroutine it keeps the token listed until the send ends, by a result
    // or by an exception.
    const Running running(this, request);
    ApiTunnel& tunnel = services_.tunnel;
    HttpResult result;
    // One statement per operation: g++ 12 mishandles temporaries of a conditional co_await.
    switch (how) {
    case Send::Data:
        result = co_await tunnel.data(std::move(request), QString(), true);
        break;
    // Data and DataOnce differ in the last argument alone; json() chooses DataOnce for a POST.
    case Send::DataOnce:
        result = co_await tunnel.data(std::move(request), QString(), false);
        break;
    case Send::Download:
        result = co_await tunnel.download(std::move(request));
        break;
    case Send::Upload:
        result = co_await tunnel.upload(std::move(request));
        break;
    }
    co_return result;
}

// One JSON call from route to object: request() builds it, send() carries it, check() judges the
// status, and the rest reads the body. Every failure leaves as a CloudError, so a returned object
// needs no further check for "ok": false.
QCoro::Task<QJsonObject> NativeCloudStore::json(QString route, std::optional<QJsonObject> body) {
    // Read before `body` is moved away below. An empty object still means POST; only a missing
    // body means GET.
    const QByteArray method = body ? "POST" : "GET";
    const AccountGuard alive = guard();
    HttpRequest built = co_await request(apiPrefix + route, method, std::move(body));
    built.maxBodyBytes = ReplyLimits::json;
    built.rateFloor = services_.replyFloor;
    // A POST may have reached the server: it is never sent twice.
    const Send how = method == "GET" ? Send::Data : Send::DataOnce;
    const HttpResult reply = co_await send(std::move(built), how);
    // The store may have been destroyed during the await, and check() reads its members, so the
    // guard is asked first.
    if (!alive.alive())
        throw CloudError(L(u"Аккаунт изменился."_s));
    check(reply);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    // The parser's words are English and say nothing to the user; they go to the log.
    if (error.error != QJsonParseError::NoError)
        qInfo("cloud reply is not JSON: %s at byte %d", qPrintable(error.errorString()), error.offset);
    // Valid JSON is not enough: a reply of "[]" parses but is refused, since callers get an
    // object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw CloudError(L(u"Не удалось прочитать ответ облака."_s));
    const QJsonObject object = document.object();
    // Only a boolean false is a failure. A reply without "ok", or with "ok": 0, is returned as it
    // is. A false without a text in "message" gets the general words.
    if (const QJsonValue ok = object.value(u"ok"_s); ok.isBool() && !ok.toBool()) {
        const QJsonValue message = object.value(u"message"_s);
        throw CloudError(message.isString() ? message.toString() : L(u"Не удалось выполнить действие."_s));
    }
    co_return object;
}

void NativeCloudStore::report(NativeCloudStore* store, const AccountGuard& guard, const CloudError& failure) {
    // The store is touched only once the guard has seen it alive.
    if (holds(store, guard))
        store->note.set(failure.text);
}
