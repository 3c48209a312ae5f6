#pragma once

#include "ChatAction.h"

#include <QList>
#include <QString>

class NativeChatStore;

// What the chat screen's frame shows, header, tab bar and note, and which content stands below them.
namespace ChatScreenRoutes {

struct Input {
    QString tab;
    bool busy = false;
    QString note;
    qint64 user = 0; // the own chat user id; 0 before a sign-in
};

Input inputOf(const NativeChatStore& store);

struct Tab {
    QString key;
    QString title;
    bool selected = false; // white on the accent colour
    bool enabled = false;
    QList<ChatAction> choose;
    friend bool operator==(const Tab&, const Tab&) = default;
};

struct Screen {
    QString title = QStringLiteral("VelmoraChat"); // the product's name, the same in every language
    bool progress = false;
    bool refreshEnabled = false;
    ChatAction refresh = ChatAction::of(ChatCall::Start);
    QList<Tab> tabs;
    QString note;           // unchanged; no row while empty
    bool messenger = false; // the messenger pane, else the feed's timeline
    friend bool operator==(const Screen&, const Screen&) = default;
};

Screen screen(const Input& input);

} // namespace ChatScreenRoutes
