#pragma once

#include "VPNControl.h"
#include "VPNError.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QQueue>
#include <QWaitCondition>
#include <functional>
#include <optional>

// VPN control as the test scripts it: records every call, fails the calls it is told to fail, and can
// hold calls until the test releases them, so a test sees what the model shows while one runs. Calls
// arrive on worker threads; every member is thread-safe.
class FakeVPNControl final : public VPNControl {
public:
    struct Call {
        QString operation; // "connect", "disconnect", "isRunning", "repair", "logs"
        QString node;      // the node's id, for "connect"
        QString host;      // where "connect" went, after the entry choice
        std::optional<VPNRoutingMode> mode;
        bool dnsTunnel = false;
    };

    void connect(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel) override {
        std::function<VPNNode(const VPNNode&)> choice;
        {
            QMutexLocker lock(&mutex_);
            choice = entryChoice_;
        }
        // As the real control does: the entry is chosen for every connect not made through the DNS tunnel.
        const VPNNode server = choice && !dnsTunnel ? choice(node) : node;
        Call call = named(QStringLiteral("connect"));
        call.node = node.id;
        call.host = server.host;
        call.mode = mode;
        call.dnsTunnel = dnsTunnel;
        enter(std::move(call));
        QMutexLocker lock(&mutex_);
        running_ = true;
    }
    void disconnect() override {
        enter(named(QStringLiteral("disconnect")));
        QMutexLocker lock(&mutex_);
        running_ = false;
    }
    bool isRunning() override {
        enter(named(QStringLiteral("isRunning")));
        QMutexLocker lock(&mutex_);
        return running_;
    }
    void repair() override { enter(named(QStringLiteral("repair"))); }
    std::optional<QString> logs() override {
        enter(named(QStringLiteral("logs")));
        QMutexLocker lock(&mutex_);
        return logs_;
    }

    // Every later connect passes its server through `choice` (e.g. EntryPick::apply) before it starts.
    void chooseEntriesWith(std::function<VPNNode(const VPNNode&)> choice) {
        QMutexLocker lock(&mutex_);
        entryChoice_ = std::move(choice);
    }

    // The next call of `operation` throws `error` instead of doing its work.
    void failNext(const QString& operation, const VPNError& error) {
        QMutexLocker lock(&mutex_);
        failures_[operation].enqueue(error);
    }
    void setRunning(bool running) {
        QMutexLocker lock(&mutex_);
        running_ = running;
    }
    void setLogs(std::optional<QString> logs) {
        QMutexLocker lock(&mutex_);
        logs_ = std::move(logs);
    }

    // From now on every call waits in place until release().
    void hold() {
        QMutexLocker lock(&mutex_);
        holding_ = true;
    }
    void release() {
        QMutexLocker lock(&mutex_);
        holding_ = false;
        released_.wakeAll();
    }
    // Calls waiting for release().
    int held() const {
        QMutexLocker lock(&mutex_);
        return held_;
    }

    QList<Call> calls() const {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    QStringList operations() const {
        QStringList names;
        for (const Call& call : calls())
            names.append(call.operation);
        return names;
    }

private:
    static Call named(const QString& operation) {
        Call call;
        call.operation = operation;
        return call;
    }

    void enter(Call call) {
        QMutexLocker lock(&mutex_);
        const QString operation = call.operation;
        calls_.append(std::move(call));
        ++held_;
        while (holding_)
            released_.wait(&mutex_);
        --held_;
        if (auto failures = failures_.find(operation); failures != failures_.end() && !failures->isEmpty())
            throw failures->dequeue();
    }

    mutable QMutex mutex_;
    QWaitCondition released_;
    bool holding_ = false;
    int held_ = 0;
    bool running_ = false;
    std::optional<QString> logs_;
    std::function<VPNNode(const VPNNode&)> entryChoice_;
    QList<Call> calls_;
    QHash<QString, QQueue<VPNError>> failures_;
};
