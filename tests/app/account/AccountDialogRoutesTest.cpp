// The cabinet's two confirmations as values: none without something to confirm, their buttons' roles
// and actions, the answer of each way out, and the composed texts in both languages.
#include "AccountDialogRoutes.h"

#include "Translation.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Role = DialogRequest::Role;

namespace {

// The title holds the same "·" that joins the parts of the dialog's text, and an ampersand, so the
// text tests show it going in unescaped. The amount, 900, is what the message and the pay button
// must name. The id is new in each run, so tests take it from here.
const NativeAccountStore::Purchase order{QUuid::createUuid(), 7, 90, 900, u"90 дней · R&D"_s, false, 3, {}};

TEST(AccountDialogRoutes, EachAnswerActsOnWhatTheDialogShowed) {
    EXPECT_FALSE(AccountDialogRoutes::ending(std::nullopt));
    EXPECT_FALSE(AccountDialogRoutes::payment(std::nullopt));

    const auto ending =
        AccountDialogRoutes::ending(NativeAccountStore::LoginSession{u"fedcba9876543210"_s, {}});
    // The cases below keep references into both optionals, so each must hold a dialog before the
    // table is built.
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->request.roles, (QList<Role>{Role::Destructive, Role::Cancel}));
    const auto payment = AccountDialogRoutes::payment(order);
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->request.roles, (QList<Role>{Role::Accept, Role::Cancel}));

    struct Case {
        const char* what;
        const AccountDialogRoutes::Dialog& dialog;
        int button;
        AccountAction action;
    };
    // The Pay action carries the order's id as text without braces; the default form of toString()
    // adds them and would not compare equal.
    const QString id = order.id.toString(QUuid::WithoutBraces);
    // A button is an index into the request's roles: 0 acts and 1 cancels. An index outside the
    // two, here -1 and 2, must answer as Cancel does, so a closed dialog can neither end a session
    // nor pay.
    const Case cases[] = {
        {"end", *ending, 0, AccountAction::of(AccountCall::EndSession)},
        {"keep", *ending, 1, AccountAction::of(AccountCall::CancelEndSession)},
        {"closed", *ending, -1, AccountAction::of(AccountCall::CancelEndSession)},
        {"pay", *payment, 0, AccountAction::of(AccountCall::Pay, id)},
        {"cancel", *payment, 1, AccountAction::of(AccountCall::CancelPurchase)},
        {"Escape", *payment, -1, AccountAction::of(AccountCall::CancelPurchase)},
        {"a button the request never had", *payment, 2, AccountAction::of(AccountCall::CancelPurchase)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.dialog.answer(DialogAnswer{c.button, {}, {}}), c.action);
    }
}

TEST(AccountDialogRoutes, TextsInRussian) {
    // The test does not switch the language: it runs only where the interface is already Russian,
    // and its English counterpart skips there.
    if (I18n::english())
        GTEST_SKIP() << "needs the Russian interface";
    const auto payment = AccountDialogRoutes::payment(order);
    EXPECT_EQ(payment->request.message, u"Подтвердите оплату"_s);
    EXPECT_EQ(
        payment->request.informativeText,
        u"90 дней · R&D · 900 ₽. Откроется защищённая страница оплаты."_s);
    EXPECT_EQ(payment->request.buttons, (QStringList{u"Оплатить 900 ₽"_s, u"Отмена"_s}));
}

TEST(CabinetRoutesEnglish, DialogTexts) {
    if (!I18n::english())
        GTEST_SKIP() << "needs the English interface";
    const auto ending = AccountDialogRoutes::ending(NativeAccountStore::LoginSession{u"a"_s, {}});
    EXPECT_EQ(ending->request.message, u"End the session on this device?"_s);
    EXPECT_EQ(ending->request.buttons, (QStringList{u"End session"_s, u"Cancel"_s}));
    const auto payment = AccountDialogRoutes::payment(order);
    EXPECT_EQ(payment->request.message, u"Confirm the payment"_s);
    // Only the sentence around the title is translated. The title comes from the order, so Russian
    // words stand in the English text.
    EXPECT_EQ(payment->request.informativeText,
              u"90 дней · R&D · 900 ₽. A secure payment page will open."_s)
        << "the order's title stays the portal's";
    EXPECT_EQ(payment->request.buttons, (QStringList{u"Pay 900 ₽"_s, u"Cancel"_s}));
}

} // namespace
