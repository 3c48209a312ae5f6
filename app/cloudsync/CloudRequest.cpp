/*
 * Builds the address of a cloud request, encoding each part on its own, and wraps it with the
 * session cookie and connection settings.
 */
#include "CloudRequest.h"

#include "Service.h"

namespace CloudRequest {

QUrl url(const QString& path, const Query& query) {
    // The base loses its trailing slash so that the join has exactly one. "/" stays as it is in
    // the path, but becomes "%2F" in a query value.
    QByteArray text =
        Service::base().toEncoded(QUrl::StripTrailingSlash) + '/' + QUrl::toPercentEncoding(path, "/");
    for (qsizetype i = 0; i < query.size(); ++i) {
        text += i == 0 ? '?' : '&';
        text += QUrl::toPercentEncoding(query[i].first) + '=' + QUrl::toPercentEncoding(query[i].second);
    }
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

HttpRequest make(const QByteArray& method, const QString& path, const Query& query,
                 const QByteArray& cookie) {
    HttpRequest request;
    request.url = url(path, query);
    request.method = method;
    request.setHeader("Cookie", cookie);
    request.systemProxy = true;
    request.idleTimeout = idleTimeout;
    return request;
}

} // namespace CloudRequest
