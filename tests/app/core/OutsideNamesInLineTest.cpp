// Names and titles from the portal or a peer shown in one line with the window's own words: whatever
// direction controls or right-to-left letters one holds, it reads in the order it really has, and the
// window's words beside it keep theirs, in a line laid out left to right or by its first letter.
#include "AccountDialogRoutes.h"
#include "ChatFeedRoutes.h"
#include "ChatMessengerRoutes.h"
#include "CloudDownloads.h"
#include "CloudSummary.h"
#include "CloudSync.h"
#include "LoginBannerRoutes.h"
#include "ModelHarness.h"
#include "ScreenOrder.h"
#include "SessionsRoutes.h"
#include "SubscriptionEnd.h"
#include "SupportRoutes.h"
#include "SyncChooser.h"
#include "SyncPass.h"
#include "Translation.h"
#include "TrayMenu.h"
#include "VPNCardRoutes.h"
#include "VPNDeviceInventory.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One outside name. `name` is the text as received and `seen` the order its characters take on
// screen: for the Hebrew word the letters reversed, for a direction control a U+FFFD in its place.
struct Name {
    QString what;
    QString name;
    QString seen; // left to right on screen
};

// Four chosen names and one for each of nine direction controls, thirteen in all. Each control
// shows as one U+FFFD, so two in a row leave two.
QList<Name> names() {
    QList<Name> rows{
        {u"a plain name"_s, u"Анна-Мария (2)"_s, u"Анна-Мария (2)"_s},
        {u"a name in Hebrew"_s, u"שלום"_s, u"םולש"_s},
        // A pop that would end the name's own isolate early and let the override after it out.
        {u"a stray isolate's pop before an override"_s, u"ab\u2069\u202Ecd"_s, u"ab\uFFFD\uFFFDcd"_s},
        // A name that is also a word of the window's own: English never translates it.
        {u"a name the window says too"_s, u"Выйти"_s, u"Выйти"_s},
    };
    // Each control alone: the openers with nothing closing them, the pops with nothing to close.
    for (const char16_t control :
         {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
        rows.append({u"U+%1 inside"_s.arg(QString::number(control, 16).toUpper()),
                     u"ab"_s + QChar(control) + u"cd"_s, u"ab\uFFFDcd"_s});
    return rows;
}

// The window's words on either side of a name.
struct Words {
    // Either side may be empty, when the name begins or ends the line.
    QString before;
    QString after;
};

// Where a name shows, and the window's words before and after it there.
struct Place {
    const char* what;
    // Called once for each name. Many rows capture the shared model or sync by reference, so a
    // call must leave them fit for the next one.
    std::function<QString(const QString& name)> text;
    // The Russian words; they serve the English interface as well when `english` is not given.
    QString before;
    QString after;
    // The same words in the English interface, where they differ.
    std::optional<Words> english = std::nullopt;
};

ChatFeedRoutes::Input profileOf(const QJsonObject& person) {
    ChatFeedRoutes::Input input;
    input.profileInfo = person;
    return input;
}

// The subject sits beside the ticket's number: id 7 with the subject "Анна-Мария (2)" gives "№7 ·
// Анна-Мария (2)".
QString ticketList(const QString& subject) {
    SupportRoutes::Input input;
    input.tickets = {{7, {{"subject", subject}}}};
    return SupportRoutes::page(input).tickets.value(0).text;
}

// The same form as in the list, but made from the open ticket's own `ticket` and `title`, with no
// list entry behind them.
QString ticketHeader(const QString& subject) {
    SupportRoutes::Input input;
    input.ticket = 7;
    input.title = subject;
    return SupportRoutes::page(input).header;
}

// detail() joins the system and its version with " · ". Two rows use this, each putting the name
// in one part and a plain value in the other.
VPNDevice device(const QString& os, const QString& version) {
    VPNDevice device;
    device.id = 1;
    device.os = os;
    device.osVersion = version;
    return device;
}

// 15 January 2027, 08:00 UTC, in seconds since 1970. With `now` derived from it in vpnCard(), the
// card does not depend on the day the test runs.
constexpr qint64 cardEnd = 1'800'000'000;

// The VPN card of one subscription, shared by `owner` when given.
VPNCardRoutes::Card vpnCard(const QString& email, const std::optional<QString>& owner = std::nullopt) {
    VPNSubscription subscription;
    subscription.id = 7;
    subscription.email = email;
    subscription.active = subscription.hasConnectionLink = true;
    // Shared exactly when there is an owner, so the two fields agree. The row for the
    // subscription's own name passes no owner and reads the footer; the owner's row reads the
    // shared line.
    subscription.shared = owner.has_value();
    subscription.sharedBy = owner;
    subscription.expiresAt = cardEnd;
    VPNCardRoutes::Input input;
    // Thirty days before the end, 30 × 86400 = 2,592,000 seconds, so the subscription has not run
    // out on the card.
    input.now = QDateTime::fromSecsSinceEpoch(cardEnd - 30 * 86400, QTimeZone::utc());
    input.subscriptions = {subscription};
    // Matches the id above, so that subscription is the selected one.
    input.selectedSubscriptionID = 7;
    return VPNCardRoutes::card(input);
}

// Goes through local time, so the expected words follow the time zone of the machine the test runs
// on.
QString cardEndDate() {
    return SubscriptionEnd::shortDate(QDateTime::fromSecsSinceEpoch(cardEnd).toLocalTime().date());
}

// The model signed in to the fake portal with one subscription, for the texts it writes itself; its
// subscription's link refused.
struct SignedInModel : ModelHarness {
    // The id of the one subscription in the overview; the link route, the dialogs and
    // serverError() all refer to it.
    static constexpr qint64 home = 7;

    // The cookie and the portal's answers must be in place before refresh(), which sends the
    // requests that use them. Waiting for the model to settle keeps its start-up work from mixing
    // with what the helpers below observe.
    SignedInModel() {
        store(sessionCookie());
        portal.answerOverview(FakePortal::overview({FakePortal::subscription(home, u"Дом"_s)}));
        // This status is the "HTTP 403" in the words expected for a subscription without its link.
        portal.server.route(FakePortal::linkPath(home), FakeResponse::json({{"ok", false}}, 403));
        model.refresh();
        EXPECT_TRUE(settled());
    }

    // The model's requests answered and its background work done.
    bool settled() {
        // The flags cover the model's own requests. Background work may still be running when they
        // clear, so the thread pool is drained next, and the event loop is then run to deliver
        // what that work posted back.
        const bool idle = QTest::qWaitFor(
            [&] {
                return !model.isLoading() && !model.activationBusy() && !model.isLoadingServers() &&
                       !model.isLoadingDevices() && !model.pingBusy();
            },
            5000);
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
        // Tells only whether the flags cleared in time; the pool's wait has its own limit, which
        // is not reported.
        return idle;
    }

    // The question before leaving the shared subscription `title`, cancelled.
    QString leaveQuestion(const QString& title) {
        // Queued before the call that asks. Answer 1 cancels, so the subscription is still there
        // for the next name.
        seams.dialogs.answers = {DialogAnswer{1, {}, {}}};
        model.leaveSubscription(home, title);
        // Earlier rows may have left requests in the list, so this row's question is the last one.
        return seams.dialogs.requests.value(seams.dialogs.requests.size() - 1).message;
    }

    // The first status line `act` leads to, once the model has settled after it.
    QString firstLine(const std::function<void()>& act) {
        QStringList lines;
        // Collects each line as it is set, because a later one can overwrite it. Reading
        // vpnMessage only after the model has settled would give the refresh's line and not the
        // one `act` wrote first.
        model.vpnMessage.setObserver([&](const QString&) { lines.append(model.vpnMessage()); });
        act();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 5000));
        // The work that `act` started must end here too, or its late lines could land in the next
        // row's list.
        EXPECT_TRUE(settled());
        // The observer refers to the local `lines`, so it has to go before this function returns.
        model.vpnMessage.setObserver({});
        // Empty when no line came in time, so the row fails on its comparison and nothing is read
        // past the end.
        return lines.value(0);
    }

    // The status line once the subscription is renamed `title`: the refresh the answer starts writes
    // the VPN's state after it.
    QString renamed(const QString& title) {
        portal.answerTitle(home, FakeResponse::json({{"ok", true}}));
        // Answer 0 accepts the dialog, with `title` as the text typed into it.
        seams.dialogs.answers = {DialogAnswer{0, {}, {title}}};
        return firstLine([&] { model.renameSubscription(home, u"Дом"_s); });
    }

    // The status line once the Telegram user `nickname` is invited to the subscription.
    QString invited(const QString& nickname) {
        // The kind "direct" leads to the line about an invitation sent in Telegram, which is the
        // one the row expects.
        portal.answerShare(FakeResponse::json({{"kind", "direct"}}));
        seams.dialogs.answers = {DialogAnswer{0, {}, {nickname}}};
        return firstLine([&] { model.shareSubscription(home, u"Дом"_s); });
    }

    // The line after registering a new account with the address `email`.
    QString registered(const QString& email) {
        portal.answerAccount(FakePortal::accountRegisterPath, FakeResponse::json({{"ok", true}}));
        model.accountEmail.set(email);
        // With true the request goes to the register path answered above. The row passes the name
        // as the part before "@example.com", so its expected words take up again at the "@".
        model.accountSignIn(u"0123456789"_s, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.accountBusy(); }, 5000));
        return model.accountInfo();
    }

    // The choice a promo code offers to extend the subscription `email`, which ends at `promoEnd`.
    QString extension(const QString& email) {
        // One target gives one choice to extend, such as "Продлить Анна-Мария (2) (до ...)", with
        // the date that promoEndDate() writes.
        const QJsonObject target{{"email", email}, {"expires_at", promoEnd}};
        portal.answerPromoCheck(u"CODE"_s,
                                FakeResponse::json({{"days", 30}, {"targets", QJsonArray{target}}}));
        // The code has to be the one the answer was set for.
        model.promoCode.set(u"CODE"_s);
        model.promoCheck();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.promoBusy(); }, 5000));
        // The target's choice is the second in the list, at index 1.
        return model.promoChoices().value(1).title;
    }
    // The line once a promo code has made a new subscription for `email`.
    QString redeemed(const QString& email) {
        // The reply names no targets, so there is no subscription to extend and redeeming makes a
        // new one. The check has to finish before promoRedeem() is called.
        portal.answerPromoCheck(u"NEW"_s, FakeResponse::json({{"days", 30}}));
        model.promoCode.set(u"NEW"_s);
        model.promoCheck();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.promoBusy(); }, 5000));
        // A new id for each name, so the answers scripted for one redemption are not mixed with
        // those of an earlier row.
        ++redemption;
        portal.answerPromoRedeem(FakeResponse::json({{"redemption_id", redemption}}));
        // The first status asked for is already "done", so a single poll ends the redemption.
        portal.scriptRedemption(redemption, {FakeResponse::json({{"status", "done"}, {"email", email}})});
        model.promoRedeem();
        // The one poll waits in virtual time.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return seams.scheduler.pending() > seams.scheduler.repeatingCount(); }, 5000));
        // The wait above ends once something besides the repeating tasks is pending, which is the
        // poll. Advancing sooner would move the clock with no poll on it, and the poll would then
        // wait on a clock that stands still.
        seams.scheduler.advance(std::chrono::milliseconds(1500));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.promoBusy(); }, 5000));
        EXPECT_TRUE(settled());
        return model.promoStatus();
    }
    qint64 redemption = 0;

    // 14 November 2023, 22:13 UTC. From UTC+2 eastward the local day is already the 15th, so the
    // expected date has to be taken in local time.
    static constexpr qint64 promoEnd = 1'700'000'000;
    static QString promoEndDate() {
        // Russian whatever the interface: the row puts the same date into its English words.
        return QLocale(QLocale::Russian, QLocale::Russia)
            .toString(QDateTime::fromSecsSinceEpoch(promoEnd).toLocalTime(), u"d MMM yy"_s);
    }

    // Why the servers of the subscription `email` did not load, with `change` made to it.
    QString serverError(const QString& email, const std::function<void(VPNSubscription&)>& change) {
        // Starts out active and with a link, and `change` may take one of these away. Left as it
        // is, the subscription gets as far as asking the portal for its link, which answers 403.
        VPNSubscription subscription;
        subscription.id = home;
        subscription.email = email;
        subscription.active = subscription.hasConnectionLink = true;
        change(subscription);
        // Cleared so that an error left by an earlier row cannot be read as this one's.
        model.serverError.set(std::nullopt);
        model.loadServers(subscription);
        EXPECT_TRUE(settled());
        return model.serverError().value_or(QString());
    }

    // The title of the notice that the subscription `name` ends in two days.
    QString expiryTitle(const QString& name) {
        // Emptied so that the first notice read below is the one this call adds.
        seams.notificationCenter.added.clear();
        // ++noticed gives each notice a subscription id of its own. The end is counted from the
        // harness's clock, 2 × 86400 = 172,800 seconds ahead, and not from the real time.
        seams.notices.update({{++noticed, name, clock.now().toSecsSinceEpoch() + 2 * 86400}});
        return seams.notificationCenter.added.value(0).title;
    }
    qint64 noticed = 0;
};

} // namespace

