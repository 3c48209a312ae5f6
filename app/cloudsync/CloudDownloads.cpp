/*
 * Finds a download its place on disk and moves it there without replacing anything. A suggested
 * name is cut to its last component, a free place is sought for it, and the finished file is
 * renamed from its temporary name, with a new search whenever that place was taken meanwhile.
 */
#include "CloudDownloads.h"

#include "FreeName.h"
#include "IsolatedName.h"
#include "NoReplaceRename.h"
#include "Translation.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace CloudDownloads {

QString safeName(const QString& suggested) {
    // Both separators are cut in turn: "a/b\c.txt" becomes "b\c.txt", then "c.txt". A suggestion
    // that ends in a separator leaves an empty name.
    const QString name = suggested.section(u'/', -1).section(u'\\', -1);
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return u"download"_s;
    return name;
}

QString destination(const QString& folder, const QString& name, const QSet<QString>& reserved) {
    const QDir dir(folder);
    return dir.filePath(freeName(name, [&](const QString& candidate) {
        const QString path = dir.filePath(candidate);
        // exists() follows links and is false for a dangling one, so a link has to be asked for
        // separately or its name would pass as free.
        return reserved.contains(path) || QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    }));
}

QString temporaryName() {
    return u".velmora-download-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString settle(const QString& temporary, const QString& path, const QString& name,
               const QSet<QString>& reserved) {
    const QString folder = QFileInfo(path).absolutePath();
    QString target = path;
    while (!renameNoReplace(temporary, target)) {
        if (errno != EEXIST)
            return {};
        const QString next = destination(folder, name, reserved);
        if (next == target)
            return {}; // the name shows free yet refuses the file: no loop without end
        target = next;
    }
    return target;
}

QString startedToast(const QString& fileName) {
    return L(u"⬇️ Скачиваю «"_s) + isolatedName(fileName) + L(u"» в «Загрузки»"_s);
}

} // namespace CloudDownloads
