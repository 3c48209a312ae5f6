#pragma once

#include "FeatureAction.h"

// What a control of the messenger or the feed does, as a value; the chat screen's dispatcher performs it.
enum class ChatCall {
    Shell,
};
using ChatAction = FeatureAction<ChatCall>;
