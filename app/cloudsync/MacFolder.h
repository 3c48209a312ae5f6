#pragma once

#include "FileOperations.h"

#include <QString>
#include <optional>

// The sync folder on the Mac, its items addressed by relative paths as spelled on disk. Every item is
// reached through real folders only, never through a symbolic link below the root, so no operation
// writes or moves anything outside the folder.
class MacFolder {
public:
    explicit MacFolder(QString root)
        : root_(std::move(root)) {}

    const QString& root() const { return root_; }
    QString path(const QString& relative) const {
        return relative.isEmpty() ? root_ : root_ + u'/' + relative;
    }

    // The folder `relative`; with `create`, it and any missing parents are made.
    std::optional<FileOperations::Folder> open(const QString& relative, bool create) const {
        return FileOperations::openFolder(root_, relative, create);
    }

private:
    QString root_;
};
