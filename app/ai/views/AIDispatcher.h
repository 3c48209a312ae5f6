#pragma once

#include "AIAction.h"

class NativeAIHubState;
class NativeAIStore;

// Performs what the AI hub's controls ask for on its stores; the shell's part goes to the shell's
// dispatcher before this. The operations start here and run on by themselves.
namespace AIDispatcher {

struct Stores {
    NativeAIStore& chat;
    NativeAIHubState* hub = nullptr; // none for a chat view on its own: the hub's calls do nothing
};

void perform(const Stores& stores, const AIAction& action);

} // namespace AIDispatcher
