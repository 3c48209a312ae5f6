#pragma once

#include "AccountFrameRoutes.h"

class AccountPage;
class NativeAccountStore;

namespace AccountPages {

// The page the frame shows for `page`, over the cabinet's store.
AccountPage* make(AccountFrameRoutes::Page page, NativeAccountStore& store);

} // namespace AccountPages
