#pragma once

#include <QString>
#include <functional>

class ExpiryNotice;
struct ScriptMessage;

// What the user has in front of them when a chat message arrives.
struct ChatFocus {
    bool applicationActive = false;
    bool keyWindowVisible = false; // the application has a key window and it is visible
    bool chatVisible = false;      // the chat tab is selected
};

// Receives the chat page's "vvpnNotify" messages and posts them as local notifications.
class ChatNotifyHandler {
public:
    // `focus` tells what the user sees at the moment of a message.
    ChatNotifyHandler(ExpiryNotice& notice, std::function<ChatFocus()> focus);

    // The focus of this application on the desktop.
    static ChatFocus currentFocus();

    // A plain message is not notified while the user looks at the chat; calls always are.
    static bool suppressed(const ChatFocus& focus, const QString& kind);

    void didReceive(const ScriptMessage& message);

private:
    ExpiryNotice& notice_;
    std::function<ChatFocus()> focus_;
};
