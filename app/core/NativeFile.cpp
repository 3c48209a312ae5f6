// AI media downloads with the user's session, bound to the account generation.
#include "AccountGuard.h"
#include "ApiTunnel.h"
#include "CookieStore.h"
#include "HttpTransport.h"
#include "NativeAPIPaths.h"
#include "NativeMediaRedirects.h"
#include "Service.h"
#include "SessionCookie.h"
#include "VelmoraModel.h"

#include <QFile>
#include <QPointer>
#include <chrono>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The file must be readable by the owner alone; when that cannot be made sure, it is not kept.
NativeFileResult ownerOnly(const QString& file) {
    if (::chmod(QFile::encodeName(file).constData(), S_IRUSR | S_IWUSR) == 0)
        return {file, NetError::None, {}};
    // errno is read before the file is removed, since that call may overwrite it.
    const QString reason = QString::fromLocal8Bit(strerror(errno));
    QFile::remove(file);
    return NativeFileResult::failure(NetError::CannotWriteToFile, reason);
}

} // namespace

void VelmoraModel::nativeFile(const QString& path, FileCompletion completion) {
    nativeFile(path, this, std::move(completion));
}

// The path is taken by value so that the coroutine's frame owns it across the waits. The guard is
// made before the first of them, so each later check asks about the account that started the
// download.
QCoro::Task<NativeFileResult> VelmoraModel::nativeFile(QString path) {
    const AccountGuard guard(this, *this);
    if (!isAuthenticated())
        co_return NativeFileResult::failure(NetError::UserAuthenticationRequired);
    // A path made of a result id the portal sent broken (0, -1) names no file; the session is fine.
    if (!NativeAPIPaths::media(path))
        co_return NativeFileResult::failure(NetError::FileDoesNotExist);
    const QUrl url = Service::base().resolved(QUrl(path));
    if (!url.isValid() || !Service::isPortalUrl(url))
        co_return NativeFileResult::failure(NetError::FileDoesNotExist);

    const QList<QNetworkCookie> stored = co_await services_.cookies.allCookies();
    // The account may have changed during the wait; the cookies just read must not then be used
    // for this download.
    if (!guard.ok())
        co_return NativeFileResult::failure(NetError::Cancelled);
    const QList<QNetworkCookie> session = validCookies(stored);
    if (session.isEmpty())
        co_return NativeFileResult::failure(NetError::UserAuthenticationRequired);

    HttpRequest request;
    request.url = url;
    request.idleTimeout = std::chrono::seconds(180);
    request.headers.append(qMakePair(QByteArray("Cookie"), cookieHeader(session)));
    request.downloadToFile = true;
    request.redirectPolicy = NativeMediaRedirects::policy(nativeMediaRedirects_);
    request.cancelToken = std::make_shared<HttpCancelToken>();

    const QUuid id = QUuid::createUuid();
    // The handle keeps its own copy of the token, because the request is moved into the download
    // below. Cancelling the transfer thus still reaches it.
    addNativeTransfer(id, TaskHandle([token = request.cancelToken] { token->cancel(); }));
    // A copy in the frame, usable after the wait without reading `this`. begin and end must
    // enclose the download with the same address, so nothing between them returns early.
    const std::shared_ptr<NativeMediaRedirects> redirects = nativeMediaRedirects_;
    redirects->begin(url);
    const HttpResult result = co_await services_.tunnel.download(std::move(request));

    // A finished transfer is not yet a success: a 404 also leaves a file. It is kept only if the
    // account still holds, the status is 2xx and the final address is accepted, which is asked
    // before end() below; otherwise it is deleted.
    NativeFileResult outcome;
    if (!result.ok()) {
        outcome = NativeFileResult::failure(result.error, result.errorDetail);
    } else if (guard.ok() && result.status >= 200 && result.status <= 299 && !result.url.isEmpty() &&
               redirects->accepts(url, result.url)) {
        outcome = ownerOnly(result.file);
    } else {
        QFile::remove(result.file);
        outcome = NativeFileResult::failure(NetError::BadServerResponse);
    }
    redirects->end(url);
    // `this` is used again only once the guard confirms it.
    if (guard.ok())
        removeNativeTransfer(id);
    co_return outcome;
}
