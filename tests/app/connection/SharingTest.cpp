// Sharing a subscription, inviting a friend, leaving, renaming, copying the link and the protection pages.
#include "ConnectionFixture.h"
#include "Translation.h"

using namespace Qt::StringLiterals;

namespace {

// Fallback for a failed share whose reply carries no usable message, such as a number under
// "message" or a body that is no JSON.
const QString shareFailed = u"Не получилось поделиться. Попробуйте ещё раз."_s;
// Every way of failing to find the share to leave ends in this one line, whether the list failed,
// held no match or was no list.
const QString notFound = u"Не нашли эту подписку. Обновите аккаунт."_s;
// Title of the dialog that follows a copied link, the same for sharing a subscription and for
// inviting a friend.
const QString linkCopied = u"Ссылка-приглашение скопирована"_s;

// Scripts one dialog answer: the index of the pressed button and the text of a single field. In
// these tests button 0 carries the action out and button 1 cancels it. Without a text the answer
// still holds one field, an empty one.
DialogAnswer chosen(int button, const QString& text = {}) {
    return DialogAnswer{button, {}, {text}};
}

// Signed-in model whose status lines are recorded in order. The tests script the dialog answers
// and the portal replies first, then call the model, since its requests run on while the test
// waits.
class SharingTest : public ConnectionTest {
protected:
    SharingTest() {
        signIn();
        // Set after signIn(), so lines written while signing in stay out of the list. Tests
        // compare positions in it and never clear it.
        model.vpnMessage.setObserver([this](const QString&) { messages.append(model.vpnMessage()); });
    }

    // Runs the model until `done` holds, then lets whatever it started end.
    template <typename Condition>
    bool until(Condition done) {
        // The result is kept instead of returned at once, so that even a condition that timed out
        // is followed by the wait for loading to end. Otherwise a late reply could spill into the
        // next case of a loop.
        const bool reached = QTest::qWaitFor(done, 5000);
        return QTest::qWaitFor([&] { return !model.isLoading(); }, 5000) && settled() && reached;
    }
    // Gives a request the model should not send the time to arrive.
    void linger() { QTest::qWait(100); }

    // The first status line `action` leads to (a refresh it starts may write another after it).
    template <typename Action>
    QString firstMessage(Action action) {
        // The index the next message will get. With 3 lines recorded, the action's first line is
        // messages[3], whatever a refresh appends after it.
        const qsizetype from = messages.size();
        action();
        EXPECT_TRUE(until([&] { return messages.size() > from; }));
        // value() gives an empty string when no message came, so a timeout shows up as a failed
        // comparison and not as an index out of range.
        return messages.value(from);
    }

    // Counts from the last clearLog(). Tests that don't clear the log must compare with a count
    // taken beforehand.
    qsizetype overviews() const { return portalRequests(FakePortal::overviewPath); }

    QStringList messages;
};

} // namespace

