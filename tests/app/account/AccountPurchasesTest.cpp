// Pricing, ordering with the price and link checks, protection orders and the protection switch.
#include "AccountStoreFixture.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

using A = FakeCabinet;

const QString confirmPrice = u"Не удалось подтвердить стоимость."_s;

} // namespace

TEST_F(AccountStoreTest, AnExtensionQuoteMustRepeatWhatWasAsked) {
    // Holds values that no reply in this test gives, so a refused quote that still replaced the
    // purchase would show.
    const Purchase earlier{QUuid::createUuid(), 1, 1, 1, u"раньше"_s, false, 3, {}};
    // These two values are the question. The reply must repeat both, 7 and 30, before its price is
    // accepted.
    accountStore->selectedSubscription.set(7);
    accountStore->days.set(30);
    // The portal wraps the offer in a "quote" object; its label becomes the purchase's title.
    const auto quote = [](qint64 sid, qint64 days, qint64 price) {
        return QJsonObject{{"ok", true},
                           {"quote", QJsonObject{{"subscription_id", sid},
                                                 {"days", days},
                                                 {"price", price},
                                                 {"label", "Продление"}}}};
    };
    // The acceptable reply is 7, 30 and 300. The first four cases change one of these numbers
    // each, and the last two have no usable quote object, so a price at the top level does not
    // count.
    const std::pair<const char*, QJsonObject> refused[] = {
        {"another subscription", quote(8, 30, 300)},
        {"other days", quote(7, 31, 300)},
        {"a zero price", quote(7, 30, 0)},
        {"a negative price", quote(7, 30, -300)},
        {"no quote", {{"ok", true}, {"price", 300}}},
        {"a quote that is not an object", {{"quote", "300"}}},
    };
    for (const auto& [what, reply] : refused) {
        SCOPED_TRACE(what);
        // The purchase and the note are set again in each round, since the note would otherwise
        // still hold the refusal from the round before.
        accountStore->purchase.set(earlier);
        accountStore->note.set(before);
        cabinet.answer(A::quotePath(7), reply);
        finish(accountStore->quote());
        EXPECT_EQ(accountStore->note(), confirmPrice);
        EXPECT_EQ(accountStore->purchase(), earlier);
    }
    // The days travel in the query, while the subscription is part of the path.
    EXPECT_EQ(portal.server.requests(A::quotePath(7)).last().url.query(), u"kind=extend&days=30"_s);

    // Clears the last refusal, so the check at the end shows that a successful quote leaves the
    // note alone.
    accountStore->note.set(before);
    cabinet.answer(A::quotePath(7), quote(7, 30, 300));
    finish(accountStore->quote());
    ASSERT_TRUE(accountStore->purchase());
    const Purchase made = *accountStore->purchase();
    // The id is random, so it is copied into the expected value here and checked separately below:
    // it must not be null and must differ from the earlier purchase's.
    EXPECT_EQ(made, (Purchase{made.id, 7, 30, 300, u"Продление"_s, false, 3, {}}));
    EXPECT_FALSE(made.id.isNull());
    EXPECT_NE(made.id, earlier.id);
    EXPECT_EQ(accountStore->note(), before);
}

