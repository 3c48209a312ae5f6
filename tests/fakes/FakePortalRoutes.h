#pragma once

#include "FakeHttpServer.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Portal routes on a fake server that check every request against the route's rules (the session, the
// method, a JSON body of exactly the route's members with their JSON types: whole numbers as integers);
// one that breaks them gets 400 and is recorded as a violation. A test replaces any route's reply with
// answer(). The routes stay on the server after this object goes, answering from state they share
// with it.
class FakePortalRoutes {
public:
    enum class Kind { Integer, Boolean, Text };
    using Shape = std::map<QString, Kind>;

    explicit FakePortalRoutes(FakeHttpServer& server)
        : server_(server) {}

    // Rows as a reply's JSON list.
    static QJsonArray array(const QList<QJsonObject>& rows) {
        QJsonArray list;
        for (const QJsonObject& row : rows)
            list.append(row);
        return list;
    }

    // What requests on `key` get from now on when they pass their route's checks. `key` is a path, or a
    // path followed by "?" and its query, which comes first.
    void answer(const QString& key, FakeResponse reply) {
        QMutexLocker lock(&state_->mutex);
        state_->replies[key] = std::move(reply);
    }
    void answer(const QString& key, const QJsonObject& reply, int status = 200) {
        answer(key, FakeResponse::json(reply, status));
    }

    // The requests that broke their route's rules.
    QStringList violations() const {
        QMutexLocker lock(&state_->mutex);
        return state_->violations;
    }
    // The JSON bodies sent to `path`, in order.
    QList<QJsonObject> bodies(const QString& path) const {
        QList<QJsonObject> list;
        for (const FakeRequest& r : server_.requests(path))
            list.append(QJsonDocument::fromJson(r.body).object());
        return list;
    }
    qsizetype count(const QString& path) const { return server_.requests(path).size(); }

protected:
    // A route of `method` checked against `shape` (none: no body); `fallback` answers what no test set.
    FakeHttpServer::Handler handler(const QByteArray& method, std::optional<Shape> shape,
                                    std::function<FakeResponse(const FakeRequest&)> fallback = {}) {
        return [state = state_, method, shape, fallback](const FakeRequest& r) {
            return check(*state, r, method, shape,
                         fallback ? std::function<FakeResponse()>([&] { return fallback(r); })
                                  : std::function<FakeResponse()>());
        };
    }

    // What the routes share with the cabinet.
    struct State {
        QMutex mutex;
        std::map<QString, FakeResponse> replies;
        QStringList violations;
    };

    // The route's reply when the request keeps the rules: the test's answer, else `fallback`.
    static FakeResponse check(State& state, const FakeRequest& r, const QByteArray& method,
                              const std::optional<Shape>& shape,
                              const std::function<FakeResponse()>& fallback) {
        if (!r.header("Cookie").contains("velmoravpn_session="))
            return refuse(state, r, "no session");
        if (r.method != method)
            return refuse(state, r, "method " + r.method);
        if (shape) {
            const QJsonDocument doc = QJsonDocument::fromJson(r.body);
            if (r.header("Content-Type") != "application/json" ||
                r.header("X-Requested-With") != "VelmoraVPN-MiniApp" || !doc.isObject())
                return refuse(state, r, "not a portal JSON post");
            const QJsonObject body = doc.object();
            if (body.size() != qsizetype(shape->size()))
                return refuse(state, r, "members " + QJsonDocument(body).toJson(QJsonDocument::Compact));
            for (const auto& [key, kind] : *shape) {
                const QJsonValue v = body.value(key);
                const bool typed = kind == Kind::Text      ? v.isString()
                                   : kind == Kind::Boolean ? v.isBool()
                                                           : QCborValue::fromJsonValue(v).isInteger();
                if (!typed)
                    return refuse(state, r, "member " + key.toUtf8());
            }
        } else if (!r.body.isEmpty()) {
            return refuse(state, r, "a GET carries no body");
        }
        QMutexLocker lock(&state.mutex);
        if (const auto it = state.replies.find(r.path() + u'?' + r.url.query()); it != state.replies.end())
            return it->second;
        if (const auto it = state.replies.find(r.path()); it != state.replies.end())
            return it->second;
        lock.unlock();
        return fallback ? fallback() : FakeResponse::text("no reply", 404);
    }

    static FakeResponse refuse(State& state, const FakeRequest& r, const QByteArray& why) {
        QMutexLocker lock(&state.mutex);
        state.violations.append(QString::fromUtf8(r.method + ' ' + r.url.toEncoded() + ": " + why));
        return FakeResponse::text("fake portal refused the request: " + why, 400);
    }

    FakeHttpServer& server_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