// In either interface: the English one translates the window's words and leaves the name as it is.
TEST(OutsideNamesInLineTest, TheWindowsWordsKeepTheirOrderBesideAName) {
    using Session = NativeAccountStore::LoginSession;
    // Built once for all places and names, since signing in waits on requests. It must stay
    // declared before the sync, which is built from its parts.
    SignedInModel signedIn;
    // The folder sync, on, with its folder named as the row's name.
    CloudSync sync{CloudSyncServices{signedIn.defaults, signedIn.cookies, signedIn.transport, signedIn.clock,
                                     signedIn.seams.scheduler, signedIn.seams.urls}};
    sync.setEnabled(true);
    // The texts show only the last part of the folder's path, so the name goes at the end of one.
    // None of the names holds a slash, which would cut it short.
    const auto syncIn = [&](const QString& name) -> CloudSync& {
        sync.setFolder(u"/home/u/"_s + name);
        return sync;
    };
    // Worked out once, as it stands in both the Russian and the English words of the promo code's
    // row.
    const QString extendedUntil = SignedInModel::promoEndDate();
    // Each row gives the text, the Russian words before and after the name, and the English words
    // where they differ; {} means nothing stands on that side. Where a line holds two outside
    // texts, such as a display name and a nick or the two servers of a failover, separate rows
    // vary each one beside a plain value for the other.
    const Place places[] = {
        {"the payment question's order",
         [](const QString& name) {
             // The title opens this text and the amount follows it, so 900 comes back as "900 ₽"
             // in the words after the name.
             NativeAccountStore::Purchase order;
             order.days = 90;
             order.amount = 900;
             order.title = name;
             return AccountDialogRoutes::payment(order)->request.informativeText;
         },
         {},
         u" · 900 ₽. Откроется защищённая страница оплаты."_s,
         Words{{}, u" · 900 ₽. A secure payment page will open."_s}},
        {"the new sign-in banner's device",
         [](const QString& name) {
             // The same "device" field as in the card below, but here the window's own words lead
             // up to it.
             return LoginBannerRoutes::banner({{Session{u"a"_s, {{"device", name}}}}, false}).text;
         },
         u"Новый вход в аккаунт · "_s,
         {},
         Words{u"New sign-in to the account · "_s, {}}},
        {"a signed-in device's card",
         [](const QString& name) {
             // With no words on either side, the row checks only that the name itself reads in its
             // own order.
             return SessionsRoutes::page({{Session{u"a"_s, {{"device", name}}}}, false, QTimeZone::utc()})
                 .cards.value(0)
                 .device;
         },
         {},
         {}},
        {"a ticket in the support list", ticketList, u"№7 · "_s, {}},
        {"the open ticket's header", ticketHeader, u"№7 · "_s, {}},
        {"a chat in the messenger's list",
         [](const QString& name) {
             return ChatMessengerRoutes::chat({1, {{"title", name}}}, {}).title;
         },
         {},
         {}},
        {"a profile's display name",
         [](const QString& name) {
             // The profile joins its two parts as "name · @nick". The display name varies here, so
             // the "@nick" after it must not be pulled out of order.
             return ChatFeedRoutes::profile(profileOf({{"display_name", name}, {"nick", "nick"}})).name;
         },
         {},
         u" · @nick"_s},
        {"a profile's nick",
         [](const QString& name) {
             // The other half of the same line: the nick comes last, and the "@" must stay in
             // front of it.
             return ChatFeedRoutes::profile(profileOf({{"display_name", "Анна"}, {"nick", name}})).name;
         },
         u"Анна · @"_s,
         {}},
        {"a post author's display name",
         [](const QString& name) {
             // A post's author line has the profile's form but is reached through post(), so both
             // of its halves are tried again.
             const QJsonObject author{{"display_name", name}, {"nick", "nick"}};
             return ChatFeedRoutes::post({1, {{"author", author}}}, {}).author;
         },
         {},
         u" · @nick"_s},
        {"a post author's nick",
         [](const QString& name) {
             const QJsonObject author{{"display_name", "Анна"}, {"nick", name}};
             return ChatFeedRoutes::post({1, {{"author", author}}}, {}).author;
         },
         u"Анна · @"_s,
         {}},
        {"a notification's nick",
         [](const QString& name) {
             // The nick stands between "@" and the kind, so words on both sides of it have to keep
             // their places.
             return ChatFeedRoutes::notification(
                        {1, {{"actor", QJsonObject{{"nick", name}}}, {"kind", "like"}}})
                 .label;
         },
         u"@"_s, u" · like"_s},
        {"a notification's kind",
         [](const QString& name) {
             // A kind the window has no word for is shown as it came, so it is an outside text
             // like the nick and is tried with the same names.
             return ChatFeedRoutes::notification(
                        {1, {{"actor", QJsonObject{{"nick", "nick"}}}, {"kind", name}}})
                 .label;
         },
         u"@nick · "_s,
         {}},
        {"the VPN card's subscription",
         [](const QString& name) { return vpnCard(name).footer; },
         {},
         u" · до "_s + cardEndDate(),
         Words{{}, u" · until "_s + cardEndDate()}},
        {"the owner of a shared subscription",
         [](const QString& name) { return vpnCard(u"a@b"_s, name).paid->sharedLine; }, u"👥 Поделился "_s,
         u" · продлевает владелец"_s, Words{u"👥 Shared by "_s, u" · the owner renews it"_s}},
        {"a device's system",
         [](const QString& name) { return device(name, u"14"_s).detail(); },
         {},
         u" · 14"_s},
        {"a device's system version",
         [](const QString& name) { return device(u"Linux"_s, name).detail(); },
         u"Linux · "_s,
         {}},
        {"the question before leaving a shared subscription",
         [&](const QString& name) { return signedIn.leaveQuestion(name); }, u"Выйти из подписки «"_s, u"»?"_s,
         Words{u"Leave the subscription “"_s, u"”?"_s}},
        {"a renamed subscription", [&](const QString& name) { return signedIn.renamed(name); },
         u"Подписка теперь называется «"_s, u"»."_s, Words{u"The subscription is now called “"_s, u"”."_s}},
        {"the notice of a subscription's end",
         [&](const QString& name) { return signedIn.expiryTitle(name); }, u"Подписка «"_s,
         u"» скоро закончится"_s, Words{u"Subscription “"_s, u"” ends soon"_s}},
        {"a download in the cloud's page", CloudDownloads::startedToast, u"⬇️ Скачиваю «"_s,
         u"» в «Загрузки»"_s, Words{u"⬇️ Downloading “"_s, u"” to Downloads"_s}},
        {"a subscription without its link",
         [&](const QString& name) { return signedIn.serverError(name, [](VPNSubscription&) {}); },
         u"Сервер не выдал ссылку для подписки «"_s, u"» (HTTP 403). Проверьте подписку в боте."_s,
         Words{u"The server gave no link for the subscription “"_s,
               u"” (HTTP 403). Check the subscription in the bot."_s}},
        {"an inactive subscription",
         [&](const QString& name) {
             // Inactive with the link flag still set: the message is about renewing, and the
             // portal's 403 does not appear in it.
             return signedIn.serverError(name, [](VPNSubscription& s) { s.active = false; });
         },
         u"Подписка «"_s, u"» неактивна. Продлите её в личном кабинете."_s,
         Words{u"Subscription “"_s, u"” is inactive. Renew it in your account."_s}},
        {"a subscription without a connection",
         [&](const QString& name) {
             // Active but without the link flag, which leads to a third message, different from
             // both the inactive and the 403 one.
             return signedIn.serverError(name, [](VPNSubscription& s) { s.hasConnectionLink = false; });
         },
         u"У подписки «"_s, u"» нет подключения. Откройте «Мои подписки» в Telegram-боте."_s,
         Words{u"The subscription “"_s,
               u"” has no connection. Open “My subscriptions” in the Telegram bot."_s}},
        {"an invitation sent to a nickname", [&](const QString& name) { return signedIn.invited(name); },
         u"Приглашение отправлено "_s, u" в Telegram. Как только примет — подписка появится у него."_s,
         Words{u"Invitation sent to "_s,
               u" in Telegram. As soon as they accept, the subscription shows up for them."_s}},
        {"the address a new account was registered with",
         [&](const QString& name) { return signedIn.registered(name + u"@example.com"_s); },
         u"Аккаунт создан. Мы отправили письмо на "_s,
         u"@example.com — откройте ссылку из письма (30 минут), затем войдите здесь."_s,
         Words{u"Account created. We sent a message to "_s,
               u"@example.com: open the link in it (within 30 minutes), then sign in here."_s}},
        {"a promo code's extension of a subscription",
         [&](const QString& name) { return signedIn.extension(name); }, u"Продлить "_s,
         u" (до "_s + extendedUntil + u")"_s, Words{u"Extend "_s, u" (until "_s + extendedUntil + u")"_s}},
        {"the subscription a promo code made", [&](const QString& name) { return signedIn.redeemed(name); },
         u"Готово! Создана подписка "_s, u"."_s, Words{u"Done! Subscription created: "_s, u"."_s}},
        {"a switch of the running VPN", VelmoraModel::switchingText, u"Переключаю на «"_s, u"»…"_s,
         Words{u"Switching to “"_s, u"”…"_s}},
        {"a switch done", VelmoraModel::switchedText, u"Подключено: "_s, {}, Words{u"Connected: "_s, {}}},
        {"the failover's server that does not answer",
         [](const QString& name) { return VelmoraModel::failoverTryingText(name, u"B"_s); }, u"«"_s,
         u"» не отвечает из вашей сети — пробую «B»…"_s,
         Words{u"“"_s, u"” does not answer from your network — trying “B”…"_s}},
        {"the failover's server tried next",
         [](const QString& name) { return VelmoraModel::failoverTryingText(u"A"_s, name); },
         u"«A» не отвечает из вашей сети — пробую «"_s, u"»…"_s,
         Words{u"“A” does not answer from your network — trying “"_s, u"”…"_s}},
        {"the failover's server that works",
         [](const QString& name) { return VelmoraModel::failoverReachedText(name, u"A"_s); },
         u"✅ Подключено через «"_s, u"»: сервер «A» недоступен из вашей сети."_s,
         Words{u"✅ Connected through “"_s, u"”: the server “A” is unreachable from your network."_s}},
        {"the failover's unreachable server",
         [](const QString& name) { return VelmoraModel::failoverReachedText(u"B"_s, name); },
         u"✅ Подключено через «B»: сервер «"_s, u"» недоступен из вашей сети."_s,
         Words{u"✅ Connected through “B”: the server “"_s, u"” is unreachable from your network."_s}},
        {"the sync uploading a file", SyncPass::uploadingLine, u"Загружаю «"_s, u"»…"_s,
         Words{u"Uploading “"_s, u"”…"_s}},
        {"the sync downloading a file", SyncPass::downloadingLine, u"Скачиваю «"_s, u"»…"_s,
         Words{u"Downloading “"_s, u"”…"_s}},
        {"the cloud card's upload queue",
         [](const QString& name) { return CloudSummary::uploadingLine(name, 3); }, u"Загружаю «"_s,
         u"»… осталось 3"_s, Words{u"Uploading “"_s, u"”… left: 3"_s}},
        {"the tray's entry opening the sync folder",
         [](const QString& name) {
             const QList<MenuRow> rows = cloudMenuSection(SyncView{true, false, u"/home/u/"_s + name, {}});
             // Found by the row's own name and not by its position, so other rows of the section
             // may move.
             const auto open = std::find_if(rows.begin(), rows.end(),
                                            [](const MenuRow& row) { return row.name == u"openSyncFolder"; });
             // Without such an entry the text is empty and the comparison fails; the end iterator
             // is not read.
             return open == rows.end() ? QString() : open->text;
         },
         u"Открыть папку «"_s, u"»"_s, Words{u"Open the folder “"_s, u"”"_s}},
        {"the sync menu's entry opening the folder",
         [&](const QString& name) {
             QMenu menu;
             // syncIn() sets the folder first, so the entries that fill() writes already carry
             // this name.
             syncIn(name).fill(menu);
             // The entry that opens the folder is the second in the menu.
             return menu.actions().value(1)->text();
         },
         u"Открыть папку «"_s, u"» в файловом менеджере"_s,
         Words{u"Open the folder “"_s, u"” in the file manager"_s}},
        {"the sync's status without its folder",
         [&](const QString& name) { return syncIn(name).missingFolderText(); }, u"Папка «"_s,
         u"» не найдена — синхронизация на паузе"_s,
         Words{u"The folder “"_s, u"” was not found — sync is paused"_s}},
        {"the sync chooser's note on the folder",
         [](const QString& name) {
             SyncChooser chooser({{}, {}, u"/home/u/"_s + name, true, {}});
             // The label is looked up by its object name, and its text is copied out before the
             // chooser is destroyed on return.
             return chooser.findChild<QLabel*>(u"syncChooserNote"_s)->text();
         },
         u"Отмеченные папки и файлы хранятся на компьютере в папке «"_s,
         u"» и синхронизируются. Снятые остаются только в облаке — их всегда видно в приложении."_s,
         Words{
             u"Ticked folders and files are stored on this computer in the folder “"_s,
             u"” and synced. Unticked ones stay only in the cloud — they are always visible in the app."_s}},
    };
    const QList<Name> rows = names();
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        // The language is read here and not set, so one run tests the interface the process is in.
        // A row without English words keeps its first pair, as the chat's title does, where both
        // sides are empty.
        const Words words =
            I18n::english() && place.english ? *place.english : Words{place.before, place.after};
        for (const Name& name : rows) {
            SCOPED_TRACE(name.what.toStdString());
            // For ticket 7 and the Hebrew name, the line has to show "№7 · " first and then the
            // letters in the order of `seen`.
            expectReadsInItsPlace(place.text(name.name), words.before, name.name, name.seen, words.after);
        }
    }
}