TEST_F(AccountStoreTest, ANewSubscriptionIsPricedFromTheOffers) {
    const Purchase earlier{QUuid::createUuid(), 1, 1, 1, u"раньше"_s, false, 3, {}};
    struct Case {
        const char* what;
        QList<Item> offers;
        bool router;
        // Empty means that pricing succeeds; only then is `amount` compared.
        std::optional<QString> failure;
        qint64 amount;
    };
    // The plain plan has no router price; the other costs 299, or 499 with a router.
    const Item plain{30, A::planRow(30, 299)};
    const Item withRouter{30, A::planRow(30, 299, 499)};
    // There are two separate failures: no offer for the 30 days asks the user to choose a term,
    // while an offer without a positive price for the chosen mode is unavailable. A router never
    // falls back to the plain 299. In the last case a 90-day plan stands first, so taking the
    // first offer instead of matching the days would give the wrong amount.
    const Case cases[] = {
        {"no offers loaded", {}, false, u"Выберите срок."_s, 0},
        {"no offer of these days", {Item{90, A::planRow(90, 799)}}, false, u"Выберите срок."_s, 0},
        {"router without a router price", {plain}, true, u"Тариф недоступен."_s, 0},
        {"a zero price", {Item{30, A::planRow(30, 0)}}, false, u"Тариф недоступен."_s, 0},
        {"the plan's price", {withRouter}, false, std::nullopt, 299},
        {"the router price", {Item{90, A::planRow(90, 1)}, withRouter}, true, std::nullopt, 499},
    };
    // Differs from the 3 used in the other tests, so it must have come from this field. The
    // purchase keeps it even when the router is off.
    accountStore->routerCountry.set(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        accountStore->offers.set(c.offers);
        accountStore->router.set(c.router);
        accountStore->purchase.set(earlier);
        accountStore->note.set(before);
        finish(accountStore->quote());
        // A success must leave the note as it was, so the expected text is then the one set above.
        EXPECT_EQ(accountStore->note(), c.failure.value_or(before));
        if (c.failure) {
            EXPECT_EQ(accountStore->purchase(), earlier);
            continue;
        }
        ASSERT_TRUE(accountStore->purchase());
        const Purchase made = *accountStore->purchase();
        // Subscription 0 marks a new one. The test chooses neither a subscription nor a term, so
        // the 0 and the 30 are the store's starting values.
        EXPECT_EQ(made, (Purchase{made.id, 0, 30, c.amount, u"30 дней"_s, c.router, 5, {}}));
    }
    EXPECT_TRUE(portal.server.requests().isEmpty()) << "a new subscription is priced without asking";
}

TEST_F(AccountStoreTest, AnOrderOpensOnlyAConfirmedPriceAndASafeLink) {
    const QString amountText =
        u"Заявка создана, но сумму нужно уточнить. Не оплачивайте повторно; обновите список платежей."_s;
    const QString linkText = u"Заявка сохранена. Ссылка оплаты пока недоступна; обновите список платежей."_s;
    const QString good = u"https://pay.example.com/checkout/7000?sum=299"_s;
    // The link is a QJsonValue so that a case can send a number in its place.
    const auto reply = [](qint64 payment, qint64 amount, const QJsonValue& link) {
        return QJsonObject{{"ok", true}, {"payment_id", payment}, {"amount", amount}, {"pay_url", link}};
    };
    struct Case {
        const char* what;
        QJsonObject reply;
        QString note;
    };
    // The good reply is payment 7000, amount 299 and an https link. The amount and the payment id
    // come first: any difference, even a rouble less, gives the amount text although the link is
    // good. Only then does the link decide. QUrl lower-cases a scheme while parsing, so the case
    // with capitals tells a check of the received text from a check of the parsed URL.
    const Case cases[] = {
        {"a rouble more", reply(7000, 300, good), amountText},
        {"a rouble less", reply(7000, 298, good), amountText},
        {"no payment id", reply(0, 299, good), amountText},
        {"a payment id as text", {{"payment_id", "7000"}, {"amount", 299}, {"pay_url", good}}, amountText},
        {"no link", reply(7000, 299, u""_s), linkText},
        {"a link that is not text", reply(7000, 299, 5), linkText},
        {"plain HTTP", reply(7000, 299, u"http://pay.example.com/checkout/7000"_s), linkText},
        {"a scheme in capitals", reply(7000, 299, u"HTTPS://pay.example.com/checkout/7000"_s), linkText},
        {"a user name", reply(7000, 299, u"https://user@pay.example.com/checkout/7000"_s), linkText},
        {"a password only", reply(7000, 299, u"https://:pw@pay.example.com/checkout/7000"_s), linkText},
        {"not a URL", reply(7000, 299, u"https://pay example com/"_s), linkText},
    };
    // The amount the user confirmed, 299, is what each reply is compared with.
    const Purchase order{QUuid::createUuid(), 0, 30, 299, u"30 дней"_s, false, 3, {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cabinet.answer(A::orderPath, c.reply);
        finish(accountStore->pay(order));
        EXPECT_EQ(accountStore->note(), c.note);
    }
    // Checked once after the loop, so it covers every refused reply.
    EXPECT_TRUE(seams.urls.opened.isEmpty());
    EXPECT_EQ(sent(A::overviewPath), 0) << "a refused order does not refresh the account";
    EXPECT_EQ(accountStore->purchase(), std::nullopt) << "paying never touches the prepared order";

    cabinet.answer(A::orderPath, reply(7000, 299, good));
    finish(accountStore->pay(order));
    // The URL is opened exactly as received, its query included.
    EXPECT_EQ(seams.urls.opened, QList<QUrl>{QUrl(good)});
    EXPECT_EQ(accountStore->note(), u"Заявка №7000 создана. После оплаты обновите аккаунт."_s);
    // The refresh goes on after the payment itself has finished, so the test waits for its request
    // and then for loading to end. The count is read again after that to catch a second refresh.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent(A::overviewPath) == 1; }, 5000)) << "the account refresh";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    EXPECT_EQ(sent(A::overviewPath), 1);
    // An order for a new subscription sends no expected amount; the price is compared only when
    // the reply comes.
    EXPECT_EQ(cabinet.bodies(A::orderPath).last(),
              (QJsonObject{{"days", 30}, {"router", false}, {"router_country", 3}}));
}

TEST_F(AccountStoreTest, AnExtensionOrderNamesTheExpectedAmount) {
    // No reply is set in this test: the fake cabinet's own quote prices 90 days at 900, and its
    // order reply supplies the link checked below.
    accountStore->selectedSubscription.set(7);
    accountStore->days.set(90);
    finish(accountStore->quote());
    ASSERT_TRUE(accountStore->purchase());
    finish(accountStore->pay(*accountStore->purchase()));
    // Comparing the whole list also proves that one order was sent. The 900 comes from the quote,
    // so the portal can compare it with its own price.
    EXPECT_EQ(cabinet.bodies(A::extendPath(7)),
              (QList<QJsonObject>{{{"days", 90}, {"expected_amount", 900}}}));
    EXPECT_EQ(portal.server.requests(A::extendPath(7)).value(0).url.query(), u"kind=extend"_s);
    EXPECT_EQ(seams.urls.opened, QList<QUrl>{QUrl(u"https://pay.example.com/checkout/7001"_s)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent(A::overviewPath) == 1; }, 5000));
}

