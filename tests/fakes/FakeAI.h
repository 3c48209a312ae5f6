/*
 * Registers handlers for the AI paths, and those written out here take the same way: they test the
 * path and the query, turn a bad one away with refuse, then give check the method, the body shape
 * and a function that builds the reply. Path helpers and row builders are static, so a caller can
 * name a route or build a row without an instance. No request changes data in this class: a posted
 * generation, memory or payment leaves the later lists as they were. The lambdas that call check
 * or refuse capture the state_ pointer by value.
 */
#pragma once

#include "FakePortal.h"
#include "FakePortalRoutes.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>

// The portal's AI routes on a fake portal, answering with realistic data and checked against their
// rules (the query too): the AI chat's account line, chats by model, messages, a new chat, a question
// and a deletion; image and video generation with their recent results, packs, durations and balance,
// generation requests and pack orders; memories by model, the prices of the two offers, payments and
// their status. Holding a reply is the fake server's gate (portal.server.hold).
class FakeAI : public FakePortalRoutes {
public:
    static inline const QString mePath = QStringLiteral("/api/miniapp/me");
    static inline const QString chatsPath = QStringLiteral("/api/miniapp/chats");
    // The path with its query attached: chatsKey("qwen_35_flash") gives
    // "/api/miniapp/chats?model_key=qwen_35_flash". The model goes in unescaped, which suits the
    // letters, digits and underscores the chats route accepts.
    static QString chatsKey(const QString& model) {
        return chatsPath + QStringLiteral("?model_key=") + model;
    }
    static QString chatPath(qint64 id) { return chatsPath + u'/' + QString::number(id); }
    static QString messagesPath(qint64 id) { return chatPath(id) + QStringLiteral("/messages"); }
    static QString questionPath(qint64 id) { return chatPath(id) + QStringLiteral("/message"); }

    static QString mediaPath(const QString& kind) { return QStringLiteral("/api/miniapp/ai/") + kind; }
    static QString generatePath(const QString& kind) { return mediaPath(kind) + QStringLiteral("/generate"); }
    static QString buyPath(const QString& kind) { return mediaPath(kind) + QStringLiteral("/buy"); }
    static QString resultPath(const QString& kind, qint64 id) {
        return mediaPath(kind) + u'/' + QString::number(id);
    }

    static inline const QString memoriesPath = QStringLiteral("/api/miniapp/memories");
    static QString memoryPath(qint64 id) { return memoriesPath + u'/' + QString::number(id); }
    static QString pricePath(const QString& kind) {
        return QStringLiteral("/api/miniapp/ai/payment-info/") + kind;
    }
    static inline const QString paymentsPath = QStringLiteral("/api/miniapp/ai/payments");
    // Takes an offer to order a payment or an id to read its status, since both live under one
    // prefix: "subscription" or "9300".
    static QString paymentPath(const QString& kindOrId) { return paymentsPath + u'/' + kindOrId; }

