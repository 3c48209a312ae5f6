#include "CookieStore.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <condition_variable>
#include <coroutine>
#include <memory>
#include <mutex>

namespace {

// Lets the caller's turn of the event loop end before the store answers: the coroutine resumes from a
// queued call on the store's thread, which costs less than a timer.
struct NextTurn {
    QObject* context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> resume) const {
        QMetaObject::invokeMethod(
            context, [resume] { resume.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Host names ignore letter case; the leading dot does not, as it makes a host-only cookie a domain one.
bool sameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
    return a.name() == b.name() && a.domain().compare(b.domain(), Qt::CaseInsensitive) == 0 &&
           a.path() == b.path();
}

// The answer of one blocking snapshot. Shared by the waiting thread and the queued call, so whichever
// ends last frees it: a late answer lands here after the waiter gave up.
struct SnapshotAnswer {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<QList<QNetworkCookie>> cookies;
};

} // namespace

CookieStore::CookieStore(QString filePath, QObject* parent)
    : QObject(parent)
    , filePath_(std::move(filePath)) {}

QList<QNetworkCookie>& CookieStore::cookies() {
    if (cookies_)
        return *cookies_;
    cookies_.emplace();
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly))
        return *cookies_;
    // One Set-Cookie line per cookie, with every attribute.
    for (const QJsonValue& line : QJsonDocument::fromJson(file.readAll()).array())
        cookies_->append(QNetworkCookie::parseCookies(line.toString().toUtf8()));
    return *cookies_;
}

qsizetype CookieStore::indexOf(const QNetworkCookie& cookie) {
    const QList<QNetworkCookie>& list = cookies();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (sameCookie(list[i], cookie))
            return i;
    return -1;
}

void CookieStore::save() {
    QJsonArray lines;
    for (const QNetworkCookie& cookie : cookies())
        lines.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::Full)));
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QString error;
    if (!AtomicFile::write(filePath_, QJsonDocument(lines).toJson(QJsonDocument::Compact), 0600, &error))
        qWarning("cookie store not saved: %s", qPrintable(error)); // the path only; never a cookie
}

QCoro::Task<QList<QNetworkCookie>> CookieStore::allCookies() {
    co_await NextTurn{this};
    // A copy: co_return of a non-const lvalue would move the store's own list out.
    const QList<QNetworkCookie> snapshot = cookies();
    co_return snapshot;
}

QCoro::Task<> CookieStore::setCookie(QNetworkCookie cookie) {
    co_await NextTurn{this};
    if (const qsizetype i = indexOf(cookie); i >= 0)
        cookies()[i] = cookie;
    else
        cookies().append(cookie);
    save();
    emit cookieSet(cookie);
}

QCoro::Task<> CookieStore::deleteCookie(QNetworkCookie cookie) {
    co_await NextTurn{this};
    const qsizetype i = indexOf(cookie);
    if (i < 0)
        co_return;
    cookies().removeAt(i);
    save();
    emit cookieDeleted(cookie);
}

std::optional<QList<QNetworkCookie>> CookieStore::blockingSnapshot(std::chrono::milliseconds limit) {
    if (QThread::currentThread() == thread())
        return cookies();
    auto answer = std::make_shared<SnapshotAnswer>();
    // Queued to the store itself: if the store is destroyed first, the call is dropped with it.
    QMetaObject::invokeMethod(
        this,
        [this, answer] {
            const QList<QNetworkCookie> list = cookies();
            const std::lock_guard lock(answer->mutex);
            answer->cookies = list;
            answer->arrived.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(answer->mutex);
    answer->arrived.wait_for(lock, limit, [&] { return answer->cookies.has_value(); });
    return answer->cookies;
}

bool CookieStore::isHostOnly(const QNetworkCookie& cookie) {
    return !cookie.domain().isEmpty() && !cookie.domain().startsWith(u'.');
}
