#pragma once

#include "AccountFrameRoutes.h"

class AccountPage;
class NativeAccountStore;
class VelmoraModel;

namespace AccountPages {

// The page the frame shows for `page`, over the cabinet's store and the model.
AccountPage* make(AccountFrameRoutes::Page page, NativeAccountStore& store, VelmoraModel& model);

} // namespace AccountPages
