/*
 * Stores ready answers in the constructor, then registers the routes that send them. Routes given
 * only a method and a body shape rely on the answer stored for their path, so a new route of that
 * kind needs one too. Orders and quotes compute their reply from the request, while ticket pages
 * and replies are fixed. No request changes data in this class: ending a session or reading an
 * event leaves the lists as they were. Ids and prices therefore have to be kept in agreement by
 * hand between the stored answers and the computed ones.
 */
#pragma once

#include "FakePortal.h"
#include "FakePortalRoutes.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <map>
#include <memory>

// The portal's account cabinet on a fake portal: overview, plans, quotes, orders, protection, traffic,
// sign-in sessions, security events and support tickets, each answering as the portal does and checked
// against its route's rules (the query too). Holding a reply is the fake server's gate (portal.server.hold).
class FakeCabinet : public FakePortalRoutes {
public:
    static inline const QString overviewPath = FakePortal::overviewPath;
    static inline const QString plansPath = QStringLiteral("/api/miniapp/vpn/v3/checkout/plans");
    static inline const QString orderPath = QStringLiteral("/api/miniapp/vpn/v3/checkout/order");
    static inline const QString protectPath = QStringLiteral("/api/miniapp/protect");
    static inline const QString buyPath = QStringLiteral("/api/miniapp/protect/buy");
    static inline const QString togglePath = QStringLiteral("/api/miniapp/protect/toggle");
    static inline const QString trafficPath = QStringLiteral("/api/miniapp/traffic");
    static inline const QString sessionsPath = QStringLiteral("/api/account/sessions");
    static inline const QString endPath = QStringLiteral("/api/account/sessions/end");
    static inline const QString eventsPath = QStringLiteral("/api/account/security-events");
    static inline const QString readPath = QStringLiteral("/api/account/security-events/read");
    static inline const QString ticketsPath = QStringLiteral("/api/miniapp/support/tickets");
    static inline const QString newTicketPath = QStringLiteral("/api/miniapp/support/ticket");
    static QString ticketPath(qint64 id) { return ticketsPath + u'/' + QString::number(id); }
    static QString replyPath(qint64 id) { return ticketPath(id) + QStringLiteral("/reply"); }
    // extendBase ends in a slash, so sid 7 gives "/api/miniapp/vpn/v5/subscriptions/7/quote".
    static QString quotePath(qint64 sid) {
        return extendBase + QString::number(sid) + QStringLiteral("/quote");
    }
    static QString extendPath(qint64 sid) {
        return extendBase + QString::number(sid) + QStringLiteral("/order");
    }

