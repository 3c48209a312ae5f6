// The AI media store over the real model and hub client: the action guard, the values read from the
// section's data, generating and buying.
#include "AIMediaStoreFixture.h"
#include "NativeAIStore.h"
#include "TextRules.h"

#include <QJsonArray>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Checks first what the default section yields, then how badly typed values are read: numbers lose
// their fraction, and other types become 0 or an empty list without failing the load.
TEST_F(AIMediaStoreTest, ValuesReadFromTheSection) {
    NativeAIMediaStore& store = fresh(images);
    EXPECT_TRUE(portal.server.requests().isEmpty()) << "a new store asks nothing";
    finish(store.load());
    EXPECT_EQ(store.note(), u""_s);
    ASSERT_EQ(store.recent().size(), 3);
    EXPECT_EQ(store.recent()[2].value.value("error").toString(), u"Запрос отклонён модерацией"_s);
    EXPECT_TRUE(store.waiting());
    EXPECT_EQ(store.balance(), 7);
    EXPECT_EQ(store.packs(), QList<Pack>({{10, 149}, {50, 590}}));

    struct Case {
        const char* what;
        QJsonValue recent;
        QJsonValue balance;
        QList<qint64> ids;
        qint64 balanceRead;
        bool waiting;
    };
    // In the first case 4.9 becomes 4, while a missing id and the text "8" both become 0 and keep
    // their rows. Balances behave alike: 12.7 gives 12, the text "7" and true give 0, and -3.5
    // gives -3, cut toward zero and not rounded down.
    const Case cases[] = {
        {"ids cut, missing or text as 0, nothing skipped",
         QJsonArray{QJsonObject{{"id", 4.9}}, QJsonObject{{"status", "processing"}},
                    QJsonObject{{"id", "8"}}},
         12.7,
         {4, 0, 0},
         12,
         true},
        {"a status that is not text counts as done",
         QJsonArray{QJsonObject{{"id", 1}, {"status", 1}}},
         "7",
         {1},
         0,
         false},
        {"one element that is no object empties the list",
         QJsonArray{QJsonObject{{"id", 1}}, 5},
         true,
         {},
         0,
         false},
        {"not an array", QJsonObject{{"id", 1}}, -3.5, {}, -3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reply holds just these two keys, so the load must also cope with a section that
        // lacks all the others.
        QJsonObject reply{{"recent", c.recent}, {"balance", c.balance}};
        ai.answer(FakeAI::mediaPath(images), reply);
        finish(store.load());
        QList<qint64> ids;
        for (const NativeAIMediaStore::Item& item : store.recent())
            ids.append(item.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(store.balance(), c.balanceRead);
        EXPECT_EQ(store.waiting(), c.waiting);
    }
}

// A pack is listed only when both numbers are positive and whole. One that fails is left out by
// itself, without emptying the list.
TEST_F(AIMediaStoreTest, PacksListOnlyPositiveWholeCountsAndAmounts) {
    struct Case {
        const char* what;
        QJsonValue pack;
        bool listed;
    };
    const Case cases[] = {
        {"a whole pack", QJsonObject{{"count", 20}, {"amount", 290}}, true},
        {"whole numbers written as fractions", QJsonObject{{"count", 20.0}, {"amount", 290.0}}, true},
        {"count 0", QJsonObject{{"count", 0}, {"amount", 290}}, false},
        {"a negative amount", QJsonObject{{"count", 20}, {"amount", -290}}, false},
        {"a fractional amount", QJsonObject{{"count", 20}, {"amount", 290.5}}, false},
        {"a text amount", QJsonObject{{"count", 20}, {"amount", "290"}}, false},
        {"a boolean count", QJsonObject{{"count", true}, {"amount", 290}}, false},
        {"no amount", QJsonObject{{"count", 20}}, false},
    };
    NativeAIMediaStore& store = fresh(images);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The valid pack 10 for 149 stands in front in each case, so a bad neighbour that took it
        // along would show.
        answerSection(images, u"packs"_s, QJsonArray{QJsonObject{{"count", 10}, {"amount", 149}}, c.pack});
        finish(store.load());
        QList<Pack> expected{{10, 149}};
        // 20 and 20.0 are the same JSON number, so both accepted cases expect the same pack.
        if (c.listed)
            expected.append({20, 290});
        EXPECT_EQ(store.packs(), expected);
    }
}

// Videos keep a length the section offers, else take its first, else 10.
TEST_F(AIMediaStoreTest, SecondsFollowTheOfferedDurations) {
    struct Case {
        const char* what;
        qint64 chosen;
        std::optional<QJsonValue> durations; // none: the key is missing
        qint64 seconds;
    };
    // The chosen 10 is not among 5 and 15, so the first, 5, replaces it; 15 is offered and stays.
    // In the list with 7.5 and the text "10", both are passed over, which leaves 20 as the first
    // usable length. An offered -4 is taken as it is.
    const Case cases[] = {
        {"the first offered", 10, QJsonArray{QJsonObject{{"seconds", 5}}, QJsonObject{{"seconds", 15}}}, 5},
        {"still offered", 15, QJsonArray{QJsonObject{{"seconds", 5}}, QJsonObject{{"seconds", 15}}}, 15},
        {"no durations", 15, std::nullopt, 10},
        {"an empty list", 15, QJsonArray(), 10},
        {"rows without whole seconds skipped", 10,
         QJsonArray{QJsonObject{{"seconds", 7.5}}, QJsonObject{{"seconds", "10"}},
                    QJsonObject{{"seconds", 20}}},
         20},
        {"no range check", 10, QJsonArray{QJsonObject{{"seconds", -4}}}, -4},
    };
    NativeAIMediaStore& store = fresh(videos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject reply = FakeAI::section(videos);
        // Removed first, so that a case without durations really lacks the key instead of keeping
        // the default section's list.
        reply.remove("durations");
        if (c.durations)
            reply.insert("durations", *c.durations);
        ai.answer(FakeAI::mediaPath(videos), reply);
        // Chosen before the load, because it is loading that compares the choice with the offer.
        store.seconds.set(c.chosen);
        finish(store.load());
        EXPECT_EQ(store.seconds(), c.seconds);
    }
    // Without an offer every video is refused before anything is sent.
    answerSection(videos, u"durations"_s, QJsonArray());
    finish(store.load());
    store.prompt.set(u"Рассвет над морем"_s);
    finish(store.generate());
    EXPECT_EQ(store.note(), u"Выберите длительность ролика."_s);
    EXPECT_EQ(sent(FakeAI::generatePath(videos)), 0);
}

// The prompt is trimmed before its length is checked, and what counts is characters as the user
// sees them, not code points or UTF-16 units.
TEST_F(AIMediaStoreTest, PromptsOfFewerThanThreeCharactersAreRefused) {
    struct Case {
        const char* what;
        QString prompt;
        bool sent;
    };
    // The blanks around "ab" do not help it to three. The two thumbs with a skin tone are four
    // code points and eight UTF-16 units, yet only two characters. The three plain emoji pass.
    const Case cases[] = {
        {"two letters in blanks", u"  ab \n"_s, false},
        {"two emoji of two code points each", u"👍🏽👍🏽"_s, false},
        {"three emoji", u"😀🐈🌅"_s, true},
        {"three letters", u"Кот"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NativeAIMediaStore& store = fresh(images);
        store.prompt.set(c.prompt);
        // The count below covers the whole log, so requests from the previous prompt must be gone.
        portal.server.clearLog();
        finish(store.generate());
        EXPECT_EQ(sent(FakeAI::generatePath(images)), c.sent ? 1 : 0);
        EXPECT_EQ(store.note(),
                  c.sent ? u"Изображение готово."_s : u"Опишите результат хотя бы в трёх символах."_s);
        if (c.sent) {
            // The portal gets the prompt without its surrounding blanks.
            EXPECT_EQ(ai.bodies(FakeAI::generatePath(images)).front().value("prompt").toString(),
                      TextRules::trimmed(c.prompt));
        }
    }
}

// An image prompt stays so that it can be used again; a video's prompt and photo are cleared once
// the request is accepted, and kept when it is refused.
TEST_F(AIMediaStoreTest, AfterGeneratingTheImagePromptStaysAndTheVideoComposerClears) {
    NativeAIMediaStore& image = fresh(images);
    image.prompt.set(u" Кот в шляпе "_s);
    image.format.set(u"story"_s);
    finish(image.generate());
    // Trimming affects only what is sent: the request has no outer blanks, while the prompt in the
    // composer keeps them.
    EXPECT_EQ(ai.bodies(FakeAI::generatePath(images)),
              QList<QJsonObject>({{{"prompt", "Кот в шляпе"}, {"fmt", "story"}}}));
    EXPECT_EQ(image.prompt(), u" Кот в шляпе "_s);
    EXPECT_EQ(image.format(), u"story"_s);
    // This store was never loaded by the test, so the balance can only come from a load that
    // generating does itself.
    EXPECT_EQ(image.balance(), 7) << "reloaded";

    NativeAIMediaStore& video = fresh(videos);
    // Loaded first because a video needs a length from the section's offer; without the durations
    // the request would be refused before sending.
    finish(video.load());
    video.prompt.set(u"Закат"_s);
    video.seconds.set(5);
    video.photo.set(u"data:image/jpeg;base64,/9j/"_s);
    finish(video.generate());
    EXPECT_EQ(ai.bodies(FakeAI::generatePath(videos)),
              QList<QJsonObject>(
                  {{{"prompt", "Закат"}, {"seconds", 5}, {"image", "data:image/jpeg;base64,/9j/"}}}));
    EXPECT_EQ(video.prompt(), u""_s);
    EXPECT_EQ(video.photo(), std::nullopt);
    EXPECT_EQ(video.note(), u"Видео готовится. Результат появится в истории."_s);

    // A refused request keeps the composer.
    video.prompt.set(u"Рассвет"_s);
    video.photo.set(u"data:image/jpeg;base64,/9j/"_s);
    // The reply carries ok as false, and its detail becomes the note.
    ai.answer(FakeAI::generatePath(videos), FakeResponse::json({{"ok", false}, {"detail", "Нет запросов"}}));
    finish(video.generate());
    EXPECT_EQ(video.note(), u"Нет запросов"_s);
    EXPECT_EQ(video.prompt(), u"Рассвет"_s);
    EXPECT_TRUE(video.photo());
}

// Buying fetches the section before it orders, so the pack the user picked is compared with the
// current price even though this store was never loaded. 10 for 99 no longer matches 10 for 149.
TEST_F(AIMediaStoreTest, ARepricedPackIsNotOrdered) {
    NativeAIMediaStore& store = fresh(images);
    finish(store.buy({10, 99}));
    EXPECT_EQ(store.note(), u"Стоимость изменилась. Выберите пакет заново."_s);
    EXPECT_EQ(sent(FakeAI::buyPath(images)), 0);
    EXPECT_TRUE(seams.urls.opened.isEmpty());

    finish(store.buy({10, 149}));
    // Only the count is sent; the amount serves the comparison and is not part of the order.
    EXPECT_EQ(ai.bodies(FakeAI::buyPath(images)), QList<QJsonObject>({{{"count", 10}}}));
    EXPECT_EQ(seams.urls.opened, QList<QUrl>({QUrl(u"https://pay.example.com/ai/8100"_s)}));
    EXPECT_EQ(store.note(), u"После оплаты обновите баланс."_s);
}

// A link the payment-link check refuses opens nothing; the order stands and the note says so.
TEST_F(AIMediaStoreTest, AnUnusablePayLinkOpensNothing) {
    // None of these is a plain https link: null, a number, plain http, an upper-case scheme, a
    // user name, a password, and another scheme altogether.
    const QJsonValue links[] = {
        QJsonValue(),
        5,
        u"http://pay.example.com/ai/1"_s,
        u"HTTPS://pay.example.com/ai/1"_s,
        u"https://user@pay.example.com/ai/1"_s,
        u"https://:pw@pay.example.com/ai/1"_s,
        u"javascript:alert(1)"_s,
    };
    NativeAIMediaStore& store = fresh(videos);
    for (const QJsonValue& link : links) {
        // A JSON document can hold only an array or an object at its top level, so the link is
        // wrapped to be printed.
        SCOPED_TRACE(QJsonDocument(QJsonArray{link}).toJson().toStdString());
        QJsonObject reply{{"ok", true}, {"payment_id", 8101}};
        if (!link.isUndefined())
            reply.insert("pay_url", link);
        ai.answer(FakeAI::buyPath(videos), reply);
        portal.server.clearLog();
        finish(store.buy({10, 149}));
        // The order has already gone out when the link turns out unusable, which is why the note
        // asks to check the status before paying again.
        EXPECT_EQ(sent(FakeAI::buyPath(videos)), 1);
        EXPECT_EQ(
            store.note(),
            u"Заявка создана. Ссылка оплаты пока недоступна; проверьте статус перед повторной оплатой."_s);
        EXPECT_TRUE(seams.urls.opened.isEmpty());
    }
}

// While one action runs, another is dropped without a note.
TEST_F(AIMediaStoreTest, TheGuardDropsAnActionAndKeepsTheNote) {
    NativeAIMediaStore& store = fresh(images);
    store.note.set(before);
    // A valid prompt, so that generating is stopped by the running load and not by the check on
    // its length.
    store.prompt.set(u"Кот в шляпе"_s);
    QCoro::Task<> load = startHeld(FakeAI::mediaPath(images), [&] { return store.load(); });
    EXPECT_TRUE(store.busy());
    finish(store.generate());
    finish(store.buy({10, 149}));
    EXPECT_EQ(store.note(), before);
    releaseAndFinish(FakeAI::mediaPath(images), std::move(load));
    EXPECT_EQ(sent(FakeAI::generatePath(images)) + sent(FakeAI::buyPath(images)), 0);
    // Just the held load: buying, which would begin by fetching the section, did not get that far
    // either.
    EXPECT_EQ(sent(FakeAI::mediaPath(images)), 1);
    EXPECT_FALSE(store.busy());
}

// Three kinds of failed reply reach the note differently: status 402 has a text of its own, a
// detail is shown as the portal wrote it, and a reply that is no object gets the general text.
TEST_F(AIMediaStoreTest, ClientFailuresReachTheNote) {
    struct Case {
        const char* what;
        FakeResponse reply;
        QString note;
    };
    const Case cases[] = {
        {"402", FakeResponse::text("", 402), u"Недостаточно запросов на балансе."_s},
        {"a detail", FakeResponse::json({{"detail", "Раздел недоступен"}}, 403), u"Раздел недоступен"_s},
        {"an array", raw("[]"), u"Запрос не выполнен. Обновите историю перед повторной отправкой."_s},
    };
    NativeAIMediaStore& store = fresh(images);
    // A good load first, so there is a balance of 7 that the failed loads could have wiped.
    finish(store.load());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai.answer(FakeAI::mediaPath(images), c.reply);
        finish(store.load());
        EXPECT_EQ(store.note(), c.note);
        EXPECT_EQ(store.balance(), 7) << "the data stays";
    }
}

// A reply that arrives after the account changed or the store went changes nothing and notes nothing.
TEST_F(AIMediaStoreTest, ALateReplyIsDroppedWithoutANote) {
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"sign-out", [&] { model.logout(); }},
        {"another sign-in", [&] { model.raiseAuthGeneration(); }},
        {"the store dropped", [&] { media.reset(); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Signing in again undoes the sign-out of an earlier round; the new store is made only
        // after that.
        store(sessionCookie());
        model.isAuthenticated.set(true);
        fresh(images).note.set(before);
        // Buying waits here for the section it fetches before ordering. The change falls between
        // the two requests, so the order must never follow.
        QCoro::Task<> task = startHeld(FakeAI::mediaPath(images), [&] { return media->buy({10, 149}); });
        change();
        releaseAndFinish(FakeAI::mediaPath(images), std::move(task));
        EXPECT_EQ(sent(FakeAI::buyPath(images)), 0);
        if (media) {
            EXPECT_EQ(media->note(), before);
            // The new store had no data, and the late section must not fill it.
            EXPECT_TRUE(media->data().isEmpty());
            EXPECT_FALSE(media->busy());
        }
        portal.server.clearLog();
    }
}

// An AI answer or a generation may think for minutes before its reply starts; any other call answers
// quickly or not at all. Here each reply starts after 900 ms, past the other calls' allowance (300 ms).
TEST_F(AIMediaStoreTest, AnswersAndGenerationsMayThinkLongerThanOtherCalls) {
    ModelServices impatient = services();
    // The 900 ms delay lies between the two allowances: three times the quick one, but well under
    // the five seconds of the long one.
    impatient.quickReplyIdle = 300ms;
    impatient.longReplyIdle = 5s;
    // The fixture's model was built with its own services, so the shortened allowances need a
    // second model and stores bound to it.
    VelmoraModel thinking(impatient);
    thinking.isAuthenticated.set(true);
    NativeAIStore chat(thinking);
    NativeAIMediaStore image(thinking, images, AIServices{seams.urls, files, seams.dialogs});
    // An empty text for an empty chat, since last() must not be called on an empty list.
    const auto lastAnswer = [&] {
        return chat.messages().isEmpty() ? QString() : chat.messages().last().text;
    };

    const struct {
        const char* what;
        QString path;
        QJsonObject reply;
        // A chat note takes precedence over the answer, so a timeout appears as the wrong text in
        // the comparison instead of passing unnoticed.
        std::function<QString()> run; // the call, then what the user reads of it
        QString shown;
    } cases[] = {
        {"a question",
         FakeAI::questionPath(42),
         {{"ok", true}, {"answer", "Подумав: да"}},
         [&] {
             chat.draft.set(u"Будет дождь?"_s);
             finish(chat.send());
             return chat.note().isEmpty() ? lastAnswer() : chat.note();
         },
         u"Подумав: да"_s},
        {"an image",
         FakeAI::generatePath(images),
         {{"ok", true}, {"id", 304}, {"status", "processing"}},
         [&] {
             image.prompt.set(u"Кот в шляпе"_s);
             finish(image.generate());
             return image.note();
         },
         u"Изображение готово."_s},
        {"the section, a quick call", FakeAI::mediaPath(images), FakeAI::section(images),
         [&] {
             finish(image.load());
             return image.note();
         },
         u"Запрос не выполнен. Обновите историю перед повторной отправкой."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeResponse late = FakeResponse::json(c.reply);
        // Only the start of the reply is delayed, which is the wait that the two allowances are
        // meant to tell apart.
        late.headerDelay = 900ms;
        ai.answer(c.path, late);
        EXPECT_EQ(c.run(), c.shown);
    }
}
