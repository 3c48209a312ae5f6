#include "RemoteRouting.h"

#include "AtomicFile.h"
#include "HttpTransport.h"
#include "ServiceOrigin.h"
#include "TextRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr qint64 minRuleSetSize = 101;
constexpr qint64 maxRuleSetSize = 19'999'999;
constexpr QLatin1StringView domainCharacters("abcdefghijklmnopqrstuvwxyz0123456789.-");

// The digest of a file read in pieces, so a large rule set never sits in memory whole. Qt's own digest
// serves the few megabytes of rule sets, and keeps the cryptographic library out of the helper, the
// only user of these rules.
std::optional<QString> fileSha256(const QString& path) {
    QFile file(path);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !digest.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(digest.result().toHex());
}

// Creates the folder and any missing parents with mode 0755; errors show later, when files are written.
void makeFolder(const QString& folder) {
    const QString absolute = QDir(folder).absolutePath();
    QString path;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        ::mkdir(QFile::encodeName(path).constData(), 0755);
    }
}

QString stagingFolder(const QString& folder) {
    return QDir(folder).absolutePath() + QStringLiteral(".next");
}

// Puts the staging folder in the place of the folder in one step where the file system can exchange
// two names; elsewhere the folder is missing for a moment, and the built-in rule sets serve then.
void swapIn(const QString& staging, const QString& folder) {
    const QByteArray from = QFile::encodeName(staging);
    const QByteArray to = QFile::encodeName(QDir(folder).absolutePath());
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        QDir(staging).removeRecursively();
        return;
    }
    if (errno == ENOENT) {
        std::rename(from.constData(), to.constData());
        return;
    }
    const QString old = QDir(folder).absolutePath() + QStringLiteral(".old");
    QDir(old).removeRecursively();
    if (std::rename(to.constData(), QFile::encodeName(old).constData()) == 0)
        std::rename(from.constData(), to.constData());
    QDir(old).removeRecursively();
}

QStringList directDomains(const QJsonObject& manifest) {
    const QJsonValue value = manifest.value(QLatin1StringView("direct_domains"));
    if (!value.isArray())
        return {};
    const QJsonArray items = value.toArray();
    for (const QJsonValue& item : items) {
        if (!item.isString())
            return {};
    }
    QStringList domains;
    for (const QJsonValue& item : items) {
        const QString domain = TextRules::trimmedBlanks(item.toString().toLower());
        const bool plain =
            std::all_of(domain.begin(), domain.end(), [](QChar c) { return domainCharacters.contains(c); });
        if (domain.size() >= 2 && domain.size() <= 253 && plain)
            domains.append(domain);
    }
    return domains;
}

} // namespace

const QStringList RemoteRouting::files = {QStringLiteral("geosite-ru.srs"), QStringLiteral("geoip-ru.srs")};

RemoteRouting::Settings RemoteRouting::Settings::forPortal(const QUrl& origin) {
    Settings settings;
    settings.manifestURL = ServiceOrigin::at(origin, QStringLiteral("/routing/manifest.json"));
    settings.filePrefix = ServiceOrigin::at(origin, QStringLiteral("/routing/")).toString();
    return settings;
}

RemoteRouting::RemoteRouting(HttpTransport& transport, Settings settings)
    : transport_(transport)
    , settings_(std::move(settings)) {}

QString RemoteRouting::sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

