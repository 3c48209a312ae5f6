/*
 * Counts clipboard changes from two sources, the change signal and a text comparison on reading,
 * which share lastSeen_.
 */
#include "DesktopPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

DesktopPasteboard::DesktopPasteboard(QObject* parent)
    : QObject(parent) {
    lastSeen_ = text();
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        ++changes_;
        lastSeen_ = text();
    });
}

qint64 DesktopPasteboard::changeCount() const {
    // The signal handler also updates lastSeen_, so a change it has already counted compares equal
    // here and is not counted twice.
    if (std::optional<QString> now = text(); now != lastSeen_) {
        ++changes_;
        lastSeen_ = std::move(now);
    }
    return changes_;
}

std::optional<QString> DesktopPasteboard::text() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void DesktopPasteboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}
