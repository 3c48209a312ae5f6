#include "ProgramSearch.h"

#include "SystemPaths.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool trusted(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat file {};
    return ::stat(name.constData(), &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == 0 &&
           (file.st_mode & (S_IWGRP | S_IWOTH)) == 0 && ::access(name.constData(), X_OK) == 0;
}

} // namespace

namespace ProgramSearch {

QStringList folders(const QString& applicationFolder, const QString& systemRoot) {
    QStringList list{applicationFolder};
    for (const char* folder : SystemPaths::programFolders)
        list.append(systemRoot + QLatin1StringView(folder));
    return list;
}

QStringList places(const QStringList& folders, const QString& name) {
    QStringList list;
    for (const QString& folder : folders)
        list.append(folder + u'/' + name);
    return list;
}

QString find(const QStringList& folders, const QString& name) {
    for (const QString& place : places(folders, name))
        if (trusted(place))
            return place;
    return {};
}

} // namespace ProgramSearch
