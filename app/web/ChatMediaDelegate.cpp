/*
 * Grants capture by exact scheme and host, so a subdomain of the chat host is refused, and
 * forwards file choosing to `FileChooser`.
 */
#include "ChatMediaDelegate.h"

#include "Service.h"

using namespace Qt::StringLiterals;

ChatMediaDelegate::ChatMediaDelegate(FileChooser& files)
    : files_(files) {}

bool ChatMediaDelegate::grantsMediaCapture(const QUrl& securityOrigin) {
    return securityOrigin.scheme() == u"https" && securityOrigin.host() == Service::origins().chat.host();
}

QStringList ChatMediaDelegate::chooseFiles(bool multiple) {
    return files_.choose(multiple);
}
