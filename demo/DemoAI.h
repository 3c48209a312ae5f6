#pragma once

#include "FakeAI.h"

// The sample account's AI chat on the portal's AI routes: requests left for two models, chats of each
// model with a long conversation to scroll, and an answer to every question; generated pictures, painted at
// start, and a video among the image and video results.
namespace DemoAI {

void serve(FakeAI& ai);

} // namespace DemoAI
