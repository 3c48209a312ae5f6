#include "CloudDownloads.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace CloudDownloads {

QString safeName(const QString& suggested) {
    const QString name = suggested.section(u'/', -1).section(u'\\', -1);
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return u"download"_s;
    return name;
}

QString destination(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // The extension is what follows the last dot, as the desktop reads it; a leading dot is no extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    QString candidate = name;
    for (int n = 2;
         QFileInfo::exists(dir.filePath(candidate)) || QFileInfo(dir.filePath(candidate)).isSymLink(); ++n)
        candidate = base + u" ("_s + QString::number(n) + u")"_s + extension;
    return dir.filePath(candidate);
}

} // namespace CloudDownloads