std::optional<QJsonObject> RemoteRouting::saved(const QString& folder) {
    QFile file(folder + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

RemoteRouting::Current RemoteRouting::current(const QString& folder) {
    const std::optional<QJsonObject> manifest = saved(folder);
    if (!manifest)
        return {};
    Current result{std::nullopt, directDomains(*manifest)};
    const QJsonObject entries = manifest->value(QLatin1StringView("files")).toObject();
    for (const QString& name : files) {
        const QJsonValue entry = entries.value(name);
        const QJsonValue digest = entry.toObject().value(QLatin1StringView("sha256"));
        if (!entry.isObject() || !digest.isString())
            return result;
        if (fileSha256(folder + u'/' + name) != digest.toString())
            return result;
    }
    result.folder = folder;
    return result;
}

std::optional<QByteArray> RemoteRouting::fetch(const QUrl& url) const {
    HttpRequest request;
    request.url = url;
    request.idleTimeout = settings_.idleTimeout;
    request.redirectPolicy = HttpTransport::followSecure();
    const HttpResult result = transport_.sendAndWait(request, settings_.wait);
    if (!result.ok() || result.status != 200)
        return std::nullopt;
    return result.body;
}

// Downloads a rule set beside its target, checks it there and only then puts it in place, so the
// folder never holds a half-written or unverified file under the rule set's name.
bool RemoteRouting::fetchRuleSet(const QUrl& url, const QString& digest, const QString& target) const {
    HttpRequest request;
    request.url = url;
    request.idleTimeout = settings_.idleTimeout;
    request.redirectPolicy = HttpTransport::followSecure();
    request.downloadToFile = true;
    request.downloadFolder = QFileInfo(target).absolutePath();
    // A body the size check would refuse anyway is cut off, so a faulty server cannot fill the disk.
    request.maxBodyBytes = maxRuleSetSize;
    const HttpResult result = transport_.sendAndWait(request, settings_.wait);
    if (result.file.isEmpty())
        return false;
    QFile file(result.file);
    const bool valid = result.ok() && result.status == 200 && file.size() >= minRuleSetSize &&
                       file.size() <= maxRuleSetSize && file.open(QIODevice::ReadOnly) &&
                       file.read(3) == "SRS" && fileSha256(result.file) == digest;
    file.close();
    // Rule sets are public data the engine reads; the folder is world-readable too.
    const bool placed =
        valid &&
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther) &&
        std::rename(QFile::encodeName(result.file).constData(), QFile::encodeName(target).constData()) == 0;
    if (!placed)
        QFile::remove(result.file);
    return placed;
}

void RemoteRouting::update(const QString& folder) const {
    const std::optional<QByteArray> body = fetch(settings_.manifestURL);
    if (!body)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(*body);
    const QJsonValue version = document.object().value(QLatin1StringView("version"));
    if (!document.isObject() || !version.isString() || version.toString().isEmpty())
        return;
    if (const auto old = saved(folder); old && old->value(QLatin1StringView("version")) == version)
        return;

    // The new set is assembled beside the folder and swapped in whole, so the verified set in force
    // stays in force until a complete new one replaces it. A failed attempt leaves the staging folder,
    // whose finished files the next attempt keeps.
    const QString staging = stagingFolder(folder);
    makeFolder(staging);
    const QJsonObject entries = document.object().value(QLatin1StringView("files")).toObject();
    if (entries.isEmpty())
        return;
    for (const QString& name : files) {
        const QJsonObject entry = entries.value(name).toObject();
        const QJsonValue digest = entry.value(QLatin1StringView("sha256"));
        const QJsonValue url = entry.value(QLatin1StringView("url"));
        if (entry.isEmpty() || !digest.isString() || !url.isString())
            return;
        const QUrl fileURL(url.toString(), QUrl::StrictMode);
        if (!url.toString().startsWith(settings_.filePrefix) || !fileURL.isValid())
            return;
        const QString staged = staging + u'/' + name;
        const QString inForce = folder + u'/' + name;
        if (fileSha256(staged) == digest.toString())
            continue;
        if (fileSha256(inForce) == digest.toString()) {
            QFile::remove(staged);
            if (!QFile::copy(inForce, staged))
                return;
            continue;
        }
        if (!fetchRuleSet(fileURL, digest.toString(), staged))
            return;
    }
    if (AtomicFile::write(staging + QStringLiteral("/manifest.json"), *body, 0644))
        swapIn(staging, folder);
}
