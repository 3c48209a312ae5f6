#pragma once

#include "AIAction.h"

class NativeAIExtrasStore;

// Performs what the memory and purchase controls ask for on the extras store. The operations start here
// and run on by themselves; their outcome shows in the store's fields. Any other kind does nothing.
namespace AIExtrasCalls {

void perform(NativeAIExtrasStore& extras, const AIAction& action);

} // namespace AIExtrasCalls
