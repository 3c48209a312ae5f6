#pragma once

#include "CloudAction.h"

class CloudSummary;
class NativeCloudStore;
class Pasteboard;

// Performs the cloud browser's own actions: the store's operations, started and not waited for, and the
// navigation the store and the shared section hold. The shell's actions go to the shell's dispatcher.
namespace CloudDispatcher {

struct Targets {
    NativeCloudStore& store;
    CloudSummary& cloud; // whose section a load reads when it runs
    Pasteboard& pasteboard;
};

void perform(const Targets& targets, const CloudAction& action);

} // namespace CloudDispatcher
