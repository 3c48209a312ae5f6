#pragma once

#include "Pasteboard.h"

#include <QObject>

// The pasteboard on the application's clipboard. Its change count starts at 0 and counts the
// clipboard's changes from the moment this object exists: each change signal, and, when read, a text
// that differs from the one seen last (on Wayland other programs' copies reach only a focused window,
// so the signal may never come while the application is in the background).
class DesktopPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    explicit DesktopPasteboard(QObject* parent = nullptr);

    std::optional<QString> text() const override;
    void setText(const QString& text) override;
    qint64 changeCount() const override;

private:
    void changed();

    mutable qint64 changes_ = 0;
    mutable std::optional<QString> lastSeen_;
};
