/*
 * Fills a FakeCabinet with an account's plans, protection options, traffic, sessions, sign-in
 * events and support tickets. Much of it is fixed JSON handed to cabinet.answer. Two things react
 * to requests: the purchase route works out its price from the body, and serveShrinking keeps a
 * list under a lock and publishes it again after a removal. Ids have to agree between replies,
 * such as a ticket's row and its page. payments() registers nothing itself: DemoAccount::overview
 * puts its rows into the overview.
 */
#include "DemoCabinet.h"

#include <QMutex>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Adds the success flag to a copy, so an object the caller still holds stays as it was.
QJsonObject ok(QJsonObject reply) {
    reply.insert(u"ok"_s, true);
    return reply;
}

// The direction is seen from the support side: "out" is what support wrote, "in" what the user
// wrote. "files" is present even without attachments, as an empty array.
QJsonObject message(qint64 id, bool fromSupport, const QString& body, const QJsonArray& files = {}) {
    return {{"id", id}, {"direction", fromSupport ? "out" : "in"}, {"body", body}, {"files", files}};
}

// One page of a conversation. nextBefore is the cursor for the page of older messages, sent back
// as the "before" parameter; the pages below that have nothing older pass 0. Subject and status
// are repeated on each page, so they must match the ticket's row in the list.
QJsonObject ticketPage(const QJsonArray& messages, qint64 nextBefore, const QString& subject,
                       const QString& status) {
    return ok({{"messages", messages},
               {"next_before", nextBefore},
               {"ticket", QJsonObject{{"subject", subject}, {"status", status}}}});
}

// A list the portal serves under `listPath` that loses a row when `removePath` names its id: a confirmed
// sign-in stays confirmed, an ended session stays ended.
void serveShrinking(FakeCabinet& cabinet, FakeHttpServer& server, const QString& listPath,
                    const QString& removePath, const QString& key, const QJsonArray& rows) {
    // The full list is served until the first removal replaces this reply.
    cabinet.answer(listPath, ok({{key, rows}}));
    struct List {
        QMutex mutex;
        QJsonArray rows;
    };
    // The rows must outlive this call and be the same for every copy of the handler, hence the
    // shared pointer; a QMutex could not be copied into the lambda anyway. Each call of
    // serveShrinking has its own list, so ending a session leaves the sign-in events alone.
    auto list = std::make_shared<List>();
    list->rows = rows;
    // A copy shares the cabinet's replies, so the route holds nothing that may go before the server.
    FakePortalRoutes routes = cabinet;
    server.route(removePath, [routes, list, listPath, key](const FakeRequest& r) mutable {
        // The id must be a JSON string, as in the rows of both lists served this way. A number, a
        // missing id or a body that is not an object gets the 400 reply and changes nothing.
        const std::optional<QJsonObject> body = r.jsonObject();
        if (r.method != "POST" || !body || !body->value(u"id").isString())
            return FakeResponse::text("the portal takes a POST naming an id", 400);
        // Held until the handler returns, so that removing a row and publishing the result are one
        // step. Otherwise two simultaneous removals could publish out of order and bring a removed
        // row back.
        QMutexLocker lock(&list->mutex);
        // After a removal the next row slides into the same index, so i steps back before the loop
        // advances it. With a match at 1, i becomes 0, then 1 again, and the former row 2 is
        // checked. The index is signed, so a match at 0 may take it to -1 for a moment.
        for (qsizetype i = 0; i < list->rows.size(); ++i)
            if (list->rows[i].toObject().value(u"id") == body->value(u"id"))
                list->rows.removeAt(i--);
        // This runs even when no row matched: an unknown or already removed id publishes the same
        // list and still gets a success reply, so a repeated request does no harm.
        routes.answer(listPath, ok({{key, list->rows}}));
        return FakeResponse::json({{"ok", true}});
    });
}

} // namespace

