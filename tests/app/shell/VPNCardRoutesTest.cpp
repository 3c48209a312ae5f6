// What the VPN card shows for the model's state.
#include "VPNCardRoutes.h"

#include "SubscriptionEnd.h"
#include "Translation.h"
#include "VPNConfig.h"
#include "VPNSamples.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace VPNCardRoutes;

namespace {

// A fixed moment keeps expectations free of the real clock: ready() passes it as input.now, and
// tests place subscription ends at an offset from it.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

using VPNSamples::node;

// The id is part of the name, so subscription(7) reads "Дом 7", which the footer test expects.
// Leaving out expiresAt gives a subscription with no known end.
VPNSubscription subscription(qint64 id, std::optional<qint64> expiresAt = std::nullopt) {
    return VPNSamples::subscription(id, u"Дом "_s + QString::number(id), expiresAt);
}

// Off, registered, a server chosen: everything usable.
Input ready() {
    // Tests take this as the baseline and change only the fields they are about. A default changed
    // here shifts what those tests start from.
    Input input;
    input.activationConfirmed = true;
    input.activationStatus = u"Компьютер активирован"_s;
    input.nodes = {node(u"a"_s, u"Москва"_s)};
    input.selectedNodeID = u"a"_s;
    // Ten days ahead is well past the three-day mark at which the paid-days block turns orange and
    // offers renewal.
    input.subscriptions = {subscription(7, 1'800'000'000 + 10 * 86400)};
    input.selectedSubscriptionID = 7;
    input.now = now;
    input.repairMarkers = russianRepairMarkers();
    return input;
}

} // namespace

// The order of the rules is what matters here. Busy locks the button even while the VPN is on;
// after that a running VPN unlocks it, whatever else is wrong, so that it can be stopped; the
// remaining conditions lock it only while the VPN is off. "busy while on" sets both flags and
// expects a lock, while "on beats maintenance" expects none.
TEST(VPNCardRoutes, ConnectLockFirstRuleWins) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; they alter the
        // Input they are handed.
        void (*change)(Input&);
        bool locked;
    };
    const Case cases[] = {
        {"ready", [](Input&) {}, false},
        {"busy", [](Input& i) { i.isBusy = true; }, true},
        {"busy while on", [](Input& i) { i.isBusy = i.vpnActive = true; }, true},
        {"on beats loading", [](Input& i) { i.vpnActive = i.isLoadingServers = true; }, false},
        {"on beats check", [](Input& i) { i.vpnActive = i.activationBusy = true; }, false},
        {"on beats maintenance", [](Input& i) { i.vpnActive = i.maintenance = true; }, false},
        {"on beats no registration", [](Input& i) { i.vpnActive = true, i.activationConfirmed = false; },
         false},
        {"on beats a lost server", [](Input& i) { i.vpnActive = true, i.nodes.clear(); }, false},
        {"loading", [](Input& i) { i.isLoadingServers = true; }, true},
        {"checking", [](Input& i) { i.activationBusy = true; }, true},
        {"maintenance", [](Input& i) { i.maintenance = true; }, true},
        {"not registered", [](Input& i) { i.activationConfirmed = false; }, true},
        {"server not among nodes", [](Input& i) { i.selectedNodeID = u"gone"_s; }, true},
        {"no nodes", [](Input& i) { i.nodes.clear(); }, true},
        {"DNS tunnel unregistered",
         [](Input& i) {
             // A node on the whitelist port gets no exemption from registration: the lock stays
             // although the selected server exists.
             i.nodes = {node(u"a"_s, u"Туннель"_s, VPNConfig::whitelistPort)};
             i.activationConfirmed = false;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Input for each case, so that changes do not pile up from one row to the next.
        Input input = ready();
        c.change(input);
        // The rule is checked at its source and again through card(): the round power button and
        // the wide connect button must both follow connectLocked(), never differ from each other.
        EXPECT_EQ(connectLocked(input), c.locked);
        const Card shown = card(input);
        EXPECT_EQ(shown.power.enabled, !c.locked);
        EXPECT_EQ(shown.connect.enabled, !c.locked);
    }
}

// Days are rounded up, so one second left counts as 1 day and 86401 seconds as 2. An end that is
// absent, zero or negative means no known end and gives no value, whereas an end reached or passed
// gives 0; callers must keep these two apart.
TEST(VPNCardRoutes, PaidDaysReadSecondsOrMilliseconds) {
    struct Case {
        std::optional<qint64> expiresAt;
        std::optional<qint64> days;
    };
    const qint64 start = now.toSecsSinceEpoch();
    // Both units lead to the same count: (start + 3 * 86400) * 1000 is read as milliseconds and
    // gives 3. 100'000'000'000 is still read as seconds: less 1'800'000'000 it leaves
    // 98'200'000'000, which is a little over 1'136'574 days and rounds up to 1'136'575.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {0, std::nullopt},
        {-5, std::nullopt},
        {start + 1, 1},
        {start + 86400, 1},
        {start + 86401, 2},
        {start, 0},
        {start - 100, 0},
        {(start + 3 * 86400) * 1000, 3},
        {100'000'000'000, 1'136'575}, // seconds: far ahead
        {1'700'000'000'000, 0},       // milliseconds: in the past of `now`
    };
    for (const Case& c : cases) {
        // -999 only labels the case without an end in the failure trace; it is not fed to the code
        // under test.
        SCOPED_TRACE(c.expiresAt.value_or(-999));
        VPNSubscription s = subscription(1, c.expiresAt);
        EXPECT_EQ(SubscriptionEnd::paidDaysLeft(s, now), c.days);
    }
    // These two values bracket the switch between units: the larger is divided by 1000, the
    // smaller comes back unchanged.
    EXPECT_EQ(SubscriptionEnd::seconds(1'700'000'000'000), 1'700'000'000.0);
    EXPECT_EQ(SubscriptionEnd::seconds(100'000'000'000), 100'000'000'000.0);
}

// The same moment given in milliseconds and in seconds must print one date, so the footer cannot
// have its own reading of expiresAt. The moment lies before now, which shows that an ended
// subscription keeps its date.
TEST(VPNCardRoutes, FooterDateUsesTheSameEndRule) {
    for (const qint64 end : {qint64(1'700'000'000'000), qint64(1'700'000'000)}) {
        Input input = ready();
        input.subscriptions = {subscription(7, end)};
        // The expected date goes through local time as well, so the test holds in whatever time
        // zone it runs.
        const QDate date = QDateTime::fromSecsSinceEpoch(1'700'000'000).toLocalTime().date();
        EXPECT_EQ(card(input).footer, u"Дом 7 · до "_s + SubscriptionEnd::shortDate(date)) << end;
    }
    Input input = ready();
    input.subscriptions = {subscription(7, 100'000'000'000)};
    // Read as seconds the value falls in the year 5138; read as milliseconds it would fall in
    // 1973.
    EXPECT_TRUE(card(input).footer.contains(u"5138"_s)) << card(input).footer.toStdString(); // seconds
    input.subscriptions = {subscription(7, 0)};
    // With neither a name nor an end the footer falls back to a general word and leaves out the "
    // · до " part.
    input.subscriptions[0].email.clear();
    EXPECT_EQ(card(input).footer, u"VPN-подписка"_s);
    // An id that matches no subscription gives an empty footer rather than that of the first one
    // in the list.
    input.selectedSubscriptionID = 99;
    EXPECT_EQ(card(input).footer, QString());
}

// Russian picks the form by the last digit, except that numbers ending in 11 to 14 take the third
// form. So 21 and 101 go with 1, and 22 and 104 with 2 to 4.
TEST(VPNCardRoutes, PluralWords) {
    for (const qint64 n : {1, 21, 101})
        EXPECT_EQ(dayWord(n), u"день"_s) << n;
    for (const qint64 n : {2, 3, 4, 22, 104})
        EXPECT_EQ(dayWord(n), u"дня"_s) << n;
    // 11, 12, 14, 111 and 114 guard the exception: 111 ends in 1, but its last two digits are 11,
    // so it must not take the form of 101.
    for (const qint64 n : {5, 11, 12, 14, 20, 100, 111, 114})
        EXPECT_EQ(dayWord(n), u"дней"_s) << n;
}

// The number of days chooses tone, symbol and renewal together: up to three days, zero included,
// is a warning with a renew button, more is green without one. Sharing changes the button and the
// extra line but leaves the tone alone.
TEST(VPNCardRoutes, PaidDaysBlock) {
    struct Case {
        qint64 secondsLeft;
        bool shared;
        // When the sharer is unknown, the line uses the word for "owner" in place of a name.
        std::optional<QString> sharedBy;
        QString text;
        Tone tone;
        QString symbol;
        bool renew;
        QString sharedLine;
    };
    const QString warn = u"calendar.badge.exclamationmark"_s, fine = u"calendar.badge.checkmark"_s;
    // The edge sits at exactly three days: 3 * 86400 seconds give 3 and warn, one second more
    // rounds up to 4 and turns green. The shared rows have one second left and still get no renew
    // button, because renewing is up to the owner.
    const Case cases[] = {
        {1, false, {}, u"Оплачено ещё 1 день"_s, Tone::Orange, warn, true, {}},
        {3 * 86400, false, {}, u"Оплачено ещё 3 дня"_s, Tone::Orange, warn, true, {}},
        {3 * 86400 + 1, false, {}, u"Оплачено ещё 4 дня"_s, Tone::Green, fine, false, {}},
        {11 * 86400, false, {}, u"Оплачено ещё 11 дней"_s, Tone::Green, fine, false, {}},
        {0, false, {}, u"Подписка закончилась"_s, Tone::Orange, warn, true, {}},
        {1, true, std::nullopt, u"Оплачено ещё 1 день"_s, Tone::Orange, warn, false,
         u"👥 Поделился владелец · продлевает владелец"_s},
        {1, true, u"Анна"_s, u"Оплачено ещё 1 день"_s, Tone::Orange, warn, false,
         u"👥 Поделился Анна · продлевает владелец"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Input input = ready();
        // An offset of 0 puts the end exactly at now, which already counts as ended.
        input.subscriptions[0].expiresAt = now.toSecsSinceEpoch() + c.secondsLeft;
        input.subscriptions[0].shared = c.shared;
        input.subscriptions[0].sharedBy = c.sharedBy;
        const std::optional<PaidDays> paid = card(input).paid;
        // Stops the test here if the block is absent, since the lines below dereference it.
        ASSERT_TRUE(paid);
        EXPECT_EQ(paid->text, c.text);
        EXPECT_EQ(paid->tone, c.tone);
        EXPECT_EQ(paid->symbol, c.symbol);
        EXPECT_EQ(paid->renew.has_value(), c.renew);
        if (paid->renew) {
            EXPECT_EQ(paid->renew->action, (ShellAction{ShellAction::ShowAccountTab, {}}));
        }
        EXPECT_EQ(paid->sharedLine, c.sharedLine);
    }
    // Without a known end there is no block at all, which differs from the "ended" text shown for
    // zero days.
    Input input = ready();
    input.subscriptions[0].expiresAt = std::nullopt;
    EXPECT_FALSE(card(input).paid);
}

// The button depends on the text of the status message, so rewording a service message can make it
// vanish. Merely mentioning the service is not enough: the progress text about installing it
// offers nothing. A running VPN hides the button even when the message would call for it.
TEST(VPNCardRoutes, RepairButtonInRussian) {
    struct Case {
        QString message;
        bool active;
        bool shown;
    };
    const Case cases[] = {
        {u"Системная служба установлена, но не запущена."_s, false, true},
        {u"VPN-служба недоступна (нет ответа)"_s, false, true},
        {u"VPN-движок не запустился."_s, false, true},
        {u"Устанавливаем системную службу…"_s, false, false},
        {u"системная служба установлена"_s, false, false},
        {u"Системная служба установлена, но не запущена."_s, true, false},
        {u"VPN выключен"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Input input = ready();
        input.vpnMessage = c.message;
        input.vpnActive = c.active;
        const Card shown = card(input);
        EXPECT_EQ(shown.repair.has_value(), c.shown);
        if (shown.repair) {
            EXPECT_EQ(shown.repair->action.kind, ShellAction::AskRepair);
            // While the model is busy the button stays in place but is disabled, so the card does
            // not lose it during work.
            input.isBusy = true;
            EXPECT_FALSE(card(input).repair->enabled);
        }
    }
}

TEST(VPNCardRoutes, RepairButtonInEnglish) {
    // The status line arrives translated: the English forms of the marked texts offer the repair too.
    I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
    // One Input serves all rows here because only vpnMessage changes between them.
    Input input = ready();
    // The translator looks up the texts that contain a Russian marker and returns their English
    // forms; repairMarkers() turns these into the list to match, which still has to recognise
    // Russian texts.
    input.repairMarkers = repairMarkers(english.formsOfTextsContaining(russianRepairMarkers()));
    struct Case {
        QString message;
        bool shown;
    };
    // The third message is a translated beginning joined to a detail that was never translated, so
    // a marker has to match part of a message, not the whole of it.
    const Case cases[] = {
        {english.translate(
             u"VPN-служба уже установлена, но не отвечает. Нажмите «Восстановить VPN-службу» для её "
             u"исправления."_s),
         true},
        {english.translate(u"Системная служба установлена, но не запущена. Проверьте журнал VelmoraHub и "
                           u"разрешения системы."_s),
         true},
        {english.translate(u"VPN-служба недоступна ("_s) + u"timeout)"_s, true},
        // Untranslated texts of the helper still match in Russian.
        {u"VPN-движок не запустился: код 1"_s, true},
        {u"The VPN is off"_s, false},
        {u"the system service is installed"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        input.vpnMessage = c.message;
        EXPECT_EQ(card(input).repair.has_value(), c.shown);
    }
    // The Russian interface adds nothing to the markers.
    I18n::Translator russian(false, u":/i18n/i18n-en.json"_s);
    // An empty result means that the Russian interface works with the Russian markers alone.
    EXPECT_TRUE(russian.formsOfTextsContaining(russianRepairMarkers()).isEmpty());
}

// A router, an inactive subscription and one without a connection link are each unusable on this
// computer, so a list holding only such entries must look the same as an empty one. The offer then
// takes the place of the sections, the activation button and the repair button.
TEST(VPNCardRoutes, NoEligibleSubscriptionShowsTheOffer) {
    struct Case {
        const char* what;
        QList<VPNSubscription> subscriptions;
    };
    VPNSubscription router = subscription(1), inactive = subscription(2), noLink = subscription(3);
    router.isRouter = true;
    inactive.active = false;
    noLink.hasConnectionLink = false;
    const Case cases[] = {{"routers", {router}}, {"inactive", {inactive, noLink}}, {"none", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input input = ready();
        input.subscriptions = c.subscriptions;
        // The message reports service trouble on purpose: the repair button must stay away while
        // there is no subscription to use.
        input.vpnMessage = u"Системная служба не отвечает"_s;
        const Card shown = card(input);
        // sections is empty in this state, so code that dereferences it needs an eligible
        // subscription first, as ready() provides.
        ASSERT_TRUE(shown.offer);
        EXPECT_EQ(shown.offerText, u"Нет активной подписки для компьютера"_s);
        EXPECT_EQ(shown.offer->action, (ShellAction{ShellAction::ShowAccountTab, {}}));
        EXPECT_FALSE(shown.sections);
        EXPECT_FALSE(shown.activate);
        EXPECT_FALSE(shown.repair);
        EXPECT_EQ(shown.status, u"VPN выключен"_s);
        EXPECT_EQ(shown.power.symbol, u"power"_s);
    }
}

// Follows one Input through its states. Changes carry over from step to step until ready() resets
// it, so the order of the blocks matters.
TEST(VPNCardRoutes, StatesOfPowerConnectAndActivation) {
    Input input = ready();
    Card shown = card(input);
    EXPECT_EQ(shown.connect.title, u"Подключить VPN"_s);
    EXPECT_EQ(shown.connect.tone, Tone::Tint);
    EXPECT_EQ(shown.power.title, u"Подключить VPN"_s);
    EXPECT_EQ(shown.power.action.kind, ShellAction::ToggleVPN);
    EXPECT_FALSE(shown.activate);
    EXPECT_EQ(shown.activationTone, Tone::Green);
    EXPECT_FALSE(shown.maintenance);

    input.vpnActive = true;
    shown = card(input);
    EXPECT_EQ(shown.status, u"VPN включён"_s);
    EXPECT_EQ(shown.power.symbol, u"checkmark.shield.fill"_s);
    EXPECT_EQ(shown.power.tone, Tone::Green);
    EXPECT_EQ(shown.connect.tone, Tone::Red);
    EXPECT_EQ(shown.connect.title, u"Отключить VPN"_s);

    // vpnActive is still true here: progress shows while busy even with the VPN on.
    input.isBusy = true;
    EXPECT_TRUE(card(input).connectProgress);

    input = ready();
    input.activationConfirmed = false;
    shown = card(input);
    ASSERT_TRUE(shown.activate);
    EXPECT_EQ(shown.activate->action.kind, ShellAction::ActivateCurrentMac);
    EXPECT_EQ(shown.activationSymbol, u"lock.shield.fill"_s);
    EXPECT_EQ(shown.activationTone, Tone::Orange);
    // The unary plus turns each lambda into a function pointer; without it the braces would hold
    // three different types and the loop would not compile.
    for (void (*lock)(Input&) :
         {+[](Input& i) { i.isLoadingServers = true; }, +[](Input& i) { i.activationBusy = true; },
          +[](Input& i) { i.isBusy = true; }}) {
        // Works on a copy, so each lock is tested alone and input stays unlocked for the next
        // step.
        Input locked = input;
        lock(locked);
        EXPECT_FALSE(card(locked).activate->enabled);
    }
    // The computer is still unregistered at this point, yet a running VPN takes the activation
    // button away.
    input.vpnActive = true;
    EXPECT_FALSE(card(input).activate);

    input = ready();
    input.maintenance = true;
    EXPECT_TRUE(card(input).maintenance);
}

// The choice appears from two eligible subscriptions up, since with one there is nothing to pick.
TEST(VPNCardRoutes, PickerOnlyWithTwoEligibleSubscriptions) {
    Input input = ready();
    EXPECT_FALSE(card(input).sections->subscriptions);
    VPNSubscription router = subscription(9);
    router.isRouter = true;
    // The router stands between the two others, which shows both that it is left out and that the
    // rest keep their order.
    input.subscriptions = {subscription(7), router, subscription(8)};
    const std::optional<Picker> picker = card(input).sections->subscriptions;
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->entries.size(), 2);
    EXPECT_EQ(picker->entries[0].first, 7);
    EXPECT_EQ(picker->entries[1].first, 8);
    EXPECT_EQ(picker->current, 7);
}

// Your own subscription can be renamed and shared; one shared with you can only be left. Each
// action carries the subscription's id, so it does not depend on the selection at the time it is
// performed.
TEST(VPNCardRoutes, ActionRowsCarryTheirArguments) {
    Input input = ready();
    input.subscriptions[0].email = u"👥 Дача (Анна)"_s;
    // Taken from displayName() instead of being spelled out, because this test is about which text
    // goes where, not how the title is formed.
    const QString title = input.subscriptions[0].displayName();
    QList<Button> actions = card(input).sections->actions;
    ASSERT_EQ(actions.size(), 2);
    // Renaming passes on the stored text unchanged, as that is what gets edited, while sharing
    // passes on the display title.
    EXPECT_EQ(actions[0].action, (ShellAction{ShellAction::RenameSubscription, {}, 7, u"👥 Дача (Анна)"_s}));
    EXPECT_EQ(actions[1].action, (ShellAction{ShellAction::ShareSubscription, {}, 7, title}));

    input.subscriptions[0].shared = true;
    actions = card(input).sections->actions;
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].action,
              (ShellAction{ShellAction::LeaveSubscription, {}, 7, input.subscriptions[0].displayName()}));

    // Eligible subscriptions still exist, so the sections remain; what belongs to the selected
    // one, its actions and the reload button, goes.
    input.selectedSubscriptionID = 99;
    // Copied by value because card() returns a temporary; a reference into its sections would
    // dangle after this line.
    const Sections none = *card(input).sections;
    EXPECT_TRUE(none.actions.isEmpty());
    EXPECT_FALSE(none.reload);
}

// Text and symbol are chosen separately when the list is empty. Loading takes the text even when
// an error is present, but the symbol follows the error, so "loading with an error" shows the
// loading text beside the warning sign.
TEST(VPNCardRoutes, ServerLineWithoutServers) {
    struct Case {
        const char* what;
        void (*change)(Input&);
        QString text;
        QString symbol;
    };
    const QString network = u"network"_s, warning = u"exclamationmark.triangle"_s;
    const Case cases[] = {
        {"not registered", [](Input& i) { i.activationConfirmed = false; },
         u"Активируйте компьютер для загрузки серверов"_s, network},
        {"registered", [](Input&) {}, u"Серверы ещё не загружены"_s, network},
        {"error", [](Input& i) { i.serverError = u"HTTP 500"_s; }, u"Не удалось загрузить серверы"_s,
         warning},
        {"checking", [](Input& i) { i.activationBusy = true; }, u"Проверяем доступ…"_s, network},
        {"loading with an error",
         [](Input& i) {
             i.isLoadingServers = true;
             i.serverError = u"HTTP 500"_s;
         },
         u"Загружаем серверы…"_s, warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input input = ready();
        input.nodes.clear();
        c.change(input);
        const Sections s = *card(input).sections;
        EXPECT_FALSE(s.listShown);
        EXPECT_EQ(s.serverLine, c.text);
        EXPECT_EQ(s.serverLineSymbol, c.symbol);
        // The raw error is handed on in its own field; the line itself stays general and does not
        // contain "HTTP 500".
        EXPECT_EQ(s.serverError, input.serverError);
        EXPECT_EQ(s.progress, input.isLoadingServers);
    }
}

// The reserve box is found by a piece of the server's name in either case, so "резервный" and
// "ЗАПАСНОЙ РЕЗЕРВ" both match. The whitelist port outranks the name: "Резерв" there gives the
// tunnel box alone. The home box does not displace the reserve one, and the two come in that
// order.
TEST(VPNCardRoutes, ExplanationBoxes) {
    struct Case {
        QString name;
        int port;
        QList<Box::Kind> boxes;
    };
    const Case cases[] = {
        {u"Москва"_s, 443, {}},
        {u"Резерв 2"_s, 443, {Box::Reserve}},
        {u"ЗАПАСНОЙ РЕЗЕРВ"_s, 443, {Box::Reserve}},
        {u"резервный"_s, 443, {Box::Reserve}},
        {u"Резерв"_s, VPNConfig::whitelistPort, {Box::DNSTunnel}},
        {u"Резерв · Как дома"_s, VPNConfig::homePort, {Box::Reserve, Box::Home}},
        {u"Как дома"_s, VPNConfig::homePort, {Box::Home}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Input input = ready();
        input.nodes = {node(u"a"_s, c.name, c.port)};
        QList<Box::Kind> kinds;
        // The card is kept in a variable because the loop walks a list inside it; looping over a
        // temporary card would leave that list dangling.
        const Card shown = card(input);
        for (const Box& box : shown.sections->boxes)
            kinds.append(box.kind);
        EXPECT_EQ(kinds, c.boxes);
        // The boxes explain the selected server, so an id that is not among the nodes yields none.
        input.selectedNodeID = u"unknown"_s;
        EXPECT_TRUE(card(input).sections->boxes.isEmpty());
    }
    Input input = ready();
    input.nodes = {node(u"a"_s, u"Как дома"_s, VPNConfig::homePort)};
    EXPECT_TRUE(card(input).sections->boxes[0].texts[1].contains(u'\n'));
}

// Three kinds of lock are kept apart. A running VPN blocks what would change its connection:
// subscription, reload and routing. Loading blocks subscription and reload but leaves routing
// open. Being busy closes the server list and routing.
TEST(VPNCardRoutes, LocksWhileTheVPNRuns) {
    Input input = ready();
    // Without a second eligible subscription there would be no picker, and the checks below would
    // dereference an empty optional.
    input.subscriptions.append(subscription(8));
    input.vpnActive = true;
    const Sections s = *card(input).sections;
    EXPECT_FALSE(s.subscriptions->enabled);
    EXPECT_FALSE(s.reload->enabled);
    EXPECT_FALSE(s.routingEnabled);
    EXPECT_TRUE(s.pickServices.enabled);
    ASSERT_EQ(s.actions.size(), 2);
    for (const Button& b : s.actions)
        EXPECT_TRUE(b.enabled);
    EXPECT_TRUE(s.listEnabled);

    input.vpnActive = false;
    input.isLoadingServers = true;
    const Sections loading = *card(input).sections;
    EXPECT_FALSE(loading.subscriptions->enabled);
    EXPECT_FALSE(loading.reload->enabled);
    EXPECT_TRUE(loading.routingEnabled);

    input.isLoadingServers = false;
    input.isBusy = true;
    EXPECT_FALSE(card(input).sections->listEnabled);
    EXPECT_FALSE(card(input).sections->routingEnabled);
}

// Run with LANGUAGE=en: server names stay Russian whatever the interface language.
TEST(VPNCardRoutesEnglish, ReserveServerBox) {
    // The interface language is fixed outside this test, so it can only skip itself when the
    // language is another one.
    if (!I18n::english())
        GTEST_SKIP() << "needs the English interface";
    Input input = ready();
    // Both words have to be recognised in the English interface, the Russian one and its English
    // counterpart.
    for (const QString& name : {u"Резерв 2"_s, u"Reserve 3"_s}) {
        input.nodes = {node(u"a"_s, name)};
        const QList<Box> boxes = card(input).sections->boxes;
        ASSERT_EQ(boxes.size(), 1) << name.toStdString();
        EXPECT_EQ(boxes[0].kind, Box::Reserve);
    }
}
