#include "CloudDownloads.h"

#include "FreeName.h"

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
    return dir.filePath(freeName(name, [&dir](const QString& candidate) {
        return QFileInfo::exists(dir.filePath(candidate)) || QFileInfo(dir.filePath(candidate)).isSymLink();
    }));
}

} // namespace CloudDownloads
