#include "ChatMediaDelegate.h"

#include "Service.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

QStringList DialogFileChooser::choose(bool multiple) {
    if (multiple)
        return QFileDialog::getOpenFileNames();
    const QString file = QFileDialog::getOpenFileName();
    return file.isEmpty() ? QStringList() : QStringList{file};
}

ChatMediaDelegate::ChatMediaDelegate(FileChooser& files)
    : files_(files) {}

bool ChatMediaDelegate::grantsMediaCapture(const QUrl& securityOrigin) {
    return securityOrigin.scheme() == u"https" && securityOrigin.host() == Service::origins().chat.host();
}

QStringList ChatMediaDelegate::chooseFiles(bool multiple) {
    return files_.choose(multiple);
}
