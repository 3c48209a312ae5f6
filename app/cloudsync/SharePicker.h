#pragma once

#include <QRect>
#include <QUrl>

class QWidget;

// Offers the user what to do with a shared link, next to a place in a window.
class SharePicker {
public:
    virtual ~SharePicker() = default;
    // `at` is in `anchor`'s coordinates. Returns at once; the choice is carried out later.
    virtual void show(const QUrl& link, QWidget& anchor, const QRect& at) = 0;
};
