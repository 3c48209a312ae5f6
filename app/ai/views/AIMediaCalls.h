#pragma once

#include "AIAction.h"

class NativeAIMediaStore;

// Performs what the image and video controls ask for on the section's media store. The operations start
// here and run on by themselves; their outcome shows in the store's fields. Any other kind does nothing.
namespace AIMediaCalls {

void perform(NativeAIMediaStore& media, const AIAction& action);

} // namespace AIMediaCalls
