#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The desktop's clipboard, plain text only. The change count rises with every change of its contents,
// ours or another program's, so a caller that remembers it can tell whether anything new was copied.
// Used on the main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Nothing when the clipboard holds no text.
    virtual std::optional<QString> text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual qint64 changeCount() const = 0;
};
