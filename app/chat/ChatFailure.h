#pragma once

#include <QString>
#include <exception>

// The chat store's error: an HTTP status for a failure that comes from a server reply, otherwise a fixed
// code of the failing step; `text` is the user text, already translated.
struct ChatFailure : std::exception {
    ChatFailure(int code, QString text)
        : code(code)
        , text(std::move(text)) {}
    const char* what() const noexcept override { return "ChatFailure"; }

    int code;
    QString text;
};
