/*
 * Builds the account overview and the subscription link reply from the portal's JSON, and decides
 * how a subscription is named and whether it suits this computer. VPNOverview::fromJson hands each
 * nested object to its type's own fromJson, and a nested failure makes the whole result empty. The
 * overview's types share the snake-case key mode, so fields are asked for by their camelCase
 * names.
 */
#include "VPNOverview.h"

#include "JsonFieldReader.h"
#include "TextRules.h"
#include "Translation.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr auto snake = JsonFieldReader::Keys::SnakeToCamel;

} // namespace

std::optional<VPNUser> VPNUser::fromJson(const QJsonObject& object) {
    JsonFieldReader r(object, snake);
    VPNUser user{r.string(u"name"_s)};
    // Read apart from the strict fields: an odd id must not cost the user the whole overview.
    const QJsonValue id = object.value(u"id"_s);
    // toInteger returns its default for a number that is not whole, so two different defaults
    // expose one: 1.5 gives 0 and 1 and is passed over, while 7 gives 7 twice and is kept.
    if (id.isDouble() && id.toInteger(0) == id.toInteger(1))
        user.id = id.toInteger();
    return r.failed() ? std::nullopt : std::optional(user);
}

std::optional<MaxInfo> MaxInfo::fromJson(const QJsonObject& object) {
    JsonFieldReader r(object, snake);
    MaxInfo max{r.boolean(u"active"_s)};
    return r.failed() ? std::nullopt : std::optional(max);
}

std::optional<VPNSubscription> VPNSubscription::fromJson(const QJsonObject& object) {
    JsonFieldReader r(object, snake);
    VPNSubscription s;
    s.id = r.integer(u"id"_s);
    s.email = r.string(u"email"_s);
    s.active = r.boolean(u"active"_s);
    s.expiresAt = r.optionalInteger(u"expiresAt"_s);
    s.countriesCount = r.optionalInteger(u"countriesCount"_s);
    s.hasConnectionLink = r.boolean(u"hasConnectionLink"_s);
    s.isRouter = r.optionalBoolean(u"isRouter"_s);
    s.shared = r.optionalBoolean(u"shared"_s);
    s.sharedBy = r.optionalString(u"sharedBy"_s);
    return r.failed() ? std::nullopt : std::optional(s);
}

bool VPNSubscription::isDesktopEligible() const {
    // An absent isRouter differs from true, so such a subscription stays eligible.
    return active && hasConnectionLink && isRouter != true;
}

QString VPNSubscription::displayName() const {
    // Without an explicit true the label is shown untouched, even if it holds the mark or a tail.
    if (shared != true)
        return email.isEmpty() ? L(u"VPN-подписка"_s) : email;
    static const QRegularExpression mark(u"^👥\\s*"_s);
    static const QRegularExpression ownerTail(u"\\s·\\sот\\s.*$"_s);
    // The owner tail goes first: removing the mark first would also take the blank that the tail
    // begins with, and a label of only the mark and the tail would keep its tail.
    QString name = email;
    // "👥 Дом · от Иван" becomes "👥 Дом" here and "Дом" after the next step. The match starts at
    // the first such separator and runs to the end of the label.
    name.remove(ownerTail);
    name.remove(mark);
    name = TextRules::trimmedBlanks(name);
    return name.isEmpty() ? L(u"VPN-подписка"_s) : name;
}

std::optional<VPNOverview> VPNOverview::fromJson(const QJsonObject& object) {
    JsonFieldReader r(object, snake);
    VPNOverview overview;
    overview.ok = r.boolean(u"ok"_s);
    if (const auto user = r.optionalObject(u"user"_s)) {
        overview.user = VPNUser::fromJson(*user);
        if (!overview.user)
            r.fail();
    }
    if (const auto list = r.optionalArray(u"subscriptions"_s)) {
        // Stored only once every item has parsed. An empty array gives an empty list, which
        // callers can tell from an absent one.
        QList<VPNSubscription> subscriptions;
        for (const QJsonValue& item : *list) {
            const auto s = item.isObject() ? VPNSubscription::fromJson(item.toObject()) : std::nullopt;
            if (!s)
                return std::nullopt;
            subscriptions.append(*s);
        }
        overview.subscriptions = subscriptions;
    }
    if (const auto max = r.optionalObject(u"max"_s)) {
        overview.max = MaxInfo::fromJson(*max);
        if (!overview.max)
            r.fail();
    }
    return r.failed() ? std::nullopt : std::optional(overview);
}

std::optional<SubscriptionLink> SubscriptionLink::fromJson(const QJsonObject& object) {
    // This reply is read in the reader's default key mode, not the snake-case one.
    JsonFieldReader r(object);
    SubscriptionLink link{r.boolean(u"ok"_s), r.optionalString(u"url"_s)};
    return r.failed() ? std::nullopt : std::optional(link);
}
