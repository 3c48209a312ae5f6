#pragma once

#include "FakeCloud.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QSize>
#include <QStringList>
#include <map>

// The cloud browser's side of the fake cloud: listings of a folder (from the cloud's files), of all
// photos and of albums, share links with tokens, trash entries with ids, generated PNG and JPEG
// thumbnails, share, revoke, restore, purge, pay, and the storage plans in "info". Each request is
// checked as the browser sends it: the method, only the session cookie, the browser's User-Agent, Origin
// and X-Requested-With on every method but GET, a JSON body with exactly the route's keys, and the
// query's keys; a request that breaks a rule is answered 400 and listed. Replies of any route can be
// replaced for a number of requests, so any route can answer 401, 403, 500, a redirect or a body that
// is not what the browser expects; the server's gate holds replies until the test releases them.
class FakeCloudBrowser {
public:
    explicit FakeCloudBrowser(FakeCloud& cloud);
    ~FakeCloudBrowser();

    FakeCloud& cloud() { return cloud_; }
    FakeHttpServer& server() { return cloud_.server(); }
    // The path of a route: "/api/cloud/" + route.
    static QString path(const QString& route);

    // The session cookie's value both sides accept.
    void requireSession(const QByteArray& value);

    // Rows of an album ("all" lists every file of the cloud as a photo whose name is its path when not
    // set), of the album list, of the trash (each gets an "id" when it has none).
    void setAlbum(const QString& id, const QJsonArray& rows);
    void setAlbums(const QJsonArray& rows);
    void addTrash(const QString& path, const QByteArray& bytes);
    QJsonArray trash() const;
    QJsonArray shares() const;
    // A share link of `path`, as "share" makes one; its token.
    QString addShare(const QString& path);
    // The plans "info" lists, and the payment page "pay" answers with.
    void setPlans(const QJsonArray& plans);
    void setPayUrl(const QString& url);
    // The link "share" answers with; by default one on the fake's origin with the new token.
    void setShareUrl(const QString& url);
    // A thumbnail's bytes; by default a generated image (JPEG for ".jpg", else PNG) of this size.
    void setThumbnail(const QString& path, const QByteArray& bytes);
    static QByteArray image(const QSize& size, const char* format);

    // The next `count` requests of the route get this reply, and nothing is done.
    void answer(const QString& route, const FakeResponse& response, int count = 1);

    // The requests of the browser's own routes, in order, as "METHOD route value".
    QStringList log() const;
    QStringList violations() const;
    // The same header rules applied to the requests the folder sync's routes got from the browser.
    QStringList sharedRouteViolations() const;

private:
    FakeResponse handle(const QString& route, const FakeRequest& request);
    QString problem(const QString& route, const FakeRequest& request) const;
    // Only the session cookie, the browser's User-Agent, and Origin with X-Requested-With unless a GET.
    QString headerProblem(const FakeRequest& request) const;
    FakeResponse apply(const QString& route, const FakeRequest& request);
    QJsonObject appendShare(const QString& path); // with the lock held

    FakeCloud& cloud_;
    mutable QMutex mutex_;
    QByteArray session_ = "cloud-session";
    std::map<QString, QJsonArray> albums_;
    QJsonArray albumList_;
    QJsonArray trash_;
    QJsonArray shares_;
    std::map<QString, QByteArray> trashBytes_;
    QString payUrl_ = QStringLiteral("https://pay.example.test/order/1");
    QString shareUrl_;
    std::map<QString, QByteArray> thumbnails_;
    std::map<QString, std::pair<FakeResponse, int>> answers_;
    int nextId_ = 1;
    QStringList log_;
    QStringList violations_;
};
