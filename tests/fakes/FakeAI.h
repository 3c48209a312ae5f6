#pragma once

#include "FakePortal.h"
#include "FakePortalRoutes.h"

#include <QJsonArray>
#include <QRegularExpression>

// The portal's AI routes on a fake portal, answering with realistic data and checked against their
// rules (the query too): the AI chat's account line, chats by model, messages, a new chat, a question
// and a deletion. Holding a reply is the fake server's gate (portal.server.hold).
class FakeAI : public FakePortalRoutes {
public:
    static inline const QString mePath = QStringLiteral("/api/miniapp/me");
    static inline const QString chatsPath = QStringLiteral("/api/miniapp/chats");
    static QString chatsKey(const QString& model) {
        return chatsPath + QStringLiteral("?model_key=") + model;
    }
    static QString chatPath(qint64 id) { return chatsPath + u'/' + QString::number(id); }
    static QString messagesPath(qint64 id) { return chatPath(id) + QStringLiteral("/messages"); }
    static QString questionPath(qint64 id) { return chatPath(id) + QStringLiteral("/message"); }

    static QJsonObject chatRow(const QJsonValue& id, const QString& title = QStringLiteral("Про погоду")) {
        return {{"id", id}, {"title", title}, {"updated_at", "2026-12-01T10:00:00Z"}};
    }
    static QJsonObject messageRow(const QString& content, const QString& role) {
        return {{"id", 1}, {"content", content}, {"role", role}};
    }
    static QJsonArray array(const QList<QJsonObject>& rows) {
        QJsonArray list;
        for (const QJsonObject& row : rows)
            list.append(row);
        return list;
    }

    explicit FakeAI(FakePortal& portal)
        : FakePortalRoutes(portal.server) {
        answer(mePath,
               QJsonObject{{"ok", true},
                           {"user", QJsonObject{{"id", 5}}},
                           {"models", QJsonObject{{"qwen_35_flash", QJsonObject{{"requests_balance", 12}}},
                                                  {"gpt_56_luna", QJsonObject{{"requests_balance", 3}}}}}});
        answer(messagesPath(11), QJsonObject{{"ok", true},
                                             {"messages", array({messageRow("Будет дождь?", "user"),
                                                                 messageRow("Скорее нет.", "assistant")})}});
        server_.route(mePath, handler("GET", std::nullopt));
        // The list and a new chat, by model. A test's answer on this path serves both methods.
        server_.route(chatsPath, [state = state_](const FakeRequest& r) {
            static const QRegularExpression query(QStringLiteral("^model_key=[A-Za-z0-9_]+$"));
            if (!query.match(r.url.query()).hasMatch())
                return refuse(*state, r, "a chat list is asked for by model");
            if (r.method == "POST")
                return check(*state, r, "POST", Shape{}, [] {
                    return FakeResponse::json(
                        {{"ok", true}, {"chat", QJsonObject{{"id", 42}, {"title", ""}}}});
                });
            return check(*state, r, "GET", std::nullopt, [] {
                return FakeResponse::json(
                    {{"ok", true}, {"chats", array({chatRow(11), chatRow(12, QStringLiteral("Рецепт"))})}});
            });
        });
        // One chat: its messages, a question, its deletion.
        server_.routePrefix(chatsPath + u'/', [state = state_](const FakeRequest& r) {
            static const QRegularExpression shape(QStringLiteral("^[1-9][0-9]*(/messages|/message)?$"));
            const QRegularExpressionMatch match = shape.match(r.path().mid(chatsPath.size() + 1));
            if (!match.hasMatch() || !r.url.query().isEmpty())
                return refuse(*state, r, "not a chat path");
            if (match.captured(1) == u"/messages")
                return check(*state, r, "GET", std::nullopt, [] {
                    return FakeResponse::json({{"ok", true}, {"messages", QJsonArray()}});
                });
            if (match.captured(1) == u"/message")
                return check(*state, r, "POST", Shape{{"message", Kind::Text}}, [r] {
                    const QString question =
                        QJsonDocument::fromJson(r.body).object().value("message").toString();
                    return FakeResponse::json(
                        {{"ok", true}, {"answer", QStringLiteral("Ответ на: ") + question}});
                });
            return check(*state, r, "DELETE", std::nullopt, [] {
                return FakeResponse::json({{"ok", true}});
            });
        });
    }
};
