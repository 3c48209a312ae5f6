#include "CloudSummary.h"

#include "Clock.h"
#include "CloudInfo.h"
#include "CloudRequest.h"
#include "CloudTree.h"
#include "CookieStore.h"
#include "FreeName.h"
#include "HttpTransport.h"
#include "IsolatedName.h"
#include "OnWorker.h"
#include "PortalAccount.h"
#include "SessionCookie.h"
#include "SyncPaths.h"
#include "Translation.h"
#include "UploadDrop.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// The coroutines below touch no summary, so they may finish after it is gone; their answers reach it
// through QCoro::connect, which drops them then.

QCoro::Task<std::optional<QByteArray>> sessionCookie(CookieStore& store, const Clock& clock) {
    const QList<QNetworkCookie> cookies = co_await store.allCookies();
    co_return portalCookieHeader(cookies, clock.now());
}

struct InfoAnswer {
    bool signedIn = false;
    std::optional<CloudInfo> info;
};

QCoro::Task<InfoAnswer> fetchInfo(CloudSummaryServices services) {
    const std::optional<QByteArray> cookie = co_await sessionCookie(services.cookies, services.clock);
    if (!cookie)
        co_return InfoAnswer{};
    HttpRequest request = CloudRequest::make("GET", u"api/cloud/info"_s, {}, *cookie);
    request.idleTimeout = services.infoIdleTimeout;
    const HttpResult result = co_await services.transport.send(std::move(request));
    InfoAnswer answer;
    answer.signedIn = true;
    if (result.ok())
        answer.info = CloudInfo::fromReply(result.status, result.body);
    co_return answer;
}

// Every path of the cloud (key form), or nothing when the listing failed. Parsed on a worker: the tree
// of a large cloud is long.
QCoro::Task<std::optional<QSet<QString>>> listCloud(CloudSummaryServices services, QByteArray cookie) {
    HttpRequest request = CloudRequest::make("GET", u"api/cloud/tree"_s, {}, cookie);
    request.idleTimeout = services.uploadIdleTimeout;
    const HttpResult result = co_await services.transport.send(std::move(request));
    if (!result.ok() || result.status != 200)
        co_return std::nullopt;
    auto paths = [body = result.body]() -> std::optional<QSet<QString>> {
        const std::optional<CloudTree::Tree> tree = CloudTree::parse(body);
        if (!tree)
            return std::nullopt;
        return QSet<QString>(tree->items.keyBegin(), tree->items.keyEnd());
    };
    co_return co_await onWorker(std::move(paths));
}

// True when the cloud stored the file. The body streams from the file; no content type is claimed.
QCoro::Task<bool> sendFile(CloudSummaryServices services, QString file, QString folder, QString name,
                           QByteArray cookie) {
    if (!UploadDrop::isRegularFile(file))
        co_return false;
    HttpRequest request =
        CloudRequest::make("PUT", u"api/cloud/upload"_s, {{u"path"_s, folder}, {u"name"_s, name}}, cookie);
    request.uploadFile = file;
    request.idleTimeout = services.uploadIdleTimeout;
    const HttpResult result = co_await services.transport.send(std::move(request));
    co_return result.ok() && result.status == 200;
}

} // namespace

CloudSummary::CloudSummary(CloudSummaryServices services, QObject* parent)
    : ObservableModel(parent)
    , services_(services) {}

CloudSummary::~CloudSummary() = default;

bool CloudSummary::busy() const {
    return uploadRunning_ || !intake_.isEmpty();
}

void CloudSummary::refresh() {
    const quint64 serial = ++refreshSerial_;
    ++refreshing_;
    QCoro::connect(fetchInfo(services_), this, [this, serial](const InfoAnswer& answer) {
        --refreshing_;
        // An older refresh that answers late must not undo what a newer one showed.
        if (serial < appliedSerial_)
            return;
        if (!answer.signedIn) {
            appliedSerial_ = serial;
            loaded.set(false);
            return;
        }
        if (!answer.info)
            return;
        appliedSerial_ = serial;
        used.set(answer.info->used);
        quota.set(answer.info->quota);
        unlimited.set(answer.info->unlimited);
        files.set(answer.info->files);
        loaded.set(true);
    });
}

void CloudSummary::upload(const QList<QUrl>& urls) {
    QStringList items;
    for (const QUrl& url : urls) {
        // What is not a local file stays in the list as nothing, and fails at its turn.
        if (!url.isLocalFile()) {
            items.append(QString());
            continue;
        }
        items.append(QDir::cleanPath(url.toLocalFile()));
        roots_.insert(UploadDrop::parentOf(items.last()));
    }
    // The walk of a large folder must not hold up the window.
    const quint64 serial = ++intakeSerial_;
    intake_.append(Intake{serial, std::nullopt});
    auto walk = [items] { return UploadDrop::expand(items); };
    QCoro::connect(onWorker(std::move(walk)), this,
                   [this, serial](const QStringList& files) { take(serial, files); });
}

