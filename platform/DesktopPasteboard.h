#pragma once

#include "Pasteboard.h"

#include <QObject>

// The pasteboard on the application's clipboard. Its change count starts at 0 and counts the
// clipboard's changes from the moment this object exists.
class DesktopPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    explicit DesktopPasteboard(QObject* parent = nullptr);

    std::optional<QString> text() const override;
    void setText(const QString& text) override;
    qint64 changeCount() const override { return changes_; }

private:
    qint64 changes_ = 0;
};
