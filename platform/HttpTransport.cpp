/*
 * Runs HTTP requests on one worker thread and hands back one result per task. A request is given
 * an id and moved whole to the worker, which sends it hop by hop: a finished reply is turned into
 * a failure, a further hop chosen by the redirect policy, or a final result. The task map and the
 * network managers have no lock because they are touched on that thread alone, while cancel tokens
 * carry a mutex since callers reach them from elsewhere. The coroutine and blocking forms are thin
 * layers over the same start call.
 */
#include "HttpTransport.h"

#include "HttpCookieJar.h"
#include "SecureTransport.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Ids begin at 1 because 0 means "no task" in the cancel token and in the awaiter.
std::atomic<quint64> nextTaskId{1};

// What a file download may hold in memory before the network waits for the file.
constexpr qint64 downloadReadBuffer = 1 << 20;

// Qt runs this many HTTP/1 requests to one server at a time and queues the rest.
constexpr int parallelPerServer = 6;

// An absent header and a header with an empty value both come back empty, so callers can't tell
// the two apart.
QByteArray firstHeader(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

// The request a redirect asks for, as browsers and the platform's URL sessions form it.
HttpRequest proposedRequest(const HttpRequest& current, int status, const QUrl& location) {
    HttpRequest next = current;
    next.url = current.url.resolved(location);
    // A 303 turns other methods into GET, but 301 and 302 do so for POST alone: a PUT answered
    // with 301 is sent again as PUT with its body, as is any request answered with 307 or 308.
    // HEAD stays HEAD, even after a 303.
    const bool becomesGet = status == 303 || ((status == 301 || status == 302) && current.method == "POST");
    if (becomesGet && current.method != "HEAD") {
        next.method = "GET";
        next.body.clear();
        // Both upload sources must go along with the body, since sendHop prefers them to `body`
        // and would otherwise send the upload with the GET.
        next.uploadFile.clear();
        next.uploadDevice = nullptr;
        next.removeHeader("Content-Type");
        next.removeHeader("Content-Length");
    }
    return next;
}

// Qt reports 4xx and 5xx replies as errors (400 and 418 as invalid operations, 407 as a proxy asking
// for credentials); here they are replies like any other.
bool isHttpStatusError(QNetworkReply::NetworkError e) {
    // The range tests rely on the numeric order of Qt's enum. ContentReSendError lies inside the
    // first range but reports an upload that could not be sent again, not a status, so it stays an
    // error.
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError &&
            e != QNetworkReply::ContentReSendError) ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError) ||
           e == QNetworkReply::ProtocolInvalidOperationError ||
           e == QNetworkReply::ProxyAuthenticationRequiredError;
}

// Called once onFinished has let status replies through, so what arrives here is a failure of the
// exchange itself. Qt reports a refused certificate and other handshake failures with the same
// code; the flag set by the sslErrors handler tells them apart.
NetError mapError(QNetworkReply::NetworkError e, bool certificateRefused) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return NetError::CannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return NetError::NetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return NetError::CannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return NetError::TimedOut;
    case QNetworkReply::OperationCanceledError:
        return NetError::Cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return certificateRefused ? NetError::ServerCertificateUntrusted : NetError::SecureConnectionFailed;
    case QNetworkReply::TooManyRedirectsError:
        return NetError::TooManyRedirects;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return NetError::BadURL;
    default:
        return NetError::Unknown;
    }
}

// The reply's headers as sent. Qt joins repeated Set-Cookie headers with line breaks, which no header
// value holds, so they split back exactly.
HttpHeaders receivedHeaders(const QNetworkReply* reply) {
    HttpHeaders headers;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) != 0) {
            headers.append({name, value});
            continue;
        }
        for (const QByteArray& line : value.split('\n'))
            headers.append({name, line});
    }
    return headers;
}

QList<QNetworkCookie> setCookies(const HttpHeaders& headers) {
    QList<QNetworkCookie> cookies;
    for (const auto& [name, value] : headers) {
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            cookies += QNetworkCookie::parseCookies(value);
    }
    return cookies;
}

