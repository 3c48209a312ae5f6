#pragma once

#include "FileChooser.h"

// The desktop's file dialogs.
class DialogFileChooser final : public FileChooser {
public:
    QStringList choose(bool multiple) override;
    std::optional<QStringList> chooseFiles() override;
    std::optional<QStringList> chooseFilesOrFolders(const QString& confirm) override;
    std::optional<QString> chooseSavePath(const QString& name) override;
    std::optional<QString> chooseImage() override;

    // Where the save dialog opens: the user's download folder, or the home folder while there is none.
    static QString saveFolder();
};