    // An image of `size` in `format` ("PNG", "JPEG", "WEBP"), filled with a gradient so it compresses
    // like a picture.
    static QByteArray picture(const char* format, QSize size = {800, 600}) {
        QImage image(size, QImage::Format_RGB32);
        // Each channel wraps at 256, so the pixel at (300, 10) gets red 44, green 10 and blue 54.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    // A result file as the portal sends it.
    static FakeResponse file(const QByteArray& bytes, const QByteArray& type = "image/png") {
        FakeResponse r = FakeResponse::text(bytes);
        // Assigning the whole header list drops whatever text() had set, leaving one content type.
        r.headers = {{"Content-Type", type}};
        return r;
    }

    // A section as the portal sends it: a finished, a running and a failed result, two packs, the
    // balance, and for videos the durations on offer.
    static QJsonObject section(const QString& kind) {
        QJsonObject reply{
            {"ok", true},
            {"recent", QJsonArray{QJsonObject{{"id", 301}, {"status", "done"}, {"prompt", "Кот в шляпе"}},
                                  QJsonObject{{"id", 302}, {"status", "processing"}, {"prompt", "Закат"}},
                                  QJsonObject{{"id", 303},
                                              {"status", "failed"},
                                              {"prompt", "Море"},
                                              {"error", "Запрос отклонён модерацией"}}}},
            {"packs", QJsonArray{QJsonObject{{"count", 10}, {"amount", 149}},
                                 QJsonObject{{"count", 50}, {"amount", 590}}}},
            {"balance", 7}};
        if (kind == u"videos")
            reply.insert("durations", QJsonArray{QJsonObject{{"seconds", 5}}, QJsonObject{{"seconds", 10}}});
        return reply;
    }

    // The id is a QJsonValue, so a row can also be built with an id that is not a number.
    static QJsonObject chatRow(const QJsonValue& id, const QString& title = QStringLiteral("Про погоду")) {
        return {{"id", id}, {"title", title}, {"updated_at", "2026-12-01T10:00:00Z"}};
    }
    static QJsonObject messageRow(const QString& content, const QString& role) {
        return {{"id", 1}, {"content", content}, {"role", role}};
    }

    explicit FakeAI(FakePortal& portal)
        : FakePortalRoutes(portal.server) {
        // The values stored here are what the route for mePath below sends, as it has no reply
        // function of its own. The models are keyed by the same kind of name that other routes
        // take as model_key.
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
            // Anchored at both ends, so the query must be this one pair: "model_key=a" passes,
            // while an empty model or a second pair such as "&x=1" does not. Static, so it is
            // compiled once.
            static const QRegularExpression query(QStringLiteral("^model_key=[A-Za-z0-9_]+$"));
            if (!query.match(r.url.query()).hasMatch())
                return refuse(*state, r, "a chat list is asked for by model");
            // POST is picked out first; every other method goes on to the check that expects GET.
            // Shape{} is a body shape without fields, a different argument from the std::nullopt
            // given for GET.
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
            // Matched against what follows the chats prefix: "11", "11/messages" and "11/message"
            // fit, while "0", "011" and "11/" do not.
            static const QRegularExpression shape(QStringLiteral("^[1-9][0-9]*(/messages|/message)?$"));
            const QRegularExpressionMatch match = shape.match(r.path().mid(chatsPath.size() + 1));
            if (!match.hasMatch() || !r.url.query().isEmpty())
                return refuse(*state, r, "not a chat path");
            // The optional group decides the route: it is "/messages" or "/message", and empty for
            // a bare id, which falls through to the deletion.
            if (match.captured(1) == u"/messages")
                return check(*state, r, "GET", std::nullopt, [] {
                    return FakeResponse::json({{"ok", true}, {"messages", QJsonArray()}});
                });
            // The request is copied into the reply function, which reads the question back out of
            // the body: "Да" is answered with "Ответ на: Да".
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
        for (const QString& kind : {QStringLiteral("images"), QStringLiteral("videos")})
            mediaRoutes(kind);
        extrasRoutes();
    }

private:
    void mediaRoutes(const QString& kind) {
        // Result files: a PNG for images, a few bytes of MP4 for videos.
        const FakeResponse result = kind == u"images" ? file(picture("PNG"))
                                                      : file(QByteArray("\0\0\0\x18"
                                                                        "ftypmp42",
                                                                        12) +
                                                                 QByteArray(500, 'v'),
                                                             "video/mp4");
        server_.routePrefix(mediaPath(kind) + u'/', [state = state_, result](const FakeRequest& r) {
            static const QRegularExpression id(QStringLiteral("^[1-9][0-9]*$"));
            // The last path piece has to be a plain positive number. The generate and buy paths
            // begin with this prefix too, but their last piece would fail the pattern; they have
            // exact routes of their own below.
            const QString rest = r.path().section(u'/', -1);
            if (!id.match(rest).hasMatch() || !r.url.query().isEmpty())
                return refuse(*state, r, "not a result file");
            return check(*state, r, "GET", std::nullopt, [result] { return result; });
        });
        server_.route(mediaPath(kind), handler("GET", std::nullopt, [kind](const FakeRequest&) {
                          return FakeResponse::json(section(kind));
                      }));
        // Images are asked for with a format, videos with a length and maybe a photo.
        server_.route(generatePath(kind), [state = state_, kind](const FakeRequest& r) {
            // The expected fields are put together per request, since one of them depends on the
            // body: images need prompt and fmt, videos prompt and seconds.
            Shape shape{{"prompt", Kind::Text}};
            if (kind == u"images")
                shape.insert({"fmt", Kind::Text});
            else
                shape.insert({"seconds", Kind::Integer});
            // The photo enters the shape just when the body has one, so a video request fits with
            // and without it, and a photo that is present still has to be text. For images the
            // field is not added.
            if (kind == u"videos" && QJsonDocument::fromJson(r.body).object().contains("image"))
                shape.insert({"image", Kind::Text});
            return check(*state, r, "POST", shape, [] {
                // 304 follows the ids 301 to 303 of section(), so a new generation does not
                // collide with a listed one.
                return FakeResponse::json({{"ok", true}, {"id", 304}, {"status", "processing"}});
            });
        });
        server_.route(buyPath(kind), handler("POST", Shape{{"count", Kind::Integer}}, [](const FakeRequest&) {
                          return FakeResponse::json({{"ok", true},
                                                     {"payment_id", 8100},
                                                     {"pay_url", "https://pay.example.com/ai/8100"}});
                      }));
    }

    void extrasRoutes() {
        static const QRegularExpression modelQuery(QStringLiteral("^model_key=[A-Za-z0-9_]+$"));
        server_.route(memoriesPath, [state = state_](const FakeRequest& r) {
            if (!modelQuery.match(r.url.query()).hasMatch())
                return refuse(*state, r, "memories are asked for by model");
            if (r.method == "POST")
                return check(*state, r, "POST", Shape{{"content", Kind::Text}}, [] {
                    return FakeResponse::json({{"ok", true}, {"id", 3}});
                });
            return check(*state, r, "GET", std::nullopt, [] {
                return FakeResponse::json(
                    {{"ok", true},
                     {"memories",
                      QJsonArray{QJsonObject{{"id", 1}, {"content", "Меня зовут Аня"}, {"enabled", true}},
                                 QJsonObject{{"id", 2}, {"content", "Пишу на C++"}, {"enabled", false}}}}});
            });
        });
        // One memory: switched, edited or deleted.
        server_.routePrefix(memoriesPath + u'/', [state = state_](const FakeRequest& r) {
            static const QRegularExpression id(QStringLiteral("^[1-9][0-9]*$"));
            // Both parts are required, the number in the path and the model in the query, as in
            // "/api/miniapp/memories/2?model_key=a".
            if (!id.match(r.path().mid(memoriesPath.size() + 1)).hasMatch() ||
                !modelQuery.match(r.url.query()).hasMatch())
                return refuse(*state, r, "not a memory path");
            const auto done = [] { return FakeResponse::json({{"ok", true}}); };
            // Deletion is settled first, so the body is parsed only for the other methods.
            if (r.method == "DELETE")
                return check(*state, r, "DELETE", std::nullopt, done);
            // A body with "enabled" is checked for that boolean, any other for "content"; the two
            // fields are never put in one shape.
            const bool switching = QJsonDocument::fromJson(r.body).object().contains("enabled");
            return check(*state, r, "PATCH",
                         switching ? Shape{{"enabled", Kind::Boolean}} : Shape{{"content", Kind::Text}},
                         done);
        });
        server_.routePrefix(QStringLiteral("/api/miniapp/ai/payment-info/"), [state = state_](
                                                                                 const FakeRequest& r) {
            const QString kind = r.path().section(u'/', -1);
            if ((kind != u"subscription" && kind != u"topup") || !modelQuery.match(r.url.query()).hasMatch())
                return refuse(*state, r, "a price is asked for by offer and model");
            return check(*state, r, "GET", std::nullopt, [kind] {
                return kind == u"subscription"
                           ? FakeResponse::json({{"ok", true},
                                                 {"amount", 299},
                                                 {"title", "Подписка на 30 дней"},
                                                 {"payment_details", "Оплата картой, чек придёт на почту"}})
                           : FakeResponse::json({{"ok", true}, {"amount", 99}, {"title", "100 запросов"}});
            });
        });
        // A new payment by offer and model, or one payment's status.
        server_.routePrefix(paymentsPath + u'/', [state = state_](const FakeRequest& r) {
            static const QRegularExpression id(QStringLiteral("^[1-9][0-9]*$"));
            const QString rest = r.path().mid(paymentsPath.size() + 1);
            // The two uses differ by tail and query: a number without a query asks for a status,
            // an offer name with a model places an order. "9300?model_key=a" fits neither and is
            // refused.
            if (id.match(rest).hasMatch() && r.url.query().isEmpty())
                return check(*state, r, "GET", std::nullopt, [] {
                    // The status reply is fixed and names 9300, the payment_id that the order
                    // below hands out.
                    return FakeResponse::json(
                        {{"ok", true}, {"payment", QJsonObject{{"id", 9300}, {"status", "processing"}}}});
                });
            if ((rest != u"subscription" && rest != u"topup") || !modelQuery.match(r.url.query()).hasMatch())
                return refuse(*state, r, "not a payment path");
            return check(*state, r, "POST", Shape{}, [] {
                return FakeResponse::json(
                    {{"ok", true}, {"payment_id", 9300}, {"pay_url", "https://pay.example.com/ai/9300"}});
            });
        });
    }
};