void CloudSummary::followAccount(PortalAccount& account) {
    generation_ = account.nativeAccountGeneration();
    connect(&account, &PortalAccount::authGenerationChanged, this, &CloudSummary::accountChanged);
}

void CloudSummary::accountChanged(qint64 generation) {
    if (generation == generation_)
        return;
    generation_ = generation;
    const bool running = busy() || !queue_.isEmpty();
    // An upload already sent goes on into the last account's cloud, uncounted; what waits would go with
    // the next account's session into its cloud.
    queue_.clear();
    intake_.clear();
    roots_.clear();
    cloudPaths_.reset();
    done_ = 0;
    failed_ = 0;
    if (running)
        uploading.set(L(u"Аккаунт сменился — загрузка остановлена, остальные файлы не загружены"_s));
}

void CloudSummary::take(quint64 serial, const QStringList& files) {
    const auto intake = std::find_if(intake_.begin(), intake_.end(),
                                     [serial](const Intake& waiting) { return waiting.serial == serial; });
    // A drop of an account that has gone since.
    if (intake == intake_.end())
        return;
    intake->files = files;
    // Drops join the queue in the order they came.
    while (!intake_.isEmpty() && intake_.first().files) {
        queue_.append(*intake_.first().files);
        intake_.removeFirst();
    }
    pump();
}

QString CloudSummary::uploadingLine(const QString& name, qsizetype left) {
    return L(u"Загружаю «"_s) + isolatedName(name) + L(u"»… осталось "_s + QString::number(left));
}

void CloudSummary::pump() {
    if (uploadRunning_)
        return;
    if (queue_.isEmpty()) {
        // A drop still being listed belongs to this run: its roots must hold until its files are sent.
        if (intake_.isEmpty())
            finishRun();
        return;
    }
    uploadRunning_ = true;
    const QString file = queue_.takeFirst();
    uploading.set(uploadingLine(QFileInfo(file).fileName(), queue_.size() + 1));
    const qint64 generation = generation_;
    QCoro::connect(sessionCookie(services_.cookies, services_.clock), this,
                   [this, file, generation](const std::optional<QByteArray>& cookie) {
                       if (generation != generation_)
                           return sent(generation, false);
                       if (!cookie) {
                           uploadRunning_ = false;
                           queue_.clear();
                           uploading.set(L(u"Войдите в аккаунт, чтобы загружать в облако"_s));
                           return;
                       }
                       send(file, *cookie);
                   });
}

void CloudSummary::send(const QString& file, const QByteArray& cookie) {
    const qint64 generation = generation_;
    if (!cloudPaths_) {
        // What the cloud holds decides the names, so the run's first upload lists it.
        QCoro::connect(listCloud(services_, cookie), this,
                       [this, file, cookie, generation](const std::optional<QSet<QString>>& paths) {
                           if (generation != generation_ || !paths)
                               return sent(generation, false);
                           cloudPaths_ = *paths;
                           send(file, cookie);
                       });
        return;
    }
    const QString folder = UploadDrop::remoteDir(file, roots_.values());
    const QString name = freeName(QFileInfo(file).fileName(), [&](const QString& candidate) {
        return cloudPaths_->contains(SyncPaths::key(SyncPaths::join(folder, candidate)));
    });
    const QString path = SyncPaths::key(SyncPaths::join(folder, name));
    QCoro::connect(sendFile(services_, file, folder, name, cookie), this,
                   [this, generation, path](bool stored) {
                       if (stored && generation == generation_ && cloudPaths_)
                           cloudPaths_->insert(path);
                       sent(generation, stored);
                   });
}

void CloudSummary::sent(qint64 generation, bool stored) {
    uploadRunning_ = false;
    if (generation != generation_) {
        // That run ended with the account; the next account's drops may be waiting for this upload.
        if (!queue_.isEmpty())
            pump();
        return;
    }
    ++(stored ? done_ : failed_);
    pump();
}

void CloudSummary::finishRun() {
    QString text;
    if (failed_ >= 1)
        text = L(u"Загружено "_s + QString::number(done_) + u", не удалось "_s + QString::number(failed_));
    else if (done_ >= 1)
        text = L(u"✅ Загружено в облако: "_s + QString::number(done_) + u" — папка «С компьютера»"_s);
    refresh();
    uploading.set(text);
    done_ = 0;
    failed_ = 0;
    roots_.clear();
    cloudPaths_.reset();
}