    // ---- rows as the portal sends them
    static QJsonObject subscriptionRow(qint64 id, const QString& title) {
        // The address is derived from the title, so rows with different titles get different
        // addresses.
        return {{"id", id},
                {"title", title},
                {"email", title + QStringLiteral("@velmora.test")},
                {"active", true},
                {"shared", false},
                {"expiresAt", 1'798'000'000},
                {"has_connection_link", true}};
    }
    static QJsonObject paymentRow(qint64 id, qint64 amount) {
        return {{"id", id}, {"amount", amount}, {"tariff", QStringLiteral("30 дней")}, {"status", "paid"}};
    }
    // The router price is a key of its own and is left out, not null, when none is given:
    // planRow(30, 299) has only days, name and price.
    static QJsonObject planRow(qint64 days, qint64 price, std::optional<qint64> routerPrice = std::nullopt) {
        QJsonObject plan{{"days", days}, {"name", QStringLiteral("%1 дней").arg(days)}, {"price", price}};
        if (routerPrice)
            plan.insert("router_price", *routerPrice);
        return plan;
    }
    static QJsonObject protectionRow(qint64 id, qint64 bought = 0, bool enabled = false) {
        // Security follows from bought alone: protectionRow(7) gives false and protectionRow(7,
        // 149) gives true, while enabled stays false in both unless it is passed.
        return {{"id", id}, {"bought", bought}, {"security", bought > 0}, {"enabled", enabled}};
    }
    static QJsonObject sessionRow(const QJsonValue& id, bool current = false) {
        return {{"id", id}, {"device", "MacBook"}, {"current", current}, {"last_used", 1'767'000'000}};
    }
    static QJsonObject eventRow(const QJsonValue& id) {
        return {{"id", id}, {"device", "iPhone"}, {"seen", false}, {"created_at", 1'767'000'000}};
    }
    static QJsonObject messageRow(qint64 id, const QString& text = QStringLiteral("Здравствуйте")) {
        // The sender follows from the id: in a page of messages 1 and 2, the first is the user's
        // and the second comes from support.
        return {{"id", id}, {"text", text}, {"from_support", id % 2 == 0}};
    }
    // A page of a ticket: its messages, the cursor of the next older page and the ticket.
    static QJsonObject ticketPage(const QList<qint64>& messages, qint64 nextBefore, const QString& subject) {
        QJsonArray list;
        for (qint64 id : messages)
            list.append(messageRow(id));
        return {{"ok", true},
                {"messages", list},
                {"next_before", nextBefore},
                {"ticket", QJsonObject{{"subject", subject}, {"status", "open"}}}};
    }

    explicit FakeCabinet(FakePortal& portal)
        : FakePortalRoutes(portal.server) {
        // Takes the object by value, so the added key stays in the copy. ok({}) gives {"ok":
        // true}, the whole answer of the routes that only confirm.
        const auto ok = [](QJsonObject reply) {
            reply.insert("ok", true);
            return FakeResponse::json(reply);
        };
        // Subscription 7 is the same one in the overview, the protection list and the traffic
        // below; changing the id in one place breaks the match between them.
        answer(overviewPath, ok({{"user", QJsonObject{{"name", "Test"}}},
                                 {"subscriptions", array({subscriptionRow(7, "Дом")})},
                                 {"payments", array({paymentRow(501, 299)})}}));
        // These four prices are repeated in the order handler below, which does not read them from
        // here, so a change has to be made in both.
        answer(plansPath, ok({{"plans", array({planRow(30, 299, 499), planRow(90, 799, 1199)})}}));
        answer(protectPath,
               ok({{"subscriptions", array({protectionRow(7)})},
                   {"prices", QJsonObject{{"adblock", 99}, {"security", 149}, {"upgrade", 60}}}}));
        answer(buyPath,
               ok({{"payment_id", 9100}, {"amount", 99}, {"url", "https://pay.example.com/p/9100"}}));
        answer(togglePath, ok({}));
        answer(trafficPath, ok({{"subscriptions", array({{{"id", 7}, {"up", 1200}, {"down", 34000}}})}}));
        // Session ids are texts, as the route that ends a session asks for; the first row is the
        // current session.
        answer(sessionsPath, ok({{"sessions", array({sessionRow("0123456789abcdef", true),
                                                     sessionRow("fedcba9876543210")})}}));
        answer(endPath, ok({}));
        answer(eventsPath, ok({{"events", array({eventRow(QString(32, u'a'))})}}));
        answer(readPath, ok({}));
        answer(ticketsPath, ok({{"tickets", array({{{"id", 5}, {"subject", "Не подключается"}}})}}));
        answer(newTicketPath, ok({{"ticket", 77}}));

        // Plain reads: a GET without a body shape, replying with what was stored above.
        for (const QString& path :
             {overviewPath, plansPath, protectPath, trafficPath, sessionsPath, eventsPath, ticketsPath})
            server_.route(path, handler("GET", std::nullopt));
        // A new subscription costs what its plan says.
        server_.route(
            orderPath,
            handler(
                "POST",
                Shape{{"days", Kind::Integer}, {"router", Kind::Boolean}, {"router_country", Kind::Integer}},
                [](const FakeRequest& r) {
                    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
                    const bool router = body.value("router").toBool();
                    // Thirty days cost 299, or 499 with a router; every other length is priced as
                    // the 90-day plan, 799 or 1199. router_country is part of the shape but plays
                    // no part in the price.
                    const qint64 amount =
                        body.value("days").toInteger() == 30 ? (router ? 499 : 299) : (router ? 1199 : 799);
                    return FakeResponse::json({{"ok", true},
                                               {"payment_id", 7000},
                                               {"amount", amount},
                                               {"pay_url", "https://pay.example.com/checkout/7000"}});
                }));
        // This route and the four after it have no reply function, so they send the answers stored
        // above.
        server_.route(buyPath,
                      handler("POST", Shape{{"subscription_id", Kind::Integer}, {"kind", Kind::Text}}));
        server_.route(togglePath, handler("POST", Shape{{"subscription_id", Kind::Integer}}));
        server_.route(endPath, handler("POST", Shape{{"id", Kind::Text}}));
        server_.route(readPath, handler("POST", Shape{{"id", Kind::Text}}));
        server_.route(newTicketPath, handler("POST", Shape{{"name", Kind::Text},
                                                           {"email", Kind::Text},
                                                           {"subject", Kind::Text},
                                                           {"message", Kind::Text}}));
        // One ticket's pages and its replies.
        server_.routePrefix(ticketsPath + u'/', [state = state_](const FakeRequest& r) {
            // What follows the prefix tells the two uses apart: "5/reply" splits into two pieces
            // and is a POST, "5" stays one piece and is a page. The ticket id is not looked at, so
            // all tickets show the same page.
            const QStringList pieces = r.path().mid(ticketsPath.size() + 1).split(u'/');
            if (pieces.size() == 2 && pieces[1] == u"reply")
                return check(*state, r, "POST", Shape{{"message", Kind::Text}}, [] {
                    return FakeResponse::json({{"ok", true}});
                });
            // An empty query and one that begins with "before=" both pass, and both get the same
            // page.
            const QString query = r.url.query();
            if (!query.isEmpty() && !query.startsWith(QStringLiteral("before=")))
                return refuse(*state, r, "a ticket page takes only a cursor");
            return check(*state, r, "GET", std::nullopt, [] {
                return FakeResponse::json(ticketPage({1, 2}, 0, QStringLiteral("Не подключается")));
            });
        });
        // The quote and the order of an extension.
        server_.routePrefix(extendBase, [state = state_](const FakeRequest& r) {
            const QString query = r.url.query();
            // Quote and order share the prefix and the id in the path; the ending separates them,
            // and whatever does not end in "/quote" is taken for an order.
            if (r.path().endsWith(QStringLiteral("/quote"))) {
                if (!query.startsWith(QStringLiteral("kind=extend&days=")))
                    return refuse(*state, r, "a quote asks for an extension by days");
                return check(*state, r, "GET", std::nullopt, [r, query] {
                    // Cut at "=", the query "kind=extend&days=30" has the pieces "kind",
                    // "extend&days" and "30", and index 2 is the number. Text that is no number
                    // gives 0.
                    const qint64 days = query.section(u'=', 2).toLongLong();
                    // The second piece from the end is the id, "7" in ".../subscriptions/7/quote".
                    // Counting from the end keeps this independent of the length of extendBase.
                    const qint64 sid = r.path().section(u'/', -2, -2).toLongLong();
                    return FakeResponse::json(
                        {{"ok", true},
                         {"quote",
                          QJsonObject{{"subscription_id", sid},
                                      {"days", days},
                                      {"price", days * 10},
                                      {"label", QStringLiteral("Продление на %1 дней").arg(days)}}}});
                });
            }
            if (query != QStringLiteral("kind=extend"))
                return refuse(*state, r, "an order is an extension");
            return check(
                *state, r, "POST", Shape{{"days", Kind::Integer}, {"expected_amount", Kind::Integer}}, [r] {
                    // The amount is worked out from days by the quote's rule, ten per day, so 30
                    // days are 300 in both. expected_amount is not read for it.
                    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
                    return FakeResponse::json({{"ok", true},
                                               {"payment_id", 7001},
                                               {"amount", body.value("days").toInteger() * 10},
                                               {"pay_url", "https://pay.example.com/checkout/7001"}});
                });
        });
    }

private:
    static inline const QString extendBase = QStringLiteral("/api/miniapp/vpn/v5/subscriptions/");
};
