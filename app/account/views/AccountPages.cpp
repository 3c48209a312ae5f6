#include "AccountPages.h"

#include "AccountPage.h"
#include "AccountSubscriptionsPage.h"
#include "ProtectionPage.h"
#include "SessionsPage.h"
#include "SupportPage.h"
#include "TrafficPage.h"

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
        return new ProtectionPage(store);
    case Page::Traffic:
        return new TrafficPage(store);
    case Page::Support:
        return new SupportPage(store);
    case Page::Sessions:
        return new SessionsPage(store);
    }
    return new BlankPage;
}

} // namespace AccountPages