// The desktop's proxy settings, asked afresh for every address.
class SystemProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

// Carries a completion to the caller's thread; the queued connection dies with the caller's object.
class CompletionSignal : public QObject {
    Q_OBJECT
signals:
    void finished(const HttpResult& result);
};

} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const {
    return firstHeader(headers, name);
}

// The new header goes to the end of the list, whatever place the old one had.
void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    removeHeader(name);
    headers.append({name, value});
}

void HttpRequest::removeHeader(const QByteArray& name) {
    headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray HttpResult::header(const QByteArray& name) const {
    return firstHeader(headers, name);
}

// Lives on the transport thread: the public methods are called through the event loop there, and
// replies and timers signal there too. A task enters through begin, passes through sendHop and
// onFinished once per hop, and leaves through complete, which frees it. Raw Task pointers in the
// handlers hold because the map owns the task by pointer and the reply is disconnected before the
// task goes.
class HttpTransport::Worker : public QObject {
public:
    struct Task {
        quint64 id = 0;
        // Stays as the caller gave it. The redirect policy, rate floor, cancel token and download
        // settings are read from here, so a policy's edits to the next request don't change them.
        HttpRequest original;
        // Replaced by whatever the policy returns, so address, proxy, cookie jar, idle time-out,
        // body limit and redirect limit can differ from hop to hop.
        HttpRequest current;
        int hops = 0;
        Completion done;                    // used when there is no context
        CompletionSignal* reply_ = nullptr; // used when there is one
        // Null before the first hop is sent, while a finished hop is being judged, and once the
        // task is ending.
        QNetworkReply* reply = nullptr;
        std::unique_ptr<QTimer> idle; // made on the transport thread
        std::unique_ptr<QTimer> pace; // likewise; from the first byte of a reply, across every hop
        qint64 paced = 0;             // reply bytes since then, redirects' included
        int paceWindows = 0;          // windows ended since then
        // Kept here because the network manager doesn't take ownership of the device it reads
        // from; remade for each hop that uploads.
        std::unique_ptr<QIODevice> upload;
        std::unique_ptr<QFile> download;
        QByteArray body;
        // Body bytes of the current hop, set back to 0 at a redirect, unlike `paced`. Both the
        // size limit and the Content-Length check use it.
        qint64 received = 0;
        bool onNetwork = false; // the hop's request has left Qt's queue
        bool cancelled = false;
        // An abort reaches onFinished as a plain cancelled operation. These flags, set before the
        // abort, are what tells it the real reason.
        bool timedOut = false;
        bool tooSlow = false;
        bool certificateRefused = false;
        bool writeFailed = false;
        bool tooLarge = false;
    };

    void begin(std::unique_ptr<Task> task) {
        Task* t = task.get();
        // Stored before the first check, since every failure below ends in complete, which takes
        // the task out of this map.
        tasks_[t->id] = std::move(task);
        t->current = t->original;
        t->idle = std::make_unique<QTimer>();
        t->idle->setSingleShot(true);
        // The timer belongs to the task, so it can't fire with a pointer to a task that is gone.
        QObject::connect(t->idle.get(), &QTimer::timeout, this, [this, t] { onIdle(t); });
        const QString scheme = t->original.url.scheme();
        if (!t->original.url.isValid() || t->original.url.host().isEmpty() ||
            (scheme != u"http" && scheme != u"https"))
            return fail(t, NetError::BadURL, QStringLiteral("not an http or https URL"));
        if (t->original.downloadToFile && !openDownload(t))
            return fail(t, NetError::CannotWriteToFile, QStringLiteral("cannot create the download file"));
        // Set by start when the token had been cancelled already. The download file may exist by
        // now; fail removes it.
        if (t->cancelled)
            return fail(t, NetError::Cancelled, {});
        sendHop(t);
    }

    // An unknown id is one that has ended, and is ignored. abort() emits finished, which runs
    // onFinished and frees the task, so `t` must not be used after it.
    void cancel(quint64 id) {
        const auto it = tasks_.find(id);
        if (it == tasks_.end())
            return;
        Task* t = it->second.get();
        t->cancelled = true;
        if (t->reply)
            t->reply->abort(); // ends in onFinished
        else
            fail(t, NetError::Cancelled, {});
    }

    void shutdown() {
        // The ids are copied first because cancel removes entries from the map, which would upset
        // a loop running over it. A task that ended meanwhile is simply not found.
        std::vector<quint64> ids;
        for (const auto& entry : tasks_)
            ids.push_back(entry.first);
        for (quint64 id : ids)
            cancel(id);
    }

private:
    // Ends the task's reply and sets `why`, so the end reads as that time-out.
    static void abortFor(Task* t, bool Task::*why) {
        // The flag must be set before abort(), which can run onFinished before it returns.
        t->*why = true;
        if (t->reply)
            t->reply->abort();
    }

    // A sign of life of the hop's request on the network.
    static void touch(Task* t) {
        t->onNetwork = true;
        // Restarts with the interval sendHop gave the timer for this hop.
        t->idle->start();
    }

    // Waiting in Qt's queue is no silence of the network: the allowance starts when the request does.
    void onIdle(Task* t) {
        // While the request is still queued, the timer is given another full interval. A request
        // that hasn't left the queue although a place is free does time out.
        if (!t->onNetwork && waitsInQueue(t))
            return t->idle->start();
        abortFor(t, &Task::timedOut);
    }

    // Whether the requests running to the same server fill every place Qt gives one server.
    bool waitsInQueue(const Task* t) const {
        if (!t->reply)
            return false;
        int ahead = 0;
        for (const auto& [id, other] : tasks_) {
            // Only requests that have left the queue take a place, and Qt counts places per
            // manager, so tasks on another proxy route don't matter. With five such requests the
            // answer is no and the idle time-out applies; with six it is yes.
            if (other.get() != t && other->reply && other->onNetwork &&
                other->reply->manager() == t->reply->manager() &&
                sameOrigin(other->current.url, t->current.url))
                ++ahead;
        }
        return ahead >= parallelPerServer;
    }

    // The rate is measured from the first byte of a body and never restarts at a redirect, so
    // a chain of slow hops cannot pass where one slow reply would not.
    void startPace(Task* t) {
        const HttpRateFloor& floor = t->original.rateFloor;
        // The timer is made once per task; later chunks and later hops find it and leave it
        // running.
        if (!floor.isSet() || t->pace)
            return;
        t->pace = std::make_unique<QTimer>();
        QObject::connect(t->pace.get(), &QTimer::timeout, this, [t, bytes = floor.bytes] {
            ++t->paceWindows;
            // The test is on the running total, so a fast start makes up for a slow stretch later.
            // With a floor of 1000 bytes per window, the end of the third window needs 3000 bytes:
            // 2999 ends the task, even if the last window alone brought 1500.
            if (t->paced < bytes * t->paceWindows)
                abortFor(t, &Task::tooSlow);
        });
        t->pace->start(floor.window);
    }

    // Keeps one manager per route, made at first use, so connections are reused among requests
    // taking the same route and not shared between routes. A proxy on host "p", port 1080, has the
    // key "p:1080"; the colon keeps it apart from "system" and from the empty key of direct
    // requests.
    QNetworkAccessManager* manager(const HttpRequest& r) {
        const QString key = r.proxy         ? r.proxy->host + u':' + QString::number(r.proxy->port)
                            : r.systemProxy ? QStringLiteral("system")
                                            : QString();
        auto& slot = managers_[key];
        if (!slot) {
            slot = std::make_unique<QNetworkAccessManager>();
            if (r.proxy) {
                QNetworkProxy socks(QNetworkProxy::Socks5Proxy, r.proxy->host, r.proxy->port);
                // With the lookup capability Qt passes host names to the proxy; without it, it
                // would resolve them on this machine.
                socks.setCapabilities(QNetworkProxy::TunnelingCapability |
                                      QNetworkProxy::HostNameLookupCapability);
                slot->setProxy(socks);
            } else if (r.systemProxy) {
                slot->setProxyFactory(new SystemProxies); // the manager owns it
            } else {
                slot->setProxy(QNetworkProxy::NoProxy);
            }
            // The manager serves requests with different jars, so it holds no cookies itself;
            // sendHop and onFinished move them to and from the request's own jar.
            slot->setCookieJar(nullptr);
            // dropReply deletes the replies.
            slot->setAutoDeleteReplies(false);
        }
        return slot.get();
    }

    static bool openDownload(Task* t) {
        const QString folder =
            t->original.downloadFolder.isEmpty() ? QDir::tempPath() : t->original.downloadFolder;
        constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // A named file is opened with NewOnly, which fails if the name is taken, so an existing
        // file is not overwritten. The folder is not created here and must exist.
        if (!t->original.downloadName.isEmpty()) {
            t->download = std::make_unique<QFile>(folder + u'/' + t->original.downloadName);
            if (t->download->open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
                return true;
            t->download.reset(); // someone else's file: never removed by the failure
            return false;
        }
        auto temporary = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.download-XXXXXX"));
        // The file has to outlive this object, as a successful task hands its name to the caller.
        // fail removes it explicitly instead.
        temporary->setAutoRemove(false);
        const bool opened = temporary->open() && temporary->setPermissions(ownerOnly);
        // Handed over even when a step failed: a file that was made but couldn't get its
        // permissions is then removed by fail.
        t->download = std::move(temporary);
        return opened;
    }

    // Sends `current` as one request. It is entered with no reply in place, from begin or after
    // onFinished has dropped the last one, and either leaves a running reply behind or ends the
    // task.
    void sendHop(Task* t) {
        const HttpRequest& r = t->current;
        QNetworkRequest request(r.url);
        // Left to itself Qt may follow a redirect unseen; with the manual policy each hop comes
        // back to onFinished, where cookies are stored and the request's policy is asked.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        for (const auto& [name, value] : r.headers)
            request.setRawHeader(name, value);
        if (r.cookieJar) {
            // The jar is asked again for each hop's address and its cookies are not written into
            // the request, so they don't travel on to the next host by themselves. The caller's
            // own Cookie header comes first: "a=1" with "b=2" from the jar is sent as "a=1; b=2".
            const QByteArray jarCookies = HttpCookieJar::headerValue(r.cookieJar->cookiesFor(r.url));
            const QByteArray own = r.header("Cookie");
            if (!jarCookies.isEmpty())
                request.setRawHeader("Cookie", own.isEmpty() ? jarCookies : own + "; " + jarCookies);
        }

        QNetworkAccessManager* nam = manager(r);
        t->upload.reset();
        // The file wins over the device, and either wins over `body`. Opening a new device for
        // each hop makes a body repeated after a 307 start from its beginning.
        if (!r.uploadFile.isEmpty() || r.uploadDevice) {
            if (r.uploadFile.isEmpty())
                t->upload = r.uploadDevice();
            else
                t->upload = std::make_unique<QFile>(r.uploadFile);
            if (!t->upload || !t->upload->open(QIODevice::ReadOnly))
                return fail(t, NetError::CannotOpenFile, t->upload ? t->upload->errorString() : QString());
            t->reply = nam->sendCustomRequest(request, r.method, t->upload.get());
        } else if (r.method == "GET" && r.body.isEmpty()) {
            t->reply = nam->get(request);
        } else {
            t->reply = nam->sendCustomRequest(request, r.method, r.body);
        }

        QNetworkReply* reply = t->reply;
        // The network is read no faster than the file is written, so a fast peer cannot fill memory.
        // Not through a SOCKS proxy: Qt's SOCKS client keeps reading the stream into a buffer of its own
        // while the reply's buffer is full, and drops what that buffer holds when the peer closes
        // meanwhile, so a reader that paused would lose the end of the body.
        if (t->download && !r.proxy)
            reply->setReadBufferSize(downloadReadBuffer);
        // A connection being made for the request, or the request written to one, is the request leaving
        // Qt's queue. The rate floor counts from the first byte of a body: a server may send its headers
        // and then think, silent, for as long as the idle time-out allows.
        const auto alive = [t] { touch(t); };
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, this, alive);
        QObject::connect(reply, &QNetworkReply::requestSent, this, alive);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, t] {
            touch(t);
            refuseAnnouncedOversize(t);
        });
        QObject::connect(reply, &QNetworkReply::uploadProgress, this, alive);
        QObject::connect(reply, &QNetworkReply::downloadProgress, this, alive);
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this, t] {
            touch(t);
            readAvailable(t);
        });
        // The errors are noted, not ignored, so Qt still fails the handshake; the flag merely
        // chooses the error code.
        QObject::connect(reply, &QNetworkReply::sslErrors, this,
                         [t](const QList<QSslError>&) { t->certificateRefused = true; });
        QObject::connect(reply, &QNetworkReply::finished, this, [this, t] { onFinished(t); });
        // The previous hop left this true, and the new request may have to queue again.
        t->onNetwork = false;
        // Zero or a negative time-out becomes 1 ms. This also sets the interval for the later
        // restarts.
        t->idle->start(int(std::max<qint64>(1, r.idleTimeout.count())));
    }

    // The limit itself is allowed: with 10, a body of 10 bytes passes and one of 11 doesn't. Zero
    // or less means no limit.
    static bool overLimit(const Task* t, qint64 bytes) {
        return t->current.maxBodyBytes > 0 && bytes > t->current.maxBodyBytes;
    }

    // A body announced longer than the limit is refused before any of it is read.
    void refuseAnnouncedOversize(Task* t) {
        // Without a readable Content-Length `ok` stays false, and the check while reading applies
        // instead.
        bool ok = false;
        const qint64 announced = t->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && overLimit(t, announced)) {
            t->tooLarge = true;
            t->reply->abort();
        }
    }

    // Takes what the reply holds, at each readyRead and once more from onFinished, and puts it in
    // memory or in the file.
    void readAvailable(Task* t) {
        if (!t->reply->isOpen())
            return; // aborted
        const QByteArray chunk = t->reply->readAll();
        // Tested before the chunk is kept: with a limit of 100, 90 bytes received and a chunk of
        // 20, the total of 110 drops the whole chunk. The return matters, as the abort may already
        // have ended the task.
        if (overLimit(t, t->received + chunk.size())) {
            t->tooLarge = true;
            t->reply->abort();
            return;
        }
        t->received += chunk.size();
        if (!chunk.isEmpty())
            startPace(t);
        t->paced += chunk.size();
        if (!t->download) {
            // A short write counts as a failure, since the file would miss bytes. After one, no
            // more chunks are written.
            t->body += chunk;
        } else if (!t->writeFailed && t->download->write(chunk) != chunk.size()) {
            t->writeFailed = true;
            t->reply->abort();
        }
    }

    // Cuts the link before anything else happens to the task, so late signals of this reply can't
    // reach it. Deletion is deferred because this often runs inside one of the reply's own
    // signals. A second call, as from fail after onFinished, finds nothing to drop.
    void dropReply(Task* t) {
        t->idle->stop();
        if (t->reply) {
            t->reply->disconnect(this);
            t->reply->deleteLater();
            t->reply = nullptr;
        }
    }

    // Judges a finished hop. What is needed from the reply is copied before dropReply; then
    // cookies are stored, failures are sorted out, a redirect is offered to the policy, and what
    // remains is the result.
    void onFinished(Task* t) {
        readAvailable(t);
        QNetworkReply* reply = t->reply;
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        const QNetworkReply::NetworkError e = reply->error();
        const QString detail = reply->errorString();
        HttpHeaders headers = receivedHeaders(reply);
        dropReply(t);
        // A browser keeps what any reply sets, a redirect's or an error's too.
        if (status > 0 && t->current.cookieJar)
            t->current.cookieJar->setCookiesFrom(setCookies(headers), t->current.url);

        // The task's own reasons come before Qt's error, which after an abort would say no more
        // than "cancelled". If several are set, the first one tested here wins, so a cancel hides
        // a time-out.
        if (t->cancelled)
            return fail(t, NetError::Cancelled, {});
        if (t->timedOut)
            return fail(t, NetError::TimedOut, QStringLiteral("idle time-out"));
        if (t->tooSlow)
            return fail(t, NetError::TooSlow,
                        QStringLiteral("below %1 bytes per %2 ms")
                            .arg(t->original.rateFloor.bytes)
                            .arg(t->original.rateFloor.window.count()));
        if (t->writeFailed)
            return fail(t, NetError::CannotWriteToFile, t->download->errorString());
        if (t->tooLarge)
            return fail(t, NetError::BadServerResponse,
                        QStringLiteral("body longer than %1 bytes").arg(t->current.maxBodyBytes), status);
        // A 404 comes with an error and a status, and goes on as an ordinary reply. A 200 whose
        // connection breaks has a status too, but its error isn't a status error, so it fails.
        if (e != QNetworkReply::NoError && !(status > 0 && isHttpStatusError(e)))
            return fail(t, mapError(e, t->certificateRefused), detail);
        if (isTruncated(t, status, headers))
            return fail(t, NetError::NetworkConnectionLost, QStringLiteral("body shorter than its length"));

        const QByteArray location = firstHeader(headers, "Location");
        if (isRedirectStatus(status) && !location.isEmpty()) {
            // Counted before the policy is asked: with a limit of 16 the sixteenth redirect may be
            // followed and the seventeenth fails. A redirect status without a Location isn't
            // counted and ends as a normal result.
            if (++t->hops > t->current.maxRedirects)
                return fail(t, NetError::TooManyRedirects, {});
            if (t->original.redirectPolicy) {
                const HttpRedirect redirect{t->id, status, t->current.url, t->hops, headers};
                const QUrl target = QUrl::fromEncoded(location);
                std::optional<HttpRequest> next = t->original.redirectPolicy(
                    t->original, redirect, proposedRequest(t->current, status, target));
                if (next) {
                    t->current = std::move(*next);
                    // The redirect's own body must not end up in front of the next one. For a file
                    // that takes both steps: after resize alone the write position could still
                    // stand past the new end.
                    t->body.clear();
                    t->received = 0;
                    if (t->download && !(t->download->resize(0) && t->download->seek(0)))
                        return fail(t, NetError::CannotWriteToFile, t->download->errorString());
                    return sendHop(t);
                }
            }
        }

        HttpResult result;
        result.status = status;
        result.url = t->current.url;
        result.headers = std::move(headers);
        result.body = std::move(t->body);
        if (t->download) {
            // Flushed separately because close() returns no result, and a full disk may show only
            // when the buffered bytes are written.
            if (!t->download->flush())
                return fail(t, NetError::CannotWriteToFile, t->download->errorString());
            t->download->close();
            result.file = t->download->fileName();
            // Released without removal: from here the file is the caller's.
            t->download.reset();
        }
        complete(t, std::move(result));
    }

    // Qt reports most short bodies itself; a close right at a chunk boundary may pass, so count.
    static bool isTruncated(const Task* t, int status, const HttpHeaders& headers) {
        // Replies that have no body by definition are skipped, as are encoded ones, where Qt may
        // have decoded the bytes and the count would not match. A length of 10 with 7 bytes
        // received is truncated; a length that can't be parsed is not held against the reply.
        const QByteArray length = firstHeader(headers, "Content-Length");
        if (length.isEmpty() || !firstHeader(headers, "Content-Encoding").isEmpty() ||
            t->current.method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200))
            return false;
        bool ok = false;
        const qint64 expected = length.trimmed().toLongLong(&ok);
        return ok && expected != t->received;
    }

    // Ends a task without a usable reply and removes the partial download. The status stays 0
    // unless the caller passes one, as the size limit does.
    void fail(Task* t, NetError error, const QString& detail, int status = 0) {
        dropReply(t);
        if (t->download) {
            t->download->remove();
            t->download.reset();
        }
        HttpResult result;
        result.error = error;
        result.errorDetail = detail;
        result.status = status;
        result.url = t->current.url;
        complete(t, std::move(result));
    }

    void complete(Task* t, HttpResult result) {
        result.taskId = t->id;
        if (t->original.cancelToken)
            t->original.cancelToken->detach(t->id);
        // Taken out of the map before the completion runs, so a completion that starts or cancels
        // tasks meets a consistent map and no longer finds this one. The node keeps the task alive
        // until this method returns.
        const auto node = tasks_.extract(t->id);
        Task& task = *node.mapped();
        if (task.reply_) {
            // The queued connection copies the result and posts it to the context's thread, so
            // neither the local result nor the sender needs to live until it is delivered.
            emit task.reply_->finished(result);
            task.reply_->deleteLater();
        } else if (task.done) {
            task.done(result);
        }
    }

    std::map<quint64, std::unique_ptr<Task>> tasks_;
    std::map<QString, std::unique_ptr<QNetworkAccessManager>> managers_;

    friend class HttpTransport;
};

