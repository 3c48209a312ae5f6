#pragma once

#include <QUrl>

// Hands an address to the desktop's handler for it (the default browser for a web address).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // False when no handler took it.
    virtual bool open(const QUrl& url) = 0;
};