TEST_F(AccountStoreTest, ProtectionIsPricedByItsKey) {
    accountStore->prices.set({{"adblock", 99}, {"security", 149}, {"upgrade", 60}});
    struct Case {
        qint64 bought;
        QString kind;
        qint64 amount;
        QString title;
    };
    // Kind "a" costs the adblock price, 99, whatever is already bought. Kind "s" costs the full
    // 149 when `bought` is 0 or -1, and the upgrade price, 60, when it is 1 or 2. The title is the
    // same for a full purchase and an upgrade.
    const Case cases[] = {
        {0, u"a"_s, 99, u"Без рекламы"_s},   {1, u"a"_s, 99, u"Без рекламы"_s},
        {0, u"s"_s, 149, u"Безопасность"_s}, {1, u"s"_s, 60, u"Безопасность"_s},
        {2, u"s"_s, 60, u"Безопасность"_s},  {-1, u"s"_s, 149, u"Безопасность"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bought);
        SCOPED_TRACE(c.kind.toStdString());
        // Cleared so that the purchase read below must come from this round.
        accountStore->purchase.set(std::nullopt);
        // The price is taken from the loaded `prices`, so the purchase can be read straight after
        // the call.
        accountStore->prepareProtection(Item{8, A::protectionRow(8, c.bought)}, c.kind);
        ASSERT_TRUE(accountStore->purchase());
        const Purchase made = *accountStore->purchase();
        // A protection purchase has no term, so its days are 0, and the kind fills the last field,
        // which is empty in a VPN purchase.
        EXPECT_EQ(made, (Purchase{made.id, 8, 0, c.amount, c.title, false, 3, c.kind}));
    }

    // The last case left a "s" purchase of 149 for subscription 8. The busy attempt below would
    // make one with the same price and title, so the id is what would tell them apart.
    const Purchase earlier = *accountStore->purchase();
    // A price of zero counts as no price and is not offered as a free purchase.
    accountStore->prices.set({{"adblock", 0}, {"security", 149}});
    accountStore->prepareProtection(Item{8, A::protectionRow(8)}, u"a"_s);
    EXPECT_EQ(accountStore->purchase(), earlier) << "no price";
    accountStore->busy.set(true);
    accountStore->prepareProtection(Item{8, A::protectionRow(8)}, u"s"_s);
    accountStore->busy.set(false);
    EXPECT_EQ(accountStore->purchase(), earlier) << "busy";
    // Both refusals are silent: the purchase stays and no note appears.
    EXPECT_EQ(accountStore->note(), QString());
}

