// The update download: the Debian package the settings name, checked and handed to the desktop's
// installer.
#include "HttpTransport.h"
#include "OnWorker.h"
#include "SameOriginRedirects.h"
#include "Service.h"
#include "Translation.h"
#include "UpdatePackage.h"
#include "UrlOpener.h"
#include "VelmoraModel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

struct UpdateOutcome {
    QString file;    // the package in the Downloads folder
    QString failure; // the user text; empty on success
};

QString addressFailure() {
    return L(u"Не удалось скачать обновление по защищённому адресу."_s);
}

QString digestFailure(const QString& reason) {
    return L(u"Проверка SHA-256 обновления не удалась: "_s + reason);
}

// Where a download grows until it is checked: the application's own cache, so a download cut off (or a
// crash) leaves no partial file among the user's downloads.
QString cacheFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + u"/updates"_s;
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    return folder;
}

// Downloads `address` as an owner-only file in the application's cache, checks it and moves it into the
// Downloads folder. Touches no model, so it may finish after the model is gone.
QCoro::Task<UpdateOutcome> fetchUpdate(HttpTransport& transport, QUrl address, QString expectedDigest) {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty() || !QDir().mkpath(downloads))
        co_return UpdateOutcome{{}, digestFailure(u"Папка «Загрузки» недоступна."_s)};
    const QString cache = cacheFolder();
    if (cache.isEmpty())
        co_return UpdateOutcome{{}, digestFailure(u"Папка кэша приложения недоступна."_s)};

    HttpRequest request;
    request.url = address;
    // A redirect off the portal is refused before it is followed: the other host gets no request.
    request.redirectPolicy = sameOriginRedirects();
    request.downloadToFile = true;
    request.downloadFolder = cache;
    // A body the size check would refuse is cut off, so a faulty server cannot fill the disk.
    request.maxBodyBytes = UpdatePackage::maxBytes;
    const HttpResult result = co_await transport.send(std::move(request));
    // The transport ends a body over the limit with this error: the size check, failing early.
    if (result.error == NetError::BadServerResponse)
        co_return UpdateOutcome{{}, digestFailure(UpdatePackage::sizeFailure())};
    if (!result.ok() || result.file.isEmpty() || result.status != 200 || !Service::isPortalUrl(result.url) ||
        result.url.path() != address.path()) {
        if (!result.file.isEmpty())
            QFile::remove(result.file);
        co_return UpdateOutcome{{}, addressFailure()};
    }

    // Captured by reference, since this frame waits for the work (see onWorker on captured values).
    const UpdatePackage::Placed placed = co_await onWorker([&] {
        return UpdatePackage::place(result.file, expectedDigest, downloads, UpdatePackage::newName());
    });
    if (placed.file.isEmpty())
        co_return UpdateOutcome{{}, digestFailure(placed.failure)};
    co_return UpdateOutcome{placed.file, {}};
}

} // namespace

void VelmoraModel::downloadUpdate() {
    if (isUpdating() || !remoteSettings())
        return;
    const DesktopSettings& settings = *remoteSettings();
    const std::optional<QUrl> verified = DesktopSettings::verifiedURL(settings.updateUrl, u"update"_s);
    // A document may still name the disk image of the other platform: nothing to download here.
    if (!verified || !verified->path().endsWith(u".deb") || !settings.updateSha256)
        return;
    const QString expectedDigest = settings.updateSha256->toLower();
    if (expectedDigest.size() != 64)
        return;

    isUpdating.set(true);
    updateError.set({});
    // The verified address names the production portal; the request goes to the configured one.
    QUrl address = Service::base();
    address.setPath(verified->path());
    UrlOpener& urls = services_.urls;
    fetchUpdate(services_.transport, address, expectedDigest)
        .then([self = QPointer<VelmoraModel>(this), &urls](const UpdateOutcome& outcome) {
            if (self) {
                self->isUpdating.set(false);
                if (!outcome.failure.isEmpty())
                    self->updateError.set(outcome.failure);
            }
            // The package is in Downloads now; the installer takes it even when the model is gone.
            if (outcome.failure.isEmpty())
                urls.open(QUrl::fromLocalFile(outcome.file));
        });
}
