#pragma once

#include "ChatDeviceState.h"

// A small device state with every member set, and history entries whose keys and bytes need escaping.
inline ChatDeviceState sampleChatState() {
    using namespace Qt::StringLiterals;
    ChatDeviceState state;
    state.identity = "identity-der";
    state.token = u"token-0123456789abcdef"_s;
    state.device = u"dev-1"_s;
    state.user = 7;
    state.recovery = u"ab-cd"_s;
    state.current = 5;
    state.prekeys.insert(u"5"_s, {"prekey-der", 1700000000.25, true});
    state.history.insert(u"1:2"_s, R"({"text":"привет"})");
    state.history.insert(u"1:10"_s, QByteArray("\x00\xff\x01", 3));
    state.history.insert(u"ключ"_s, "x");
    state.history.insert(u"q\"b\\s\n\u0001"_s, "");
    return state;
}