TEST_F(AccountStoreTest, AProtectionOrderChecksAmountIdAndLink) {
    const QString unclear =
        u"Сумму или ссылку оплаты нужно уточнить. Проверьте заявку перед повторной оплатой."_s;
    // The kind in the last field sends this order to the protection endpoint instead of the VPN
    // one.
    const Purchase order{QUuid::createUuid(), 7, 0, 99, u"Без рекламы"_s, false, 3, u"a"_s};
    // The link's key is "url" here, while a VPN order's reply uses "pay_url".
    const auto reply = [](qint64 payment, qint64 amount, const QString& url) {
        return QJsonObject{{"ok", true}, {"payment_id", payment}, {"amount", amount}, {"url", url}};
    };
    // The accepted reply is 9100, 99 and an https link without user information. Each case breaks
    // one of these, and all of them give the same note, unlike VPN orders, where the amount and
    // the link have separate texts.
    const std::pair<const char*, QJsonObject> refused[] = {
        {"another amount", reply(9100, 100, u"https://pay.example.com/p"_s)},
        {"no payment id", reply(0, 99, u"https://pay.example.com/p"_s)},
        {"plain HTTP", reply(9100, 99, u"http://pay.example.com/p"_s)},
        {"a user name", reply(9100, 99, u"https://user:pw@pay.example.com/p"_s)},
        {"no link", reply(9100, 99, u""_s)},
    };
    for (const auto& [what, r] : refused) {
        SCOPED_TRACE(what);
        cabinet.answer(A::buyPath, r);
        finish(accountStore->pay(order));
        EXPECT_EQ(accountStore->note(), unclear);
    }
    EXPECT_TRUE(seams.urls.opened.isEmpty());

    cabinet.answer(A::buyPath, reply(9100, 99, u"https://pay.example.com/p"_s));
    finish(accountStore->pay(order));
    EXPECT_EQ(seams.urls.opened, QList<QUrl>{QUrl(u"https://pay.example.com/p"_s)});
    EXPECT_EQ(accountStore->note(), u"Заявка на защиту создана. После оплаты обновите этот раздел."_s);
    // The request names no amount, so comparing the reply's amount with the confirmed 99 is what
    // keeps a changed price from being opened.
    EXPECT_EQ(cabinet.bodies(A::buyPath).last(), (QJsonObject{{"subscription_id", 7}, {"kind", "a"}}));
    EXPECT_EQ(sent(A::overviewPath), 0) << "only a VPN order refreshes the account";
}

TEST_F(AccountStoreTest, ToggleSwitchesThenReloads) {
    // The reload's answer also carries prices, which the switch itself does not supply, so finding
    // them in the store proves that the section was loaded again.
    cabinet.answer(A::protectPath, {{"subscriptions", A::array({A::protectionRow(7, 1, true)})},
                                    {"prices", QJsonObject{{"upgrade", 60}}}});
    accountStore->note.set(before);
    finish(accountStore->toggle(Item{7, A::protectionRow(7, 1)}));
    // Methods and paths are collected across all requests because counts per path would not show
    // that the switch came before the reload. A reload sent first could bring back the old state.
    QStringList order;
    for (const FakeRequest& r : portal.server.requests())
        order.append(QString::fromUtf8(r.method) + u' ' + r.path());
    EXPECT_EQ(order, (QStringList{u"POST "_s + A::togglePath, u"GET "_s + A::protectPath}));
    EXPECT_EQ(cabinet.bodies(A::togglePath), (QList<QJsonObject>{{{"subscription_id", 7}}}));
    EXPECT_EQ(accountStore->protection(), (QList<Item>{{7, A::protectionRow(7, 1, true)}}));
    EXPECT_EQ(accountStore->prices(), (QJsonObject{{"upgrade", 60}}));
    // A successful switch reports nothing, so the earlier note stays.
    EXPECT_EQ(accountStore->note(), before);
}
