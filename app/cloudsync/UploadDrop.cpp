#include "UploadDrop.h"

#include "Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace UploadDrop {

namespace {

// `folder` is empty for the root "/", so that its entries read "/name".
void addFilesBelow(const QString& folder, QStringList& files) {
    const QStringList names =
        QDir(folder.isEmpty() ? u"/"_s : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        if (name.startsWith(u'.'))
            continue;
        const QString path = folder + u'/' + name;
        struct stat info {};
        // An entry that cannot be looked at is left out; a link is never followed.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            addFilesBelow(path, files);
        else if (S_ISREG(info.st_mode))
            files.append(path);
    }
}

} // namespace

QStringList expand(const QStringList& items) {
    QStringList files;
    for (const QString& item : items) {
        if (QFileInfo(item).isDir())
            addFilesBelow(item == u"/" ? QString() : item, files);
        else
            files.append(item);
    }
    return files;
}

bool isRegularFile(const QString& path) {
    struct stat info {};
    return path.startsWith(u'/') && ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? u"/"_s : path.left(slash);
}

QString remoteDir(const QString& file, const QStringList& roots) {
    const QString dir = parentOf(file);
    QStringList longestFirst = roots;
    std::stable_sort(longestFirst.begin(), longestFirst.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& root : longestFirst) {
        // "/" holds every folder: an item dropped from the top of the disk keeps its place too.
        const QString prefix = root.endsWith(u'/') ? root : root + u'/';
        if (dir != root && !dir.startsWith(prefix))
            continue;
        QString rel = dir.mid(root.size());
        while (rel.startsWith(u'/'))
            rel.remove(0, 1);
        while (rel.endsWith(u'/'))
            rel.chop(1);
        return rel.isEmpty() ? L(u"С компьютера"_s) : L(u"С компьютера/"_s) + rel;
    }
    return L(u"С компьютера"_s);
}

} // namespace UploadDrop
