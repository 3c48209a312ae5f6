// The cabinet's account page as a value of the store's fields: the subscription cards, the purchase form
// with its pickers and conditions, the payments and their status labels, and what each control carries.
#include "AccountPageRoutes.h"

#include "FrameRoutes.h"
#include "Translation.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using AccountPageRoutes::Input;
using AccountPageRoutes::Page;
using Item = NativeAccountStore::Item;

namespace {

// The id goes into both the item and its JSON, replacing any id that `value` already had.
Item row(qint64 id, QJsonObject value) {
    value.insert(u"id"_s, id);
    return {id, value};
}

// A subscription of the account page, as the portal sends one; `extra` adds or replaces keys, and keys
// in `without` go.
Item subscription(qint64 id, const QString& title, const QJsonObject& extra = {},
                  const QStringList& without = {}) {
    // Unless a case says otherwise the row is active, not shared and has an end date, so each case
    // spells out only what it is about.
    QJsonObject value{{"title", title},
                      {"email", u"e%1@example.com"_s.arg(id)},
                      {"active", true},
                      {"shared", false},
                      {"expiresAt", 1'700'000'000}};
    // The order matters: `extra` replaces defaults, then `without` removes keys, even ones just
    // added, and row() writes the id last, so the id cannot be dropped this way.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        value.insert(it.key(), it.value());
    for (const QString& key : without)
        value.remove(key);
    return row(id, value);
}

// The price is ten times the days, so 30 days cost 300 and 90 days cost 900.
Item offer(qint64 days, const QString& name) {
    return {days, {{"days", days}, {"name", name}, {"price", days * 10}}};
}

// The base of every case: plans of 30 and 90 days at picker indexes 0 and 1, with the other fields
// at their defaults. The zone is fixed to UTC because an expiry near midnight would otherwise show
// another day on some machines.
Input input(QList<Item> subscriptions = {}) {
    Input in;
    in.subscriptions = std::move(subscriptions);
    in.offers = {offer(30, u"1 месяц"_s), offer(90, u"3 месяца"_s)};
    in.zone = QTimeZone::utc();
    return in;
}

// A card as one line: name, state, expiry and, when it is there, the extension button.
QStringList cards(const Page& page) {
    QStringList lines;
    // The dash marks a hidden button, so a card without an extension differs from one whose button
    // has an empty title.
    for (const AccountPageRoutes::Card& card : page.cards)
        lines << QStringList{card.name, card.state, card.expiry, card.extendShown ? card.extendTitle : u"-"_s}
                     .join(u" | "_s);
    return lines;
}

// Reduces a picker to its titles in order, so that one comparison covers both its content and its
// sequence.
QStringList titles(const AccountPageRoutes::Picker& picker) {
    QStringList list;
    for (const AccountPageRoutes::Choice& choice : picker.choices)
        list << choice.title;
    return list;
}

const QString active = u"Подписка активна"_s;
const QString inactive = u"Подписка неактивна"_s;
const QString noEnd = u"Без ограничения срока"_s;

} // namespace

TEST(AccountPageRoutes, CardsAndTheForm) {
    struct Case {
        const char* name;
        Input input;
        QStringList cards;
        QStringList formSubscriptions;
        // The defaults from here on describe the untouched input(): a new subscription chosen, the
        // first term chosen, the router switch shown, its country hidden and pricing enabled.
        // Cases are filled by position, so one that changes a later field must repeat those before
        // it.
        qsizetype subscriptionChosen = 0;
        qsizetype daysChosen = 0;
        bool router = true;
        bool country = false;
        bool quote = true;
    };
    // Changes a copy and returns it, so that a case can alter a field or two inside the table's
    // initializer.
    const auto with = [](Input in, auto change) {
        change(in);
        return in;
    };
    // Several cases share this row. Its id, 7, is what selectedSubscription refers to, while its
    // place in the picker is 1, after the entry for a new subscription.
    const Item home = subscription(7, u"Дом"_s);
    // 14 November 2023 in UTC, in the locale's short form.
    const QString nov14 = NativeAccountStore::date(1'700'000'000, QTimeZone::utc());
    // In the expiry case a positive expiresAt wins, as in row f, where both keys are set. A zero
    // falls through to expires_at, as in the row titled by its e-mail, and two zeros mean no end
    // date, as in row d. 1'700'000'000'000 is read as milliseconds and gives the same day as
    // 1'700'000'000 seconds. A number sent as text, as in row g, counts as no date.
    const Case cases[] = {
        {"no subscriptions: no card, only a new one to buy", input(), {}, {u"Новая подписка"_s}},
        {"a shared row has no extension and is not in the picker",
         input({home, subscription(8, u"Семья"_s, {{"shared", true}})}),
         {u"Дом | "_s + active + u" | "_s + nov14 + u" | Продлить"_s,
          u"Семья | "_s + active + u" | "_s + nov14 + u" | -"_s},
         {u"Новая подписка"_s, u"Дом"_s}},
        {"only the boolean true counts as active or shared",
         input({subscription(1, u"a"_s, {{"active", u"true"_s}, {"shared", u"true"_s}}),
                subscription(2, u"b"_s, {{"active", 1}, {"shared", 1}}),
                subscription(3, u"c"_s, {{"active", QJsonValue::Null}, {"shared", QJsonValue::Null}})}),
         {u"a | "_s + inactive + u" | "_s + nov14 + u" | Продлить"_s,
          u"b | "_s + inactive + u" | "_s + nov14 + u" | Продлить"_s,
          u"c | "_s + inactive + u" | "_s + nov14 + u" | Продлить"_s},
         {u"Новая подписка"_s, u"a"_s, u"b"_s, u"c"_s}},
        {"an empty title shows the e-mail; expiry from either key, in seconds or milliseconds",
         input({subscription(1, {}, {{"expiresAt", 0}, {"expires_at", 1'700'000'000}}),
                subscription(2, u"b"_s, {{"expires_at", 1'700'000'000}}, {u"expiresAt"_s}),
                subscription(3, u"c"_s, {}, {u"expiresAt"_s}),
                subscription(4, u"d"_s, {{"expiresAt", 0}, {"expires_at", 0}}),
                subscription(5, u"e"_s, {{"expiresAt", qint64(1'700'000'000'000)}}),
                subscription(6, u"f"_s, {{"expiresAt", 1'767'139'200}, {"expires_at", 1'700'000'000}}),
                subscription(9, u"g"_s, {{"expiresAt", u"1700000000"_s}})}),
         {u"e1@example.com | "_s + active + u" | "_s + nov14 + u" | Продлить"_s,
          u"b | "_s + active + u" | "_s + nov14 + u" | Продлить"_s,
          u"c | "_s + active + u" | "_s + noEnd + u" | Продлить"_s,
          u"d | "_s + active + u" | "_s + noEnd + u" | Продлить"_s,
          u"e | "_s + active + u" | "_s + nov14 + u" | Продлить"_s,
          u"f | "_s + active + u" | "_s + NativeAccountStore::date(1'767'139'200, QTimeZone::utc()) +
              u" | Продлить"_s,
          u"g | "_s + active + u" | "_s + noEnd + u" | Продлить"_s},
         {u"Новая подписка"_s, u"e1@example.com"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s}},
        {"no offers: no term to choose and nothing to price",
         with(input(), [](Input& in) { in.offers.clear(); }),
         {},
         {u"Новая подписка"_s},
         0,
         -1,
         true,
         false,
         false},
        {"days not offered: no term shown as chosen",
         with(input(), [](Input& in) { in.days = 45; }),
         {},
         {u"Новая подписка"_s},
         0,
         -1},
        {"the second plan", with(input(), [](Input& in) { in.days = 90; }), {}, {u"Новая подписка"_s}, 0, 1},
        {"busy: only the pricing stops",
         with(input(), [](Input& in) { in.busy = true; }),
         {},
         {u"Новая подписка"_s},
         0,
         0,
         true,
         false,
         false},
        {"a router for a new subscription: its country too",
         with(input({home}), [](Input& in) { in.router = true; }),
         {u"Дом | "_s + active + u" | "_s + nov14 + u" | Продлить"_s},
         {u"Новая подписка"_s, u"Дом"_s},
         0,
         0,
         true,
         true},
        {"an extension hides the router and its country, whatever they hold",
         with(input({home}),
              [](Input& in) {
                  // Id 7 sits at picker index 1, hence the expected 1. Choosing an existing
                  // subscription is what makes the form an extension.
                  in.selectedSubscription = 7;
                  // Set although the switch is hidden: routerShown must be false while routerOn
                  // still reports true, so the choice is there again when the user returns to a
                  // new subscription.
                  in.router = true;
              }),
         {u"Дом | "_s + active + u" | "_s + nov14 + u" | Продлить"_s},
         {u"Новая подписка"_s, u"Дом"_s},
         1,
         0,
         false,
         false},
        {"a chosen subscription that is gone, or shared: none chosen",
         with(input({subscription(8, u"Семья"_s, {{"shared", true}})}),
              [](Input& in) { in.selectedSubscription = 8; }),
         {u"Семья | "_s + active + u" | "_s + nov14 + u" | -"_s},
         {u"Новая подписка"_s},
         -1,
         0,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is a plain value computed from the input alone, so the cases cannot affect one
        // another and need no reset.
        const Page shown = AccountPageRoutes::page(c.input);
        EXPECT_EQ(cards(shown), c.cards);
        EXPECT_EQ(titles(shown.subscription), c.formSubscriptions);
        // An index into the picker, not an id: 0 is the new subscription, and -1 means the chosen
        // id has no entry. A shared subscription has a card but no entry, so choosing 8 gives -1.
        EXPECT_EQ(shown.subscription.chosen, c.subscriptionChosen);
        // The terms come from the offers alone. Choosing 45 days removes the mark, not the
        // entries, so both titles stay and `chosen` is -1.
        EXPECT_EQ(titles(shown.days),
                  c.input.offers.isEmpty() ? QStringList() : (QStringList{u"1 месяц"_s, u"3 месяца"_s}));
        EXPECT_EQ(shown.days.chosen, c.daysChosen);
        EXPECT_EQ(shown.routerShown, c.router);
        EXPECT_EQ(shown.routerOn, c.input.router) << "the store's value, shown or not";
        EXPECT_EQ(shown.countryShown, c.country);
        // Pricing is off without offers, while busy, and when the chosen subscription is not in
        // the picker. Days that match no offer leave it on: the 45-day case expects true although
        // no term is shown as chosen.
        EXPECT_EQ(shown.quoteEnabled, c.quote);
    }
}

TEST(AccountPageRoutes, EachControlCarriesItsAction) {
    Input in = input({subscription(7, u"Дом"_s), subscription(8, u"Семья"_s, {{"shared", true}})});
    // Adds a second plan of 30 days at index 2, after those of 30 and 90, to show that equal terms
    // are not merged.
    in.offers.append(offer(30, u"1 месяц, ещё раз"_s));
    // The code differs from that of the first country, so the chosen index below cannot be right
    // merely by falling back to the first entry.
    in.routerCountry = 20;
    const Page shown = AccountPageRoutes::page(in);
    ASSERT_EQ(shown.cards.size(), 2);
    // The shared subscription, 8, goes through the same checks. Its card carries an extension
    // action with its own id even though the button is not shown.
    for (const AccountPageRoutes::Card& card : shown.cards) {
        SCOPED_TRACE(card.id);
        // The order of the two actions is part of the comparison: the choice is made first and the
        // tab changes after it.
        EXPECT_EQ(card.goTitle, u"Перейти к VPN"_s);
        // Through the model's choice of a subscription, then home, where its outcome shows.
        EXPECT_EQ(card.go, (QList<AccountAction>{
                               AccountAction::of(AccountCall::GoToVPN, card.id),
                               AccountAction::ofShell(ShellAction::selectTab(FrameRoutes::homeTab))}));
        EXPECT_EQ(card.extend, AccountAction::of(AccountCall::Extend, card.id));
    }
    EXPECT_EQ(shown.subscription.choices.at(1).choose,
              AccountAction::of(AccountCall::ChooseFormSubscription, 7));
    // Id 0 stands for a new subscription, so the first entry carries a real value that clears an
    // earlier choice.
    EXPECT_EQ(shown.subscription.choices.at(0).choose,
              AccountAction::of(AccountCall::ChooseFormSubscription, 0));
    // Two plans of the same days both stay; the first shows as chosen.
    ASSERT_EQ(shown.days.choices.size(), 3);
    // The action names the days, not the position, so the plans at indexes 0 and 2 carry the same
    // action. After either is chosen the first match, index 0, is marked.
    EXPECT_EQ(shown.days.choices.at(2).choose, AccountAction::of(AccountCall::ChooseDays, 30));
    EXPECT_EQ(shown.days.chosen, 0);
    // The switch has a separate action for each new state, with 1 for on and 0 for off.
    EXPECT_EQ(shown.routerChecked, AccountAction::of(AccountCall::ChooseRouter, 1));
    EXPECT_EQ(shown.routerUnchecked, AccountAction::of(AccountCall::ChooseRouter, 0));
    EXPECT_EQ(titles(shown.country), (QStringList{u"Нидерланды"_s, u"Германия"_s}));
    EXPECT_EQ(shown.country.choices.at(0).choose, AccountAction::of(AccountCall::ChooseRouterCountry, 3));
    // Code 20 belongs to the second entry, Germany; the first, the Netherlands, carries 3. The
    // picker reports the entry's index, not the code.
    EXPECT_EQ(shown.country.chosen, 1);
    in.routerCountry = 5;
    EXPECT_EQ(AccountPageRoutes::page(in).country.chosen, -1) << "a code no entry has";
    EXPECT_EQ(shown.quote, AccountAction::of(AccountCall::Quote));
}

TEST(AccountPageRoutes, Payments) {
    struct Case {
        QJsonValue status;
        QString label;
    };
    // A status must match one of the first four strings exactly. "Approved" with a capital, an
    // unlisted word, an empty text, a missing key, null and a number all get the same label, so an
    // unfamiliar status is never shown as paid.
    const Case cases[] = {
        {u"approved"_s, u"Оплачено"_s},
        {u"pending"_s, u"Ожидает оплаты"_s},
        {u"processing"_s, u"Обрабатывается"_s},
        {u"rejected"_s, u"Отклонено"_s},
        {u"paid"_s, u"Уточняется"_s},
        {u"Approved"_s, u"Уточняется"_s},
        {u""_s, u"Уточняется"_s},
        {QJsonValue::Undefined, u"Уточняется"_s},
        {QJsonValue::Null, u"Уточняется"_s},
        {1, u"Уточняется"_s},
    };
    Input in = input();
    for (const Case& c : cases) {
        // The tariff contains markup characters so that the whole-row comparison below shows them
        // passing through as they stand.
        QJsonObject value{{"amount", 1'299}, {"tariff", u"3 месяца <b>&</b>"_s}};
        // Undefined stands for a payment without the key, so nothing is inserted for it; null is a
        // value of its own and goes in.
        if (!c.status.isUndefined())
            value.insert(u"status"_s, c.status);
        // The id is computed before the row is appended, so the first payment gets 10452, the
        // second 10453 and so on.
        in.payments.append(row(10'452 + in.payments.size(), value));
    }
    const Page shown = AccountPageRoutes::page(in);
    EXPECT_EQ(shown.paymentsTitle, u"Платежи"_s);
    // The loop uses one index for both the payments and the cases, so it may run only when the
    // sizes agree.
    ASSERT_EQ(shown.payments.size(), std::size(cases));
    for (qsizetype i = 0; i < shown.payments.size(); ++i) {
        SCOPED_TRACE(cases[i].status.toVariant().toString().toStdString());
        EXPECT_EQ(shown.payments[i].status, cases[i].label);
    }
    // One row is compared whole to fix the formats: the number is the id behind "№", and 1299 is
    // written without a thousands separator.
    EXPECT_EQ(shown.payments[0], (AccountPageRoutes::PaymentRow{10'452, u"№10452"_s, u"1299 ₽"_s,
                                                                u"3 месяца <b>&</b>"_s, u"Оплачено"_s}));

    // Amounts are whole roubles: a fraction is cut, anything but a number is 0.
    in.payments = {row(1, {{"amount", 99.9}}), row(2, {{"amount", u"299"_s}}), row(3, {})};
    // 99.9 becomes 99, not 100, and the text "299" is not parsed but shown as 0. The third row has
    // only an id, and its missing tariff reads as empty.
    const Page odd = AccountPageRoutes::page(in);
    EXPECT_EQ(odd.payments[0].amount, u"99 ₽"_s);
    EXPECT_EQ(odd.payments[1].amount, u"0 ₽"_s);
    EXPECT_EQ(odd.payments[2].tariff, QString());
}

TEST(AccountPageRoutesEnglish, Texts) {
    if (!I18n::english())
        GTEST_SKIP() << "needs the English interface";
    // A zero date with no second key gives the text for an unlimited subscription.
    Input in = input({subscription(7, u"Дом"_s, {{"expiresAt", 0}})});
    // The status alone is enough to build a row; the amount and the tariff may be missing.
    in.payments = {row(1, {{"status", "pending"}})};
    const Page shown = AccountPageRoutes::page(in);
    const AccountPageRoutes::Card& card = shown.cards.at(0);
    // The name stays Russian in an English interface because it is the portal's data, while the
    // state, the expiry and the buttons are translated.
    EXPECT_EQ(card.name, u"Дом"_s) << "the portal's name, as it stands";
    EXPECT_EQ(card.state, u"Subscription active"_s);
    EXPECT_EQ(card.expiry, u"No end date"_s);
    EXPECT_EQ(card.goTitle, u"Go to VPN"_s);
    EXPECT_EQ(card.extendTitle, u"Extend"_s);
    EXPECT_EQ(shown.formTitle, u"Purchase and renewal"_s);
    EXPECT_EQ(titles(shown.subscription).first(), u"New subscription"_s);
    EXPECT_EQ(shown.days.label, u"Term"_s);
    EXPECT_EQ(shown.routerTitle, u"For a router"_s);
    EXPECT_EQ(titles(shown.country), (QStringList{u"Netherlands"_s, u"Germany"_s}));
    EXPECT_EQ(shown.quoteTitle, u"Calculate price"_s);
    EXPECT_EQ(shown.paymentsTitle, u"Payments"_s);
    EXPECT_EQ(shown.payments.at(0).status, u"Awaiting payment"_s);
}
