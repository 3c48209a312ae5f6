#pragma once

#include "SharePicker.h"

class UrlOpener;

// A small menu below the anchor: open the link in the browser, or send it by e-mail.
class DesktopSharePicker final : public SharePicker {
public:
    explicit DesktopSharePicker(UrlOpener& opener)
        : opener_(opener) {}

    void show(const QUrl& link, QWidget& anchor, const QRect& at) override;

    // A new e-mail whose body is the link.
    static QUrl mailLink(const QUrl& link);

private:
    UrlOpener& opener_;
};