namespace DemoCabinet {

// The amounts agree with the prices in serve: 299, 799 and 1199 occur in the plans, and 99 is the
// price of ad blocking. A price changed there needs the same change here. The rows cover three
// states: pending, approved and rejected.
QJsonArray payments() {
    return FakePortalRoutes::array({
        {{"id", 11560}, {"amount", 1199}, {"tariff", "90 дней · роутер"}, {"status", "pending"}},
        {{"id", 11203}, {"amount", 99}, {"tariff", "Без рекламы"}, {"status", "approved"}},
        {{"id", 10877}, {"amount", 799}, {"tariff", "90 дней"}, {"status", "approved"}},
        {{"id", 10452}, {"amount", 299}, {"tariff", "30 дней"}, {"status", "rejected"}},
    });
}

// now is in seconds since the epoch. Session and event times are set back from it once, so they
// look recent at start and do not move while the program runs.
void serve(FakeCabinet& cabinet, FakeHttpServer& server, qint64 now) {
    // The fake's own prices, so that what a plan costs is what its order asks.
    cabinet.answer(FakeCabinet::plansPath,
                   ok({{"plans", FakePortalRoutes::array({FakeCabinet::planRow(30, 299, 499),
                                                          FakeCabinet::planRow(90, 799, 1199)})}}));

    // The same object is sent to the protection page and copied into the purchase route, so the
    // price shown is the price charged.
    const QJsonObject prices{{"adblock", 99}, {"security", 149}, {"upgrade", 60}};
    // Ids 1 and 3 are the account's own subscription and its router in DemoAccount. One has the
    // option bought and the other has not, so both the upgrade price and the full price can be
    // seen.
    const QJsonObject own{
        {"id", 1}, {"xui_email", "anna@demo.invalid"}, {"bought", 1}, {"security", 0}, {"enabled", 1}};
    const QJsonObject dacha{{"id", 3},
                            {"xui_email", "router-dacha@demo.invalid"},
                            {"bought", 0},
                            {"security", 0},
                            {"enabled", 0}};
    cabinet.answer(FakeCabinet::protectPath,
                   ok({{"subscriptions", FakePortalRoutes::array({own, dacha})}, {"prices", prices}}));
    // Ad blocking, the security option from scratch, or the upgrade of a bought option.
    server.route(FakeCabinet::buyPath, [prices](const FakeRequest& r) {
        const std::optional<QJsonObject> body = r.jsonObject();
        if (r.method != "POST" || !body)
            return FakeResponse::text("the portal takes a POST", 400);
        // The kind is checked first: "a" costs 99 for either subscription. With another kind,
        // subscription 1 pays 60 for the upgrade and subscription 3 pays 149. A missing
        // subscription_id reads as 0 and so also gets 149.
        const bool adblock = body->value(u"kind") == u"a"_s;
        // Has to agree with the "bought" value in the rows above: the route does not look at them,
        // it knows the subscription by its id.
        const bool bought = body->value(u"subscription_id").toInteger() == 1;
        const int amount = prices.value(adblock ? u"adblock" : bought ? u"upgrade" : u"security").toInt();
        // Only the amount depends on the request. The purchase is not recorded, so the protection
        // page shows the same state afterwards.
        return FakeResponse::json({{"ok", true},
                                   {"payment_id", 11890},
                                   {"amount", amount},
                                   {"url", "https://pay.example.com/p/11890"}});
    });

    // 64-bit on purpose: the largest product below, 24,270 MiB, is about 25.4 billion bytes and
    // would overflow a 32-bit int.
    constexpr qint64 mib = 1024 * 1024;
    cabinet.answer(FakeCabinet::trafficPath,
                   ok({{"subscriptions", FakePortalRoutes::array({{{"id", 1},
                                                                   {"email", "anna@demo.invalid"},
                                                                   {"today", 734 * mib},
                                                                   {"week", 5'530 * mib},
                                                                   {"month", 24'270 * mib}},
                                                                  {{"id", 3},
                                                                   {"email", "router-dacha@demo.invalid"},
                                                                   {"today", 152 * mib},
                                                                   {"week", 1'310 * mib},
                                                                   {"month", 6'960 * mib}}})}}));

    // The rows are not sorted by last use: the one from 2 hours ago stands before the one from 40
    // minutes ago. The Chrome session has the same device and time as the unconfirmed sign-in in
    // the events below, so the two lists tell one story.
    serveShrinking(cabinet, server, FakeCabinet::sessionsPath, FakeCabinet::endPath, u"sessions"_s,
                   FakePortalRoutes::array({
                       {{"id", "3f9a1c07b2d4e681"},
                        {"device", "VelmoraHub · Linux"},
                        {"current", true},
                        {"last_used", now - 60},
                        {"ip", "127.0.0.1"}},
                       {{"id", "a41be9072c5d3f18"},
                        {"device", "iPhone 15 · Москва"},
                        {"last_used", now - 2 * 3600},
                        {"ip", "203.0.113.24"}},
                       {{"id", "c7d20e5f9a8b1346"},
                        {"device", "Chrome · Windows · Казань"},
                        {"last_used", now - 40 * 60},
                        {"ip", "198.51.100.7"}},
                       {{"id", "e5b83a2f61d09c74"},
                        {"device", "Android · Telegram"},
                        {"last_used", now - 9 * 86400},
                        {"ip", ""}},
                   }));
    // One sign-in waits to be confirmed; a confirmed one and this computer's own never show.
    serveShrinking(cabinet, server, FakeCabinet::eventsPath, FakeCabinet::readPath, u"events"_s,
                   FakePortalRoutes::array({
                       {{"id", "9c1e4b7a20d35f68e1a7c4b90d2f6e35"},
                        {"device", "VelmoraHub · Linux"},
                        {"current", true},
                        {"seen", false},
                        {"created_at", now - 3 * 3600}},
                       {{"id", "5d08f3a1c6e94b27a0f1d8c3e6b59a42"},
                        {"device", "Chrome · Windows · Казань"},
                        {"seen", false},
                        {"created_at", now - 40 * 60}},
                       {{"id", "b27e90c4d1f3a6582c9e0f7b4a1d3e86"},
                        {"device", "iPhone 15 · Москва"},
                        {"seen", true},
                        {"created_at", now - 5 * 86400}},
                   }));

    // One ticket for each state. The id, subject and status of a row are repeated by the ticket's
    // page below and have to be changed together.
    cabinet.answer(
        FakeCabinet::ticketsPath,
        ok({{"tickets",
             FakePortalRoutes::array({
                 {{"id", 1101}, {"subject", "Медленно открывается YouTube"}, {"status", "new"}},
                 {{"id", pagedTicket}, {"subject", "VPN отключается в поезде"}, {"status", "answered"}},
                 {{"id", 987}, {"subject", "Возврат за лишний месяц"}, {"status", "closed"}},
             })}}));
    const QString trainSubject = u"VPN отключается в поезде"_s;
    // Only a name and a size, 184,320 bytes or 180 KiB; the picture's content is not part of the
    // reply. It is attached to message 3 on the older page.
    const QJsonArray screenshot{QJsonObject{{"name", "screenshot.png"}, {"size", 184'320}}};
    // The newest page, which opens first: messages 8 to 12, oldest at the top. Its cursor leads to
    // messages 1 to 7, so the older page put in front gives 1 to 12 without a gap or a repeat.
    cabinet.answer(
        FakeCabinet::ticketPath(pagedTicket),
        ticketPage(
            {message(
                 8, true,
                 u"Мы передали это разработчикам: приложение будет быстрее переподключаться после обрыва. "
                 u"Обновление выйдет на следующей неделе."_s),
             message(9, false, u"Спасибо! А пока можно как-то ускорить?"_s),
             message(
                 10, true,
                 u"Выберите в списке серверов «DNS-туннель» как запасной: он держится даже на слабой связи."_s),
             message(11, false, u"Выбрала, на обратной дороге проверю."_s),
             message(12, true, u"Хорошо, напишите, как получится. Хорошей поездки!"_s)},
            olderPage, trainSubject, u"answered"_s));
    // The query is part of the registered path, so this reply belongs to that one cursor. It must
    // be built from the same olderPage that the newest page hands out, or the older messages could
    // not be reached.
    cabinet.answer(
        FakeCabinet::ticketPath(pagedTicket) + u"?before="_s + QString::number(olderPage),
        ticketPage(
            {message(
                 1, false,
                 u"Здравствуйте! В поезде Москва — Казань VPN всё время отключается, сайты не открываются."_s),
             message(
                 2, true,
                 u"Здравствуйте, Анна! Подскажите, какой сервер выбран и что пишет приложение, когда связь "
                 u"пропадает?"_s),
             message(3, false,
                     u"Германия. Пишет «Нет соединения с сервером», через минуту подключается снова."_s,
                     screenshot),
             message(4, true,
                     u"Спасибо за снимок экрана. В поезде телефон то и дело переходит между вышками, и "
                     u"соединение "
                     u"рвётся. Попробуйте Финляндию: до неё путь короче."_s),
             message(5, false, u"С Финляндией лучше, но в тоннелях всё равно пропадает."_s),
             message(6, true,
                     u"В тоннелях связи нет совсем, тут VPN не поможет. После тоннеля соединение должно "
                     u"восстанавливаться само за несколько секунд."_s),
             message(7, false, u"Восстанавливается, но Telegram приходится открывать заново."_s)},
            0, trainSubject, u"answered"_s));
    // A ticket with no reply from support yet, in keeping with its status "new"; the single
    // message fits on one page, so the cursor is 0.
    cabinet.answer(FakeCabinet::ticketPath(1101),
                   ticketPage({message(1, false,
                                       u"Вечером YouTube открывается по минуте, днём всё в порядке. Сервер "
                                       u"Нидерланды."_s)},
                              0, u"Медленно открывается YouTube"_s, u"new"_s));
    // A finished exchange for the closed ticket. The 299 refunded is the price of the 30-day plan
    // above.
    cabinet.answer(
        FakeCabinet::ticketPath(987),
        ticketPage(
            {message(1, false, u"Случайно продлила подписку два раза, верните, пожалуйста, один месяц."_s),
             message(
                 2, true,
                 u"Вернули 299 ₽ на карту, деньги придут в течение трёх рабочих дней."_s),
             message(3, false, u"Пришли, спасибо!"_s)},
            0, u"Возврат за лишний месяц"_s, u"closed"_s));
}

} // namespace DemoCabinet
