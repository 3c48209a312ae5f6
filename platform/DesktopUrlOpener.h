#pragma once

#include "UrlOpener.h"

// Opens addresses through the desktop's own handlers (xdg-open and its kin).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};
