#pragma once

#include <QByteArray>
#include <optional>

// One event of the live connection, as the store acts on it.
struct ChatEvent {
    bool call = false; // else a new message
    qint64 chat = 0;   // above 0
    bool ring = false; // a call offer that is no repeat: the one kind of call that is notified
    bool video = false;

    // The event of a frame: one JSON object of type "message" or "call" for a chat above 0; anything else
    // is no event.
    static std::optional<ChatEvent> read(const QByteArray& frame);
};
