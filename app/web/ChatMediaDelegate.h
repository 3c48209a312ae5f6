#pragma once

#include <QStringList>
#include <QUrl>

// Asks the user for files to upload. The application shows a file dialog; tests answer themselves.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen files, or none when the user cancelled. Folders are never offered.
    virtual QStringList choose(bool multiple) = 0;
};

// The dialog of the desktop.
class DialogFileChooser final : public FileChooser {
public:
    QStringList choose(bool multiple) override;
};

// What the hub's pages may ask of the desktop: camera and microphone for the chat, files for upload
// fields. Shared by all the hub's views.
class ChatMediaDelegate {
public:
    explicit ChatMediaDelegate(FileChooser& files);

    // Only the chat host over HTTPS gets camera and microphone; nothing is left to a prompt.
    static bool grantsMediaCapture(const QUrl& securityOrigin);

    QStringList chooseFiles(bool multiple);

private:
    FileChooser& files_;
};
