#pragma once

#include "AccountGuard.h"
#include "CloudFeature.h"
#include "CloudRows.h"
#include "HttpTransport.h"
#include "Published.h"
#include "ReplyLimits.h"

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>

class ApiTunnel;
class Clock;
class CookieStore;
class Dialogs;
class FileChooser;
class Pasteboard;
class UrlOpener;

// What the cloud store talks to; the application passes the real ones, tests pass fakes.
struct CloudStoreServices {
    ApiTunnel& tunnel;    // every request; redirects are never followed, so a 3xx is the reply
    CookieStore& cookies; // where the session cookie lives
    const Clock& clock;   // cookie expiry
    UrlOpener& urls;      // payment pages
    Pasteboard& pasteboard;
    Dialogs& dialogs;   // the new folder's name
    FileChooser& files; // files to upload, where to save
    // The user's own folder of preview folders (made 0700 when missing); the transport downloads into it
    // so that a download becomes a preview with one rename.
    QString previewRoot;
    // The slowest a JSON call's reply (a listing's among them) may come in; transfers of files have no
    // such limit.
    HttpRateFloor replyFloor = ReplyLimits::rateFloor;

    // The standard root: the user's cache location and "previews".
    static QString standardPreviewRoot();
};

// The cloud browser of one account generation: the rows of the section on screen, the storage figures,
// thumbnails, the file being previewed and a one-line note. Views read the published fields, write
// `folder`, `album` and `confirmation`, and start the operations without waiting for them; outcomes show
// only in the fields. A reply that arrives after a sign-out or another sign-in changes nothing. Main
// thread.
class NativeCloudStore : public CloudFeature {
    Q_OBJECT
public:
    using Item = CloudItem;
    // A downloaded file on screen; a new id for every opening, also of the same file.
    struct Preview {
        QUuid id;
        QString file;
        bool operator==(const Preview&) const = default;
    };
    // A failure the store detects itself, with the text for `note`.
    struct CloudError : std::exception {
        explicit CloudError(QString text)
            : text(std::move(text)) {}
        const char* what() const noexcept override { return "NativeCloudStore::CloudError"; }
        QString text;
    };

    NativeCloudStore(PortalAccount& account, CloudStoreServices services, QObject* parent = nullptr);
    // Cancels every request still running and deletes the preview folders.
    ~NativeCloudStore() override;

    Published<std::optional<Item>> confirmation{this, std::nullopt};
    Published<QList<Item>> items{this, {}};
    Published<QString> note{this, {}};
    Published<QString> folder{this, {}};
    Published<QString> album{this, {}};
    Published<bool> busy{this, false};
    Published<QJsonObject> info{this, {}};
    Published<std::optional<Preview>> preview{this, std::nullopt};
    Published<QHash<QString, QImage>> thumbnails{this, {}};

    qint64 generation() const { return generation_; }
    qint64 revision() const { return revision_; }
    // The latest load has not ended yet; its end marks the store changed.
    bool loading() const { return loaded_ != revision_; }
    const QStringList& temporary() const { return temporary_; }

    // A query value of a cloud request.
    static QString query(const QString& text);
    // The cloud routes by method; only the path before "?" is compared, exactly.
    static bool allowed(const QString& route, const QString& method);
    // The hosts a share link may point at.
    static QStringList shareHosts();

    // The rows of a section ("files", "albums", "shares", "trash", the photos under any other name) or,
    // for "storage" and "more", the storage figures; a newer load makes an older one drop its results.
    QCoro::Task<> load(QString section);
    // A change posted to `route`; on success the section on screen (that of the latest load, `section`
    // before any) is loaded again. The exclusive operations below do nothing while `busy`.
    QCoro::Task<> mutate(QString route, QJsonObject body, QString section);
    // Asks for a folder name and makes the folder in the open folder.
    QCoro::Task<> mkdir(QString section);
    // Copies a share link of the item, when it points at the service.
    QCoro::Task<> share(Item item);
    // Uploads the files the user chooses into the open folder ("files") or the uploads folder.
    QCoro::Task<> upload(QString section);
    // Opens the payment page of a plan of the storage page.
    QCoro::Task<> buy(QJsonObject plan);
    // Downloads the item into a new preview folder and shows it in `preview`.
    QCoro::Task<> open(Item item);
    // Downloads the item to where the user chooses, proposing the item's name as proposedSaveName()
    // makes it.
    QCoro::Task<> save(Item item);
    // Clears `preview` and deletes every preview folder of this store.
    void cleanupPreview() override;

    // Thumbnails are decoded to at most this many pixels on the long side.
    static constexpr int thumbnailEdge = 600;
    // Only this many rows of a photos page get a thumbnail.
    static constexpr int thumbnailRows = 150;

private:
    // One request's cancel token, listed while the request runs, so the destructor can end it.
    class Running;

    QCoro::Task<HttpRequest> request(QString route, QByteArray method, std::optional<QJsonObject> body);
    void check(const HttpResult& reply) const;
    QCoro::Task<QJsonObject> json(QString route, std::optional<QJsonObject> body);
    QCoro::Task<QString> download(QString path, QString route);
    QCoro::Task<> fetchThumbnails(AccountGuard guard);
    // Sends a request through the tunnel as `operation` of ApiTunnel; its token is listed meanwhile.
    enum class Send { Data, DataOnce, Download, Upload };
    QCoro::Task<HttpResult> send(HttpRequest request, Send how);

    // Sets the store's `note` to the failure's text while `guard` holds and the account is signed in;
    // the store may be gone by then.
    static void report(NativeCloudStore* store, const AccountGuard& guard, const CloudError& failure);
    AccountGuard guard(bool withRevision = false);
    // The guard holds, the account is signed in and it is still the store's generation; the store may
    // be gone, and is read only when it is not.
    static bool holds(const NativeCloudStore* store, const AccountGuard& guard);
    bool current() const; // signed in with the store's generation
    // The section a change reloads: that of the latest load, else the one given.
    QString reloadSection(const QString& given) const;
    void removeTemporary();
    // A crash leaves preview folders behind, and nothing else clears the cache folder.
    void sweepPreviewRoot() const;

    PortalAccount& account_;
    CloudStoreServices services_;
    const qint64 generation_;
    qint64 revision_ = 0;
    qint64 loaded_ = 0; // the revision of the latest load that ended
    std::optional<QString> lastSection_;
    QStringList temporary_;
    std::set<std::shared_ptr<HttpCancelToken>> running_;
};
