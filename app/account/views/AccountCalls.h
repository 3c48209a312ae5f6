#pragma once

#include "AccountAction.h"

class NativeAccountStore;
class VelmoraModel;

// The cabinet's dispatcher: runs the store's operation (or the model's) that an action names. The
// operations start here and run on by themselves; their outcome shows in the store's fields.
namespace AccountCalls {

void perform(NativeAccountStore& store, VelmoraModel& model, const AccountAction& action);

} // namespace AccountCalls
