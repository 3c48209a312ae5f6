// Names and titles from the portal or a peer shown in one line with the window's own words: whatever
// direction controls or right-to-left letters one holds, it reads in the order it really has, and the
// window's words beside it keep theirs, in a line laid out left to right or by its first letter.
#include "AccountDialogRoutes.h"
#include "ChatFeedRoutes.h"
#include "ChatMessengerRoutes.h"
#include "LoginBannerRoutes.h"
#include "ScreenOrder.h"
#include "SessionsRoutes.h"
#include "SubscriptionEnd.h"
#include "SupportRoutes.h"
#include "VPNCardRoutes.h"
#include "VPNDeviceInventory.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Name {
    QString what;
    QString name;
    QString seen; // left to right on screen
};

QList<Name> names() {
    QList<Name> rows{
        {u"a plain name"_s, u"Анна-Мария (2)"_s, u"Анна-Мария (2)"_s},
        {u"a name in Hebrew"_s, u"שלום"_s, u"םולש"_s},
        // A pop that would end the name's own isolate early and let the override after it out.
        {u"a stray isolate's pop before an override"_s, u"ab\u2069\u202Ecd"_s, u"ab\uFFFD\uFFFDcd"_s},
    };
    // Each control alone: the openers with nothing closing them, the pops with nothing to close.
    for (const char16_t control :
         {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
        rows.append({u"U+%1 inside"_s.arg(QString::number(control, 16).toUpper()),
                     u"ab"_s + QChar(control) + u"cd"_s, u"ab\uFFFDcd"_s});
    return rows;
}

// Where a name shows, and the window's words before and after it there.
struct Place {
    const char* what;
    std::function<QString(const QString& name)> text;
    QString before;
    QString after;
};

ChatFeedRoutes::Input profileOf(const QJsonObject& person) {
    ChatFeedRoutes::Input input;
    input.profileInfo = person;
    return input;
}

QString ticketList(const QString& subject) {
    SupportRoutes::Input input;
    input.tickets = {{7, {{"subject", subject}}}};
    return SupportRoutes::page(input).tickets.value(0).text;
}

QString ticketHeader(const QString& subject) {
    SupportRoutes::Input input;
    input.ticket = 7;
    input.title = subject;
    return SupportRoutes::page(input).header;
}

VPNDevice device(const QString& os, const QString& version) {
    VPNDevice device;
    device.id = 1;
    device.os = os;
    device.osVersion = version;
    return device;
}

constexpr qint64 cardEnd = 1'800'000'000;

// The VPN card of one subscription, shared by `owner` when given.
VPNCardRoutes::Card vpnCard(const QString& email, const std::optional<QString>& owner = std::nullopt) {
    VPNSubscription subscription;
    subscription.id = 7;
    subscription.email = email;
    subscription.active = subscription.hasConnectionLink = true;
    subscription.shared = owner.has_value();
    subscription.sharedBy = owner;
    subscription.expiresAt = cardEnd;
    VPNCardRoutes::Input input;
    input.now = QDateTime::fromSecsSinceEpoch(cardEnd - 30 * 86400, QTimeZone::utc());
    input.subscriptions = {subscription};
    input.selectedSubscriptionID = 7;
    return VPNCardRoutes::card(input);
}

} // namespace

TEST(OutsideNamesInLineTest, TheWindowsWordsKeepTheirOrderBesideAName) {
    using Session = NativeAccountStore::LoginSession;
    const Place places[] = {
        {"the payment question's order",
         [](const QString& name) {
             NativeAccountStore::Purchase order;
             order.days = 90;
             order.amount = 900;
             order.title = name;
             return AccountDialogRoutes::payment(order)->request.informativeText;
         },
         {},
         u" · 900 ₽. Откроется защищённая страница оплаты."_s},
        {"the new sign-in banner's device",
         [](const QString& name) {
             return LoginBannerRoutes::banner({{Session{u"a"_s, {{"device", name}}}}, false}).text;
         },
         u"Новый вход в аккаунт · "_s,
         {}},
        {"a signed-in device's card",
         [](const QString& name) {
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
             return ChatFeedRoutes::profile(profileOf({{"display_name", name}, {"nick", "nick"}})).name;
         },
         {},
         u" · @nick"_s},
        {"a profile's nick",
         [](const QString& name) {
             return ChatFeedRoutes::profile(profileOf({{"display_name", "Анна"}, {"nick", name}})).name;
         },
         u"Анна · @"_s,
         {}},
        {"a post author's display name",
         [](const QString& name) {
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
             return ChatFeedRoutes::notification(
                        {1, {{"actor", QJsonObject{{"nick", name}}}, {"kind", "like"}}})
                 .label;
         },
         u"@"_s, u" · like"_s},
        {"a notification's kind",
         [](const QString& name) {
             return ChatFeedRoutes::notification(
                        {1, {{"actor", QJsonObject{{"nick", "nick"}}}, {"kind", name}}})
                 .label;
         },
         u"@nick · "_s,
         {}},
        {"the VPN card's subscription",
         [](const QString& name) { return vpnCard(name).footer; },
         {},
         u" · до "_s +
             SubscriptionEnd::shortDate(QDateTime::fromSecsSinceEpoch(cardEnd).toLocalTime().date())},
        {"the owner of a shared subscription",
         [](const QString& name) { return vpnCard(u"a@b"_s, name).paid->sharedLine; }, u"👥 Поделился "_s,
         u" · продлевает владелец"_s},
        {"a device's system",
         [](const QString& name) { return device(name, u"14"_s).detail(); },
         {},
         u" · 14"_s},
        {"a device's system version",
         [](const QString& name) { return device(u"Linux"_s, name).detail(); },
         u"Linux · "_s,
         {}},
    };
    const QList<Name> rows = names();
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        for (const Name& name : rows) {
            SCOPED_TRACE(name.what.toStdString());
            expectReadsInItsPlace(place.text(name.name), place.before, name.name, name.seen, place.after);
        }
    }
}
