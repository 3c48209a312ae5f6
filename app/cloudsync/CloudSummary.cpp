#include "CloudSummary.h"

#include "Clock.h"
#include "CloudInfo.h"
#include "CloudRequest.h"
#include "CookieStore.h"
#include "HttpTransport.h"
#include "OnWorker.h"
#include "SessionCookie.h"
#include "Translation.h"
#include "UploadDrop.h"

#include <QDir>
#include <QFileInfo>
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

// True when the cloud stored the file. The body streams from the file; no content type is claimed.
QCoro::Task<bool> sendFile(CloudSummaryServices services, QString file, QString folder, QByteArray cookie) {
    if (!UploadDrop::isRegularFile(file))
        co_return false;
    HttpRequest request = CloudRequest::make(
        "PUT", u"api/cloud/upload"_s, {{u"path"_s, folder}, {u"name"_s, QFileInfo(file).fileName()}}, cookie);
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

void CloudSummary::take(quint64 serial, const QStringList& files) {
    for (Intake& intake : intake_) {
        if (intake.serial == serial)
            intake.files = files;
    }
    // Drops join the queue in the order they came.
    while (!intake_.isEmpty() && intake_.first().files) {
        queue_.append(*intake_.first().files);
        intake_.removeFirst();
    }
    pump();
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
    uploading.set(L(u"Загружаю «"_s + QFileInfo(file).fileName() + u"»… осталось "_s +
                    QString::number(queue_.size() + 1)));
    QCoro::connect(sessionCookie(services_.cookies, services_.clock), this,
                   [this, file](const std::optional<QByteArray>& cookie) {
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
    const QString folder = UploadDrop::remoteDir(file, roots_.values());
    QCoro::connect(sendFile(services_, file, folder, cookie), this, [this](bool stored) {
        ++(stored ? done_ : failed_);
        uploadRunning_ = false;
        pump();
    });
}

void CloudSummary::finishRun() {
    QString text;
    if (failed_ >= 1)
        text = L(u"Загружено "_s + QString::number(done_) + u", не удалось "_s + QString::number(failed_));
    else if (done_ >= 1)
        text = L(u"✅ Загружено в облако: "_s + QString::number(done_) + u" — папка «С Mac»"_s);
    refresh();
    uploading.set(text);
    done_ = 0;
    failed_ = 0;
    roots_.clear();
}