TEST_F(SharingTest, ShareWithoutNicknameCopiesTheInvitationLink) {
    portal.answerShare(FakeResponse::json({{"kind", "link"}, {"link", "https://t.me/bot?start=inv1"}}));
    // A nickname of nothing but white space counts as none, so the request below must carry no
    // "username" key at all.
    seams.dialogs.answers = {chosen(0, u" \n "_s)};

    // The outcome of a copied link is told in a second dialog, so the status line must stay as it
    // was; the last check compares with this count.
    const qsizetype messagesBefore = messages.size();
    model.shareSubscription(home, u"Дом"_s);
    // ASSERT, because the lines below index both dialogs. The references are taken only once both
    // are in the list, as a growing list may move its entries.
    ASSERT_TRUE(until([&] { return seams.dialogs.requests.size() == 2; }));
    const DialogRequest& ask = seams.dialogs.requests[0];
    EXPECT_EQ(ask.message, u"Поделиться · Дом"_s);
    EXPECT_EQ(ask.buttons, (QStringList{u"Пригласить"_s, u"Отмена"_s}));
    ASSERT_EQ(ask.fields.size(), 1);
    EXPECT_EQ(ask.fields[0].size, QSize(260, 24));
    EXPECT_TRUE(ask.fields[0].text.isEmpty());
    EXPECT_TRUE(ask.informativeText.contains(ask.fields[0].placeholder));

    // Comparing the whole list also proves that exactly one request went out.
    EXPECT_EQ(portal.bodies(FakePortal::sharePath), (QList<QJsonObject>{{{"subscription_id", home}}}));
    EXPECT_EQ(seams.pasteboard.text(), u"https://t.me/bot?start=inv1"_s);
    const DialogRequest& copied = seams.dialogs.requests[1];
    EXPECT_EQ(copied.message, linkCopied);
    EXPECT_EQ(
        copied.informativeText,
        u"Перешлите её человеку — она действует 7 дней и сработает один раз:\n\nhttps://t.me/bot?start=inv1"_s);
    EXPECT_TRUE(copied.buttons.isEmpty()); // OK alone
    EXPECT_EQ(messages.size(), messagesBefore);
}

TEST_F(SharingTest, ShareWithNicknameSendsItCutAndNamesIt) {
    // The reply carries a link although its kind is "direct". The kind decides: the link must not
    // reach the pasteboard.
    portal.answerShare(FakeResponse::json({{"kind", "direct"}, {"link", "https://t.me/unused"}}));
    const QString nickname = u"@"_s + QString(39, u'ж'); // 40 characters
    seams.dialogs.answers = {chosen(0, u"  "_s + nickname + u"\t"_s)};
    // White space goes first, then the cut: the 40 characters left become 33, the @ and 32
    // letters. Cutting before trimming would lose two more letters to the leading spaces.
    const QString sent = nickname.left(33);
    EXPECT_EQ(firstMessage([&] { model.shareSubscription(home, u"Дом"_s); }),
              u"Приглашение отправлено "_s + sent +
                  u" в Telegram. Как только примет — подписка появится у него."_s);
    EXPECT_EQ(portal.bodies(FakePortal::sharePath),
              (QList<QJsonObject>{{{"subscription_id", home}, {"username", sent}}}));
    // text() is an optional here; empty means that nothing was copied, not that an empty text was.
    EXPECT_FALSE(seams.pasteboard.text());
}

