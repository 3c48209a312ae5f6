#pragma once

#include "FileChooser.h"

#include <QStringList>
#include <QUrl>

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
