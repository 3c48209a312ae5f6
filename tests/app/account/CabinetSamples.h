/*
 * Builds the JSON a portal would answer with for the account, protection, traffic, sign-in and
 * support pages, so tests and pictures can work without a real one. Small row builders fix the key
 * names, list functions fill them with sample values, and the reply functions wrap a list with
 * "ok" for a fake server to send. Nothing is shared between calls: a caller gets a fresh value and
 * may change it. Ids tie the pages together, so subscription 7 turns up in the account, protection
 * and traffic rows, and changing it in one place breaks that match.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Rows of the cabinet's pages as the portal sends them, realistic enough to show in pictures.
namespace CabinetSamples {

// ---- the account page
// An own subscription, one shared with the account, one without an end and inactive.
inline QJsonArray subscriptionRows() {
    // The end date comes in two shapes: "expiresAt" with 1'767'139'200 and "expires_at" with a
    // value about a thousand times larger. The larger one is cast because its literal is a plain
    // long on some platforms, which QJsonValue cannot take without ambiguity. The last row has no
    // end date and no "shared" key at all, and its title is empty.
    return {
        QJsonObject{{"id", 7},
                    {"title", "Дом · 5 устройств"},
                    {"email", "anna.petrova@example.com"},
                    {"active", true},
                    {"shared", false},
                    {"expiresAt", 1'767'139'200}},
        QJsonObject{{"id", 12},
                    {"title", "👥 Семья · от Ивана"},
                    {"email", "ivan@example.com"},
                    {"active", true},
                    {"shared", true},
                    {"expires_at", qint64(1'760'000'000'000)}},
        QJsonObject{{"id", 19}, {"title", ""}, {"email", "work-laptop@example.com"}, {"active", false}},
    };
}

// The yearly name agrees with the prices: twelve single months cost 12 × 299 = 3588, and 2490 is
// about 30 percent less. Change a price and that text has to follow.
inline QJsonArray planRows() {
    return {
        QJsonObject{{"days", 30}, {"name", "1 месяц"}, {"price", 299}, {"router_price", 499}},
        QJsonObject{{"days", 90}, {"name", "3 месяца"}, {"price", 799}, {"router_price", 1199}},
        QJsonObject{
            {"days", 365}, {"name", "1 год — выгоднее на 30%"}, {"price", 2490}, {"router_price", 3990}},
    };
}

// The amounts are taken from planRows(): 799, 299 and 2490 are its ordinary prices, 499 the router
// price for one month. Each row has a different status, and the ids are not in order.
inline QJsonArray paymentRows() {
    return {
        QJsonObject{{"id", 10452}, {"amount", 799}, {"tariff", "3 месяца"}, {"status", "approved"}},
        QJsonObject{{"id", 10511}, {"amount", 299}, {"tariff", "1 месяц"}, {"status", "pending"}},
        QJsonObject{{"id", 10518}, {"amount", 2490}, {"tariff", "1 год"}, {"status", "processing"}},
        QJsonObject{{"id", 9981}, {"amount", 499}, {"tariff", "1 месяц · роутер"}, {"status", "rejected"}},
    };
}

// ---- protection
inline QJsonObject protectionRow(qint64 id, const QString& email, const QJsonValue& bought,
                                 const QJsonValue& security, const QJsonValue& enabled) {
    // The three flags are taken as QJsonValue, not bool, so a caller can send numbers, booleans or
    // null.
    return {
        {"id", id}, {"xui_email", email}, {"bought", bought}, {"security", security}, {"enabled", enabled}};
}

// The default for protectionReply(), which takes another object in its place.
inline QJsonObject prices() {
    return {{"adblock", 99}, {"security", 149}, {"upgrade", 60}};
}

// Nothing bought, ad blocking switched on, security paused.
inline QJsonArray protectionRows() {
    // The last three arguments are bought, security and enabled: 1, 0, 1 is bought without
    // security and switched on, while 1, 1, 0 has security but is switched off.
    return {protectionRow(7, QStringLiteral("home-7f3a@velmora.app"), 0, 0, 0),
            protectionRow(9, QStringLiteral("work-2c19@velmora.app"), 1, 0, 1),
            protectionRow(12, QStringLiteral("family-91b0@velmora.app"), 1, 1, 0)};
}

// The default needs its namespace: inside the parameter list the bare name prices already means
// the parameter itself.
inline QJsonObject protectionReply(const QJsonObject& prices = CabinetSamples::prices()) {
    QJsonObject reply{{"ok", true}, {"subscriptions", protectionRows()}};
    // An empty object leaves the "prices" key out altogether instead of sending it empty.
    if (!prices.isEmpty())
        reply.insert("prices", prices);
    return reply;
}

// ---- traffic
inline QJsonObject trafficRow(qint64 id, const QString& email, qint64 today, qint64 week, qint64 month) {
    // The counters are qint64 because a month such as 24'910'870'528 is far beyond a 32-bit int.
    return {{"id", id}, {"email", email}, {"today", today}, {"week", week}, {"month", month}};
}

inline QJsonObject trafficReply() {
    // In both rows today is less than the week and the week less than the month. Ids and addresses
    // repeat those of protectionRows().
    return {{"ok", true},
            {"subscriptions", QJsonArray{trafficRow(7, QStringLiteral("home-7f3a@velmora.app"), 734'003'200,
                                                    5'583'457'484, 24'910'870'528),
                                         trafficRow(9, QStringLiteral("work-2c19@velmora.app"), 18'350'080,
                                                    412'090'368, 1'932'735'283)}}};
}

// ---- sign-in sessions: ids are 16 hexadecimal digits
inline QJsonObject sessionRow(const QString& id, const QString& device, const QJsonValue& current,
                              qint64 lastUsed, const QString& ip) {
    return {{"id", id}, {"device", device}, {"current", current}, {"last_used", lastUsed}, {"ip", ip}};
}

// This computer, a phone, and a browser whose address the portal did not keep.
inline QJsonArray sessionRows() {
    // The newest use comes first. The missing address is sent as an empty string under "ip"; the
    // key itself stays.
    return {sessionRow(QStringLiteral("3f9a1c07b2e4d8a6"), QStringLiteral("Ноутбук · Linux"), true,
                       1'765'950'000, QStringLiteral("95.31.18.4")),
            sessionRow(QStringLiteral("a07c5e19d3b2f846"), QStringLiteral("iPhone 15 · iOS 18.1"), false,
                       1'765'871'400, QStringLiteral("178.66.204.12")),
            sessionRow(QStringLiteral("c4e8b1a92f7d0356"), QStringLiteral("Windows · Chrome 131"), false,
                       1'764'500'000, QString())};
}

// Passing an empty array keeps the "sessions" key, with no rows in it.
inline QJsonObject sessionsReply(const QJsonArray& rows = sessionRows()) {
    return {{"ok", true}, {"sessions", rows}};
}

// ---- support
inline QJsonArray supportTicketRows() {
    // The ampersand in one subject matters: Qt buttons and some labels take a single one as a
    // shortcut mark, so unescaped text would lose it in a picture.
    return {QJsonObject{{"id", 1042},
                        {"subject", QStringLiteral("Не подключается в Ростелекоме")},
                        {"status", "answered"}},
            QJsonObject{{"id", 1017}, {"subject", QStringLiteral("Счёт за март")}, {"status", "new"}},
            QJsonObject{{"id", 988},
                        {"subject", QStringLiteral("R&D: отдельный ключ для роутера")},
                        {"status", "closed"}}};
}

// Without files the row still has a "files" key, holding an empty array.
inline QJsonObject supportMessage(qint64 id, const QString& direction, const QString& body,
                                  const QJsonArray& files = {}) {
    return {{"id", id}, {"direction", direction}, {"body", body}, {"files", files}};
}

// One ticket's newest page: the user's question, support's answer with two screenshots, a follow-up.
inline QJsonArray supportThreadRows() {
    const QJsonArray two{QJsonObject{{"name", "step1.png"}}, QJsonObject{{"name", "step2.png"}}};
    // The ids rise from 1 to 3, oldest message first; "in" is what the user wrote and "out" is
    // support's answer.
    return {
        supportMessage(
            1, QStringLiteral("in"),
            QStringLiteral("Здравствуйте! С утра VPN не подключается дома, через мобильный интернет "
                           "всё работает. Провайдер — Ростелеком, роутер Keenetic.")),
        supportMessage(2, QStringLiteral("out"),
                       QStringLiteral("Добрый день! Похоже, провайдер режет протокол. Переключите сервер на "
                                      "«Амстердам 2» и включите маскировку, как на скриншотах."),
                       two),
        supportMessage(3, QStringLiteral("in"), QStringLiteral("Помогло, спасибо! Можно закрывать."))};
}

} // namespace CabinetSamples
