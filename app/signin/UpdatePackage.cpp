/*
 * Vets a downloaded package and gives it its final place: size first, then hash, then the move,
 * each step run only if the one before passed. An empty `failure` carries success from the check
 * to the move, and `file` is set only by a finished move.
 */
#include "UpdatePackage.h"

#include "NoReplaceRename.h"
#include "Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace UpdatePackage {
namespace {

QString check(const QString& downloaded, const QString& expectedDigest) {
    const QFileInfo info(downloaded);
    // Both bounds are inclusive: 10,001 bytes pass, 10,000 do not. A refused size also spares the
    // hashing.
    if (!info.exists() || info.size() < minBytes || info.size() > maxBytes)
        return sizeFailure();
    QString error;
    const std::optional<QString> digest = Sha256::ofFile(downloaded, chunkBytes, &error);
    if (!digest)
        return error;
    if (*digest != expectedDigest)
        return u"Контрольная сумма не совпадает."_s;
    return {};
}

} // namespace

QString sizeFailure() {
    return u"Размер файла вне допустимых пределов."_s;
}

QString newName() {
    return u"VelmoraVPN-Update-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".deb"_s;
}

Placed place(const QString& downloaded, const QString& expectedDigest, const QString& folder,
             const QString& name) {
    Placed placed;
    placed.failure = check(downloaded, expectedDigest);
    if (placed.failure.isEmpty()) {
        const QString target = QDir(folder).filePath(name);
        if (moveNoReplace(downloaded, target, &placed.failure))
            placed.file = target;
    }
    // `file` is still empty after a failed check and after a failed move, so one test cleans up
    // for both.
    if (placed.file.isEmpty())
        QFile::remove(downloaded);
    return placed;
}

} // namespace UpdatePackage
