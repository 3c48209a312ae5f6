#include "AccountPages.h"

#include "AccountPage.h"
#include "AccountSubscriptionsPage.h"

namespace AccountPages {

namespace {

// A page still to be drawn: empty.
class BlankPage final : public AccountPage {
public:
    void present() override {}
};

} // namespace

AccountPage* make(AccountFrameRoutes::Page page, NativeAccountStore& store, VelmoraModel& model) {
    using AccountFrameRoutes::Page;
    Q_UNUSED(model);
    switch (page) {
    case Page::Account:
        return new AccountSubscriptionsPage(store);
    case Page::Protect:
    case Page::Traffic:
    case Page::Support:
    case Page::Sessions:
        break;
    }
    return new BlankPage;
}

} // namespace AccountPages
