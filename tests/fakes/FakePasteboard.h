#pragma once

#include "Pasteboard.h"

// The pasteboard in memory. `copy` stands for another program copying something; both it and
// `setText` raise the change count as the desktop's clipboard would.
class FakePasteboard final : public Pasteboard {
public:
    std::optional<QString> text() const override { return text_; }
    void setText(const QString& text) override { copy(text); }
    qint64 changeCount() const override { return changes_; }

    // Nothing: contents that are not text, such as an image.
    void copy(std::optional<QString> text) {
        text_ = std::move(text);
        ++changes_;
    }

private:
    std::optional<QString> text_;
    qint64 changes_ = 0;
};
