#pragma once

#include <QFile>
#include <QString>
#include <sys/stat.h>

// The permission bits of a file, as the kernel has them (Qt's view depends on who asks).
inline mode_t fileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}
