#pragma once

#include "NetError.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <qcoro/qcorotask.h>

class HttpCookieJar;
class QObject;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// A SOCKS5 proxy that resolves host names itself, so no name leaves the machine outside the proxy.
struct HttpProxy {
    QString host;
    quint16 port = 0;
};

struct HttpRequest;
class HttpTransport;

// Lets a caller cancel whichever task carries its request now, however many tasks (direct, then through
// a tunnel) the request passes through. Thread-safe.
class HttpCancelToken {
public:
    // The running task ends with Cancelled; a task started later with this token fails at once.
    void cancel();
    bool isCancelled() const;

private:
    friend class HttpTransport;
    bool attach(HttpTransport* transport, quint64 taskId); // false when already cancelled
    void detach(quint64 taskId);

    mutable std::mutex mutex_;
    bool cancelled_ = false;
    HttpTransport* transport_ = nullptr;
    quint64 taskId_ = 0;
};

// One redirect proposed by a server.
struct HttpRedirect {
    quint64 taskId = 0;
    int status = 0;        // 301, 302, 303, 307 or 308
    QUrl from;             // the address that answered with the redirect
    int hop = 0;           // 1 for the first redirect of a task
    HttpHeaders headers{}; // the redirect reply's, as received, repeated names kept (Set-Cookie)
};

// Decides one redirect: gets the request the task started with, the redirect, and the request the
// transport would send next (method and body already adjusted to the status, headers copied); returns
// the request to send, or nothing to end the task with the redirect reply itself. Runs on the transport
// thread, so it must be thread-safe.
using RedirectPolicy = std::function<std::optional<HttpRequest>(
    const HttpRequest& original, const HttpRedirect& redirect, HttpRequest next)>;

// A reply's rate is measured from the first byte of its body, across redirects (time between hops included):
// at the end of the n-th window since then the reply must have brought at least n times `bytes`, else the
// task ends with TooSlow. A reply that moves steadily above the floor takes as long as it needs; the
// wait for the first byte is the idle time-out's.
struct HttpRateFloor {
    qint64 bytes = 0; // per window; 0: no floor
    std::chrono::milliseconds window{0};

    bool isSet() const { return bytes > 0 && window.count() > 0; }
};

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers; // sent as given; the transport adds no cache and no cookie but the jar's
    // Optional; copies of the request share it. Every hop sends the jar's cookies for its address and
    // stores the cookies its reply sets, so a redirect chain (and a retry) keeps a browser's cookies.
    std::shared_ptr<HttpCookieJar> cookieJar;
    QByteArray body;
    QString uploadFile; // when set, the body is this file's contents
    // When set (and uploadFile is not), the body is read from a device this makes for each attempt, on the
    // transport thread, which opens it read-only: a body produced as it is sent. The device announces
    // its size() and returns to its start on seek(0) for a resend; a read may give nothing yet and
    // emit readyRead() once there is more. A read that fails ends the task with the network layer's
    // error. Null, or a device that does not open: CannotOpenFile.
    std::function<std::unique_ptr<QIODevice>()> uploadDevice;
    // Ends the task with TimedOut when nothing is sent or received for this long, counted once the request
    // starts on the network (not while it waits behind other requests to the same server); it puts no
    // limit on the whole task, so a large transfer that keeps moving never fails for its length.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
    // The slowest a reply may come in; unset, only the idle time-out bounds the task. For replies that
    // are small by nature: a server that sends a byte now and then keeps restarting the idle time-out
    // and would otherwise hold such a call for ever. File transfers leave it unset.
    HttpRateFloor rateFloor;
    std::optional<HttpProxy> proxy;
    // Without a proxy above: true goes through the desktop's proxy settings for the address (the
    // environment's http_proxy, https_proxy and no_proxy among them), false always goes directly.
    bool systemProxy = false;
    // Above 0: a longer body fails the task with BadServerResponse, which keeps the reply's status; not
    // a byte past it is kept.
    qint64 maxBodyBytes = 0;
    bool downloadToFile = false;   // the body goes into an owner-only temporary file instead of memory
    QString downloadFolder;        // where that file is made; the system's temporary folder when empty
    QString downloadName;          // its name there, made new (never an existing file); random when empty
    RedirectPolicy redirectPolicy; // without one every redirect is refused
    int maxRedirects = 16;         // one more redirect fails the task with TooManyRedirects
    std::shared_ptr<HttpCancelToken> cancelToken; // optional; copies of the request share it

    // The first value of a header, compared without case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    // Replaces every header of that name.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
};

struct HttpResult {
    quint64 taskId = 0;
    NetError error = NetError::None;
    QString errorDetail; // the network layer's own words, for logs only
    int status = 0;      // 0 when no HTTP reply arrived, or when the task failed otherwise than by
                         // a body past its limit
    QUrl url;            // the address of the last hop
    HttpHeaders headers; // as received, repeated names kept (Set-Cookie)
    QByteArray body;     // empty when the body went to a file
    QString file;        // the downloaded file (mode 0600); it belongs to the caller, who removes it

    bool ok() const { return error == NetError::None; }
    bool isSuccess() const { return ok() && status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;
};

Q_DECLARE_METATYPE(HttpResult)

// 301, 302, 303, 307 or 308: a reply that proposes another address. A policy that declines it ends the
// task with this reply.
bool isRedirectStatus(int status);

// The one HTTP client of the system. Tasks run on a thread of the transport's own; each has a
// process-wide unique id. Every redirect is decided by the request's policy, hop by hop.
class HttpTransport {
public:
    using Completion = std::function<void(const HttpResult&)>;

    HttpTransport();
    // Cancels the running tasks (their completions run with Cancelled) and stops the thread.
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Starts a task. `done` runs exactly once, on the thread of `context`, and not at all when
    // `context` is gone by then. A null context runs `done` on the transport thread: it must be quick.
    quint64 start(HttpRequest request, QObject* context, Completion done);

    // The task ends with Cancelled unless it has already finished.
    void cancel(quint64 taskId);

    // The awaitable form: resumes on the awaiting thread, which needs an event loop. Destroying the
    // awaiting coroutine cancels the task.
    QCoro::Task<HttpResult> send(HttpRequest request);

    // Blocks the calling thread, which must not be the transport thread, for at most `wait`; then the
    // task is cancelled and the result is TimedOut.
    HttpResult sendAndWait(HttpRequest request, std::chrono::milliseconds wait);
    // Blocks the calling thread until the task ends by itself: only the request's idle time-out, its
    // rate floor and its cancel token bound the wait, so a long transfer that keeps moving is never cut
    // short.
    HttpResult sendAndWait(HttpRequest request);

    // A policy that follows redirects to https, or to plain http on a loopback address only, and drops
    // the Cookie and Authorization headers when the redirect leaves the origin.
    static RedirectPolicy followSecure();

private:
    class Worker;
    HttpResult wait(HttpRequest request, std::optional<std::chrono::milliseconds> limit);

    QThread thread_;
    Worker* worker_;
};