TEST_F(SharingTest, ShareFailures) {
    struct Case {
        const char* what;
        FakeResponse reply;
        QString shown;
    };
    // A text under "message" is shown as it stands, anything else gives way to the general line. A
    // 200 with an empty link has a line of its own, although a nickname was typed: the reply's
    // kind is "link".
    const Case cases[] = {
        {"the portal's message", FakeResponse::json({{"message", "Уже приглашён"}}, 409), u"Уже приглашён"_s},
        {"a message that is no text", FakeResponse::json({{"message", 5}}, 500), shareFailed},
        {"not JSON", FakeResponse::text("oops", 502), shareFailed},
        {"200 without a link", FakeResponse::json({{"kind", "link"}, {"link", ""}}),
         u"Не получилось создать ссылку. Попробуйте ещё раз."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.answerShare(c.reply);
        seams.dialogs.answers = {chosen(0, u"@anna"_s)};
        EXPECT_EQ(firstMessage([&] { model.shareSubscription(home, u"Дом"_s); }), c.shown);
    }
    EXPECT_FALSE(seams.pasteboard.text());

    // Cancelled, nothing goes out.
    portal.server.clearLog();
    // The typed nickname must not matter once button 1 is pressed. The log was just cleared, so
    // the shares sent by the cases above don't count.
    seams.dialogs.answers = {chosen(1, u"@anna"_s)};
    model.shareSubscription(home, u"Дом"_s);
    linger();
    EXPECT_EQ(portalRequests(FakePortal::sharePath), 0);
}

// Leaving takes two requests: the list of received shares, then a POST for the share whose
// subscription_id matches. Each case breaks the first step, so the second must not happen.
TEST_F(SharingTest, LeaveNeedsTheFirstMatchingShare) {
    const QJsonObject other{{"subscription_id", 9}, {"id", 3}};
    struct Case {
        const char* what;
        FakeResponse shares;
    };
    // The failed list holds a perfectly good match, so the status has to be checked before the
    // body. In the third case the search stops at the first match, with id 0, and doesn't go on to
    // the usable id 4 behind it.
    const Case cases[] = {
        {"not among the received shares", FakeResponse::json({{"received", QJsonArray{other}}})},
        {"the list failed",
         FakeResponse::json({{"received", QJsonArray{QJsonObject{{"subscription_id", home}, {"id", 4}}}}},
                            500)},
        {"the first match has no positive id",
         FakeResponse::json({{"received", QJsonArray{other, QJsonObject{{"subscription_id", home}, {"id", 0}},
                                                     QJsonObject{{"subscription_id", home}, {"id", 4}}}}})},
        {"no received list", FakeResponse::json({{"received", "none"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.answerShares(c.shares);
        seams.dialogs.answers = {chosen(0)};
        EXPECT_EQ(firstMessage([&] { model.leaveSubscription(home, u"Общая"_s); }), notFound);
    }
    EXPECT_EQ(seams.dialogs.requests[0].message, u"Выйти из подписки «Общая»?"_s);
    // The roles stand in button order, so the destructive one is button 0, the one the cases above
    // pressed.
    EXPECT_EQ(seams.dialogs.requests[0].roles,
              (QList<DialogRequest::Role>{DialogRequest::Role::Destructive, DialogRequest::Role::Cancel}))
        << "Return keeps the subscription";
    // The log is not cleared between the cases, so one look at the end covers all four. The local
    // copy makes begin() and end() belong to the same list.
    const QList<FakeRequest> all = portal.server.requests();
    EXPECT_TRUE(
        std::none_of(all.begin(), all.end(), [](const FakeRequest& r) { return r.method == "POST"; }));
}

TEST_F(SharingTest, LeaveSendsTheShareAndRefreshes) {
    portal.answerShares(
        FakeResponse::json({{"received", QJsonArray{QJsonObject{{"subscription_id", 9}, {"id", 3}},
                                                    QJsonObject{{"subscription_id", home}, {"id", 12}}}}}));
    // The path takes the id of the share, 12, and not that of the subscription.
    portal.answerLeave(12, FakeResponse::json({{"ok", true}}));
    // Signing in may have asked for overviews already, so the checks below count from here.
    const qsizetype overviewsBefore = overviews();

    seams.dialogs.answers = {chosen(1)}; // cancelled: not even the list is asked for
    model.leaveSubscription(home, u"Общая"_s);
    linger();
    EXPECT_EQ(portalRequests(FakePortal::sharesPath), 0);

    seams.dialogs.answers = {chosen(0)};
    EXPECT_EQ(firstMessage([&] { model.leaveSubscription(home, u"Общая"_s); }),
              u"Готово: подписка больше не используется на этом аккаунте."_s);
    // One request with an empty object as its body: the share is named by the path alone.
    EXPECT_EQ(portal.bodies(FakePortal::leavePath(12)), (QList<QJsonObject>{QJsonObject{}}));
    // The message may come before the refresh has reached the portal, hence a wait and not a plain
    // comparison.
    EXPECT_TRUE(until([&] { return overviews() == overviewsBefore + 1; }));

    // A refusal shows the portal's own text and must not refresh, so the overview count below
    // stays where it was.
    portal.answerLeave(12, FakeResponse::json({{"message", "Владелец запретил"}}, 403));
    seams.dialogs.answers = {chosen(0)};
    EXPECT_EQ(firstMessage([&] { model.leaveSubscription(home, u"Общая"_s); }), u"Владелец запретил"_s);
    EXPECT_EQ(overviews(), overviewsBefore + 1);
}

TEST_F(SharingTest, Rename) {
    const QString flag = u"🇷🇺"_s; // one character for the user, four code units
    // 40 flags make 160 code units. The limit of 32 counts characters as the user sees them, so
    // 128 units are kept; a cut after 32 units would leave only 8 flags.
    QString forty;
    for (int i = 0; i < 40; ++i)
        forty += flag;
    struct Case {
        const char* what;
        QString typed;
        FakeResponse reply;
        QString sent;
        QString shown;
        bool refreshed;
    };
    // Names are trimmed, and a blank one is sent as an empty title, which brings the standard name
    // back. Unlike sharing and leaving, a failed rename doesn't show the portal's message but a
    // fixed line.
    const Case cases[] = {
        {"a name", u"  Ноутбук \n"_s, FakeResponse::json({{"ok", true}}), u"Ноутбук"_s,
         u"Подписка теперь называется «Ноутбук»."_s, true},
        {"empty", u" "_s, FakeResponse::json({{"ok", true}}), u""_s,
         u"Вернули стандартное название подписки."_s, true},
        {"40 characters", forty, FakeResponse::json({{"ok", true}}), forty.left(32 * flag.size()),
         u"Подписка теперь называется «"_s + forty.left(32 * flag.size()) + u"»."_s, true},
        {"a failure with a message", u"Дом"_s, FakeResponse::json({{"message", "внутренняя ошибка"}}, 500),
         u"Дом"_s, u"Не удалось переименовать подписку. Попробуйте ещё раз."_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts with an empty log, so below exactly one title request and either one
        // overview or none are expected.
        portal.server.clearLog();
        portal.answerTitle(home, c.reply);
        seams.dialogs.answers = {chosen(0, c.typed)};
        EXPECT_EQ(firstMessage([&] { model.renameSubscription(home, u"Старое"_s); }), c.shown);
        EXPECT_EQ(portal.bodies(FakePortal::titlePath(home)), (QList<QJsonObject>{{{"title", c.sent}}}));
        EXPECT_EQ(overviews(), c.refreshed ? 1 : 0);
    }
    const DialogRequest& ask = seams.dialogs.requests.last();
    // The field opens with the current name. value(0) yields a default when there is no field, so
    // a missing one fails the comparison without stopping the test.
    EXPECT_EQ(ask.fields.value(0).text, u"Старое"_s);
    EXPECT_EQ(ask.fields.value(0).size, QSize(260, 24));
    EXPECT_EQ(ask.buttons.value(0), u"Сохранить"_s);
}

TEST_F(SharingTest, CopyLink) {
    // Active, with a link and not a router: copyLink() needs all three. The copies below break one
    // condition each, so every one of them is tested on its own.
    VPNSubscription usable;
    usable.id = home;
    usable.active = true;
    usable.hasConnectionLink = true;

    // Only a subscription usable on this computer asks for its link.
    VPNSubscription router = usable, inactive = usable, linkless = usable;
    router.isRouter = true;
    inactive.active = false;
    linkless.hasConnectionLink = false;
    portal.server.clearLog();
    // Emptied so that a note written for one of the unusable subscriptions would be noticed: they
    // are passed over in silence.
    model.note.set({});
    for (const VPNSubscription& s : {router, inactive, linkless})
        model.copyLink(s);
    linger();
    EXPECT_EQ(portalRequests(FakePortal::linkPath(home)), 0);
    EXPECT_TRUE(model.note().isEmpty());

    struct Case {
        const char* what;
        FakeResponse reply;
        QString note;
        std::optional<QString> copied;
    };
    // The scheme is compared without regard to case, but the link is copied exactly as received. A
    // 200 with an unsuitable address or with 1 in place of true counts as a failure and names the
    // status it came with; 401 has its own text.
    const Case cases[] = {
        {"a web link", FakeResponse::json({{"ok", true}, {"url", "HTTPS://sub.example.com/s/7"}}),
         u"Ссылка скопирована. Не пересылайте её посторонним."_s, u"HTTPS://sub.example.com/s/7"_s},
        {"another scheme", FakeResponse::json({{"ok", true}, {"url", "vless://id@sub.example.com:443"}}),
         u"Не удалось получить ссылку на подписку (HTTP 200)."_s, std::nullopt},
        {"ok is no Boolean", FakeResponse::json({{"ok", 1}, {"url", "https://sub.example.com/s/7"}}),
         u"Не удалось получить ссылку на подписку (HTTP 200)."_s, std::nullopt},
        {"the session ended", FakeResponse::json({{"ok", false}}, 401), u"Сессия истекла. Войдите снова."_s,
         std::nullopt},
        {"a server error", FakeResponse::text("down", 503),
         u"Не удалось получить ссылку на подписку (HTTP 503)."_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are reset in each round. A link left from the first case would look like a copy in
        // the next ones, and a note left over would end the wait below at once.
        seams.pasteboard.copy(std::nullopt);
        model.note.set({});
        portal.answerLink(home, c.reply);
        model.copyLink(usable);
        ASSERT_TRUE(until([&] { return !model.note().isEmpty(); }));
        EXPECT_EQ(model.note(), c.note);
        EXPECT_EQ(seams.pasteboard.text(), c.copied);
    }
}

TEST_F(SharingTest, OptionsAndSections) {
    model.openOption(u"traffic"_s);
    EXPECT_EQ(model.nativeAccountSection(), u"traffic"_s);
    EXPECT_EQ(model.selectedTab(), VelmoraModel::accountTab);
    // Leaves the account tab, so that the check below shows openSupport() selecting it by itself.
    model.selectedTab.set(0);
    model.openSupport();
    EXPECT_EQ(model.nativeAccountSection(), u"support"_s);
    EXPECT_EQ(model.selectedTab(), VelmoraModel::accountTab);
    linger();
    // Sections the app shows itself need no link from the portal.
    EXPECT_EQ(portalRequests(FakePortal::protectLinkPath), 0);

    model.selectedSubscriptionID.set(home);
    // Only an address with the portal's origin and this path is opened as received. The cases vary
    // one thing at a time: the path, the site, then the status.
    const QString entry = portal.server.origin() + u"/protect/enter?t=abc"_s;
    const QUrl fallback = portal.server.url(u"/account/vpn"_s);
    struct Case {
        const char* what;
        FakeResponse reply;
        QUrl opened;
    };
    const Case cases[] = {
        {"the entry page", FakeResponse::json({{"url", entry}}), QUrl(entry)},
        {"another page of the portal",
         FakeResponse::json({{"url", portal.server.origin() + u"/protect/x?"_s}}), fallback},
        {"another site's entry page", FakeResponse::json({{"url", "https://evil.example/protect/enter?t=1"}}),
         fallback},
        {"a failure", FakeResponse::json({{"url", entry}}, 500), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seams.urls.opened.clear();
        portal.answerProtectLink(c.reply);
        model.openOption(u"keenetic"_s);
        ASSERT_TRUE(until([&] { return !seams.urls.opened.isEmpty(); }));
        // Comparing the whole list also rules out a second page, such as the fallback opened on
        // top of the entry page.
        EXPECT_EQ(seams.urls.opened, QList<QUrl>{c.opened});
    }
    // The option's name and the selected subscription travel together, which is why the selection
    // was set before the loop.
    EXPECT_EQ(portal.bodies(FakePortal::protectLinkPath).value(0),
              (QJsonObject{{"open", "keenetic"}, {"subscription_id", home}}));
}

TEST_F(SharingTest, InviteFriend) {
    const QJsonObject base{{"link", "https://t.me/bot?start=ref5"},
                           {"share_text", "Попробуй VPN"},
                           {"invited", 4},
                           {"paid", 2},
                           {"limit", 10}};
    // The reply has no count of rewards, so it is shown as 0, while the limit of 10 comes from the
    // reply.
    const QString figures = u"Отправьте её другу:\n\nhttps://t.me/bot?start=ref5\n\nПришли: 4 · оплатили: 2\n"
                            u"Наград за год: 0 из 10"_s;
    // 0 must leave the discount paragraph out; 1 is the smallest whole percentage that adds it.
    for (const int discount : {0, 1}) {
        SCOPED_TRACE(discount);
        QJsonObject reply = base;
        reply.insert(u"my_discount"_s, discount);
        portal.answerReferral(FakeResponse::json(reply));
        // Without this the second round would find the first round's dialog, end its wait at once
        // and compare the wrong text.
        seams.dialogs.requests.clear();
        model.inviteFriend();
        ASSERT_TRUE(until([&] { return !seams.dialogs.requests.isEmpty(); }));
        EXPECT_EQ(seams.dialogs.requests[0].message, linkCopied);
        EXPECT_EQ(seams.dialogs.requests[0].informativeText,
                  discount ? figures + u"\n\nУ вас скидка 1% на первую покупку — она уже в ценах."_s
                           : figures);
        EXPECT_EQ(seams.pasteboard.text(), u"Попробуй VPN\nhttps://t.me/bot?start=ref5"_s);
    }

    struct Case {
        const char* what;
        FakeResponse reply;
        QString status;
    };
    // Failures of the invitation go to promoStatus, not to the status line or a dialog. It is
    // emptied in each round because the wait below ends at the first text it finds.
    const Case cases[] = {
        {"the portal's message", FakeResponse::json({{"message", "Программа закрыта"}}, 403),
         u"Программа закрыта"_s},
        {"no link", FakeResponse::json({{"link", ""}}),
         u"Не получилось получить ссылку. Попробуйте ещё раз."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.promoStatus.set({});
        portal.answerReferral(c.reply);
        model.inviteFriend();
        ASSERT_TRUE(until([&] { return !model.promoStatus().isEmpty(); }));
        EXPECT_EQ(model.promoStatus(), c.status);
    }
    // The one dialog is that of the last discount round, so neither failure opened another.
    EXPECT_EQ(seams.dialogs.requests.size(), 1);
}

// The composed texts of these actions read whole in English, values kept.
TEST(SharingEnglishTest, ComposedTextsTranslateWhole) {
    I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
    // Names, links and numbers inside a text must come through unchanged: «Дом» stays Russian in
    // the English line, and 4, 2, 1 and 10 keep their places.
    const std::pair<QString, QString> cases[] = {
        {u"Поделиться · Дом"_s, u"Share · Дом"_s},
        {u"Приглашение отправлено @anna в Telegram. Как только примет — подписка появится у него."_s,
         u"Invitation sent to @anna in Telegram. As soon as they accept, the subscription shows up for them."_s},
        {u"Отправьте её другу:\n\nhttps://t.me/x\n\nПришли: 4 · оплатили: 2\nНаград за год: 1 из 10"_s,
         u"Send it to a friend:\n\nhttps://t.me/x\n\nJoined: 4 · paid: 2\nRewards this year: 1 of 10"_s},
        {u"\n\nУ вас скидка 15% на первую покупку — она уже в ценах."_s,
         u"\n\nYou have a discount of 15% on your first purchase; it is already in the prices."_s},
        // The name goes into these after the translation.
        {u"Выйти из подписки «%1»?"_s, u"Leave the subscription “%1”?"_s},
        {u"Подписка теперь называется «%1»."_s, u"The subscription is now called “%1”."_s},
        {u"Не удалось получить ссылку на подписку (HTTP 503)."_s,
         u"Could not get the subscription link (HTTP 503)."_s},
        {u"📨 Отчёт №17 отправлен в поддержку, ответ придёт в боте."_s,
         u"📨 Report No. 17 went to support; the answer will come in the bot."_s},
    };
    for (const auto& [russian, expected] : cases)
        EXPECT_EQ(english.translate(russian), expected);
}