HttpTransport::HttpTransport()
    : worker_(new Worker) {
    // Queued signals can carry only types known to the meta-object system.
    qRegisterMetaType<HttpResult>();
    thread_.setObjectName(QStringLiteral("HttpTransport"));
    // From here on, calls invoked on the worker run on the transport thread.
    worker_->moveToThread(&thread_);
    thread_.start();
}

// Must run on a thread other than the transport's, which would otherwise wait for itself. Tasks
// handed over earlier begin first and are then cancelled with the rest. The worker is deleted on
// its own thread because its timers and network managers belong there.
HttpTransport::~HttpTransport() {
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            worker_->shutdown();
            delete worker_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

quint64 HttpTransport::start(HttpRequest request, QObject* context, Completion done) {
    auto task = std::make_unique<Worker::Task>();
    task->id = nextTaskId.fetch_add(1);
    task->original = std::move(request);
    if (context) {
        // Connected and then moved here, while this thread still owns it; afterwards the worker
        // emits from it and deletes it on the transport thread.
        task->reply_ = new CompletionSignal;
        QObject::connect(task->reply_, &CompletionSignal::finished, context, std::move(done),
                         Qt::QueuedConnection);
        task->reply_->moveToThread(&thread_);
    } else {
        task->done = std::move(done);
    }
    // Read before the hand-over, after which the task may already have ended and been freed.
    const quint64 id = task->id;
    // Attached before the hand-over, so that the detach at the end of the task can't come first
    // and leave the token pointing to a finished task. A refused attach still lets the task run
    // its course: begin fails it and the completion is called.
    if (task->original.cancelToken && !task->original.cancelToken->attach(this, id))
        task->cancelled = true;
    // The task's timer must be made on the transport thread, so the task is handed over whole.
    QMetaObject::invokeMethod(worker_, [worker = worker_, t = task.release()]() mutable {
        worker->begin(std::unique_ptr<Worker::Task>(t));
    });
    return id;
}

// From another thread this is queued behind the hand-over made by start, so an id that start has
// returned is known by the time it is looked up.
void HttpTransport::cancel(quint64 taskId) {
    QMetaObject::invokeMethod(worker_, [worker = worker_, taskId] { worker->cancel(taskId); });
}

void HttpCancelToken::cancel() {
    std::lock_guard lock(mutex_);
    // Stays set for good; attach then refuses later tasks that carry this token.
    cancelled_ = true;
    if (transport_)
        transport_->cancel(taskId_);
}

bool HttpCancelToken::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// A later task replaces the earlier one, so the token follows the task started last.
bool HttpCancelToken::attach(HttpTransport* transport, quint64 taskId) {
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return false;
    transport_ = transport;
    taskId_ = taskId;
    return true;
}

void HttpCancelToken::detach(quint64 taskId) {
    std::lock_guard lock(mutex_);
    // An older task may end after a newer one was attached: with task 6 in place, detach(5) must
    // leave it there.
    if (taskId_ == taskId) {
        transport_ = nullptr;
        taskId_ = 0;
    }
}

namespace {

// Starts the request when the coroutine suspends, and resumes it from the completion. It may be
// moved only before that, because the completion keeps its address.
struct SendAwaiter {
    HttpTransport* transport;
    HttpRequest request;
    // Lives on the awaiting thread, so the completion arrives there. When the awaiter is destroyed
    // this goes too, and a completion still on its way is dropped instead of reaching freed
    // memory.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    HttpResult result;
    quint64 id = 0;
    bool done = false;

    SendAwaiter(HttpTransport* t, HttpRequest r)
        : transport(t)
        , request(std::move(r)) {}
    SendAwaiter(SendAwaiter&&) = default;
    ~SendAwaiter() {
        // True when the coroutine is destroyed while waiting. The transport must outlive the
        // awaiter for this call.
        if (id != 0 && !done)
            transport->cancel(id);
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        // The completion is queued to this thread, so it can't run before `id` is assigned.
        id = transport->start(std::move(request), context.get(), [this, handle](const HttpResult& r) {
            result = r;
            done = true;
            // Comes last, since the resumed coroutine may destroy this awaiter.
            handle.resume();
        });
    }
    HttpResult await_resume() { return std::move(result); }
};

} // namespace

QCoro::Task<HttpResult> HttpTransport::send(HttpRequest request) {
    co_return co_await SendAwaiter(this, std::move(request));
}

HttpResult HttpTransport::sendAndWait(HttpRequest request, std::chrono::milliseconds limit) {
    return wait(std::move(request), limit);
}

HttpResult HttpTransport::sendAndWait(HttpRequest request) {
    return wait(std::move(request), std::nullopt);
}

HttpResult HttpTransport::wait(HttpRequest request, std::optional<std::chrono::milliseconds> limit) {
    // The completion runs on the transport thread, so blocking that thread here would wait for
    // ever.
    Q_ASSERT(QThread::currentThread() != &thread_);
    struct Waiter {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<HttpResult> result;
    };
    // Shared with the completion, which may still be leaving notify_all when this call has
    // returned.
    auto waiter = std::make_shared<Waiter>();
    const quint64 id = start(std::move(request), nullptr, [waiter](const HttpResult& r) {
        std::lock_guard lock(waiter->mutex);
        waiter->result = r;
        waiter->ready.notify_all();
    });
    std::unique_lock lock(waiter->mutex);
    const auto arrived = [&] { return waiter->result.has_value(); };
    if (!limit) {
        waiter->ready.wait(lock, arrived);
        return *waiter->result;
    }
    if (waiter->ready.wait_for(lock, *limit, arrived))
        return *waiter->result;
    // The completion needs the mutex to store its result, so it isn't held while the cancel is
    // handed over.
    lock.unlock();
    cancel(id);
    lock.lock();
    // Waits for the task's real end, which may not be the cancel: a reply that finished just
    // before is returned as it is, and only Cancelled is renamed to TimedOut.
    waiter->ready.wait(lock, arrived);
    HttpResult result = *waiter->result;
    if (result.error == NetError::Cancelled)
        result.error = NetError::TimedOut;
    return result;
}

RedirectPolicy HttpTransport::followSecure() {
    return
        [](const HttpRequest&, const HttpRedirect& redirect, HttpRequest next) -> std::optional<HttpRequest> {
            const QUrl& to = next.url;
            // Declining gives the caller the redirect reply itself, not an error.
            if (!isSecureTransport(to) || to.host().isEmpty())
                return std::nullopt;
            // Compared with the hop that redirected, not with the first address. The next request
            // is built from the current one, so headers dropped on the way from A to B are still
            // missing if B redirects back to A. Cookies from the jar are not affected; sendHop
            // adds them by address.
            if (!sameOrigin(redirect.from, to)) {
                next.removeHeader("Cookie");
                next.removeHeader("Authorization");
            }
            return next;
        };
}

#include "HttpTransport.moc"
