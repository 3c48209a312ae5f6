#pragma once

#include "SecretStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <optional>

// The secret store in memory, for tests. Every call completes on a later turn of the event loop, as the
// real store's do; a test may script the next outcomes of find and add, hold calls until it releases
// them, and read the log of calls.
class MemorySecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    struct Call {
        QString operation; // "find" or "add"
        QString service;
        QString account;
        bool operator==(const Call&) const = default;
    };

    QCoro::Task<Lookup> find(QString service, QString account) override;
    QCoro::Task<Status> add(QString service, QString account, QByteArray data) override;

    // The next find (add) answers this instead of looking at the items; one entry per call, in order.
    void scriptFind(Status status) { findScript_.append(status); }
    void scriptAdd(Status status) { addScript_.append(status); }
    // Calls wait for release() after being logged, until holding ends.
    void hold(bool holding) { holding_ = holding; }
    void release() { emit released(); }

    void put(const QString& service, const QString& account, const QByteArray& data) {
        items_.insert({service, account}, data);
    }
    std::optional<QByteArray> item(const QString& service, const QString& account) const;
    const QList<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

signals:
    void released();

private:
    QCoro::Task<> turn();

    QHash<QPair<QString, QString>, QByteArray> items_;
    QList<Status> findScript_;
    QList<Status> addScript_;
    QList<Call> calls_;
    bool holding_ = false;
};
