#pragma once

#include "FakeHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <map>

// The service's device slots: which device ids hold a slot in which subscription. The subscription
// server fills it when a body is downloaded with the device headers; the portal's device routes read
// it and free slots. Thread-safe, since both servers answer on threads of their own.
class FakeDeviceRegistry {
public:
    struct Device {
        qint64 id = 0;
        QString hwid;
        QString model;
        QString os;
        QString osVersion;
        qint64 firstSeen = 0;
        qint64 lastSeen = 0;
    };

    enum class Take { Registered, AlreadyHeld, Full };

    // Subscriptions without a limit of their own take 3 devices.
    void setLimit(qint64 subscription, int limit) {
        QMutexLocker lock(&mutex_);
        slots_[subscription].limit = limit;
    }

    // Gives the device of these headers a slot, unless the subscription is full.
    Take take(qint64 subscription, const FakeRequest& request) {
        QMutexLocker lock(&mutex_);
        Slots& held = slots_[subscription];
        const QString hwid = QString::fromUtf8(request.header("X-HWID"));
        ++clock_;
        for (Device& device : held.devices)
            if (device.hwid == hwid) {
                device.lastSeen = clock_;
                return Take::AlreadyHeld;
            }
        if (held.devices.size() >= held.limit)
            return Take::Full;
        held.devices.append({nextId_++, hwid, QString::fromUtf8(request.header("X-Device-Model")),
                             QString::fromUtf8(request.header("X-Device-OS")),
                             QString::fromUtf8(request.header("X-Ver-OS")), clock_, clock_});
        return Take::Registered;
    }

    bool holds(qint64 subscription, const QString& hwid) const {
        QMutexLocker lock(&mutex_);
        const auto it = slots_.find(subscription);
        return it != slots_.end() && std::any_of(it->second.devices.begin(), it->second.devices.end(),
                                                 [&](const Device& d) { return d.hwid == hwid; });
    }

    QList<Device> devices(qint64 subscription) const {
        QMutexLocker lock(&mutex_);
        const auto it = slots_.find(subscription);
        return it == slots_.end() ? QList<Device>() : it->second.devices;
    }

    bool remove(qint64 subscription, qint64 deviceId) {
        QMutexLocker lock(&mutex_);
        return slots_[subscription].devices.removeIf([&](const Device& d) { return d.id == deviceId; }) > 0;
    }

    // The portal's device list of a subscription, as the devices tab reads it.
    QJsonObject inventory(qint64 subscription) const {
        QMutexLocker lock(&mutex_);
        const auto it = slots_.find(subscription);
        const Slots held = it == slots_.end() ? Slots{} : it->second;
        QJsonArray list;
        for (const Device& d : held.devices)
            list.append(QJsonObject{{"id", d.id},
                                    {"model", d.model},
                                    {"os", d.os},
                                    {"osVersion", d.osVersion},
                                    {"lastSeen", d.lastSeen},
                                    {"firstSeen", d.firstSeen},
                                    {"fingerprint", d.hwid.left(8)}});
        const qint64 registered = held.devices.size();
        return {{"ok", true},
                {"devices", list},
                {"status", QJsonObject{{"active", true},
                                       {"limit", held.limit},
                                       {"registered", registered},
                                       {"remaining", std::max<qint64>(0, held.limit - registered)}}}};
    }

private:
    struct Slots {
        int limit = 3;
        QList<Device> devices;
    };

    mutable QMutex mutex_;
    std::map<qint64, Slots> slots_;
    qint64 nextId_ = 101;
    qint64 clock_ = 1'700'000'000; // seen times, one second further at each download
};

// The subscription server: serves a subscription's body at "/sub/<id>" only to a request that carries
// every device header with the values the application sends, and only while the device holds or can
// take a slot; otherwise it refuses with the headers the application reads.
class FakeSubscriptionServer {
public:
    explicit FakeSubscriptionServer(FakeDeviceRegistry& registry)
        : registry_(registry) {}

    QUrl link(qint64 subscription) const { return server.url(QStringLiteral("/sub/%1").arg(subscription)); }

    void serve(qint64 subscription, const QByteArray& body) {
        FakeDeviceRegistry& registry = registry_;
        server.route(QStringLiteral("/sub/%1").arg(subscription), [&registry, subscription,
                                                                   body](const FakeRequest& request) {
            if (request.method != "GET" || request.header("X-HWID").isEmpty())
                return refusal(400, "X-Hwid-Not-Supported");
            if (request.header("Accept") != "text/plain, application/octet-stream, */*" ||
                request.header("X-Device-OS") != "macOS" || request.header("X-Ver-OS").isEmpty() ||
                request.header("X-Device-Model") != "Mac" ||
                request.header("User-Agent") != "VelmoraVPN-macOS/0.7")
                return FakeResponse::text("malformed device headers", 400);
            if (registry.take(subscription, request) == FakeDeviceRegistry::Take::Full)
                return refusal(403, "X-Hwid-Max-Devices-Reached");
            return FakeResponse::text(body);
        });
    }

    FakeHttpServer server;

private:
    static FakeResponse refusal(int status, const QByteArray& header) {
        FakeResponse response = FakeResponse::text("refused", status);
        response.headers.append({header, "true"});
        return response;
    }

    FakeDeviceRegistry& registry_;
};
