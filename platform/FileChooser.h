#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Asks the user for files. The application shows the desktop's file dialogs; tests answer themselves.
// Used on the main thread only.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen files, or none when the user cancelled. Folders are never offered.
    virtual QStringList choose(bool multiple) = 0;
    // Several files and no folders: nothing when the user cancelled, an empty list when the user
    // confirmed without choosing any.
    virtual std::optional<QStringList> chooseFiles() = 0;
    // Files and folders together, several at once, confirmed with `confirm`: nothing when cancelled.
    virtual std::optional<QStringList> chooseFilesOrFolders(const QString& confirm) = 0;
    // Where to write a file, proposing `name` in the user's download folder (the home folder when there is
    // none); nothing when cancelled.
    virtual std::optional<QString> chooseSavePath(const QString& name) = 0;
    // One JPEG, PNG or WebP image; nothing when cancelled. Choosers of panels that never ask for an
    // image need not answer it.
    virtual std::optional<QString> chooseImage() { return std::nullopt; }
};
