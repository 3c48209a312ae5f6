#pragma once

#include "AIAction.h"

#include <QString>

class NativeAIHubState;
class NativeAIStore;

// Performs what the AI chat's and the hub's controls ask for; the shell's part goes to the shell's
// dispatcher before this, and the memory, purchase and media sections' views call `AIExtrasCalls` and
// `AIMediaCalls`. The operations start here and run on by themselves.
namespace AIDispatcher {

// The chat's calls on its store.
void perform(NativeAIStore& chat, const AIAction& action);

// The hub's section, chosen in its picker.
void chooseSection(NativeAIHubState& hub, const QString& key);

} // namespace AIDispatcher
