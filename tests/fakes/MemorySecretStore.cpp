/*
 * Both find() and add() log the call before they suspend in turn(), and read the scripts and items
 * only once resumed. What a test scripts or puts while a call is held therefore still decides its
 * answer.
 */
#include "MemorySecretStore.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

QCoro::Task<> MemorySecretStore::turn() {
    // Read once per call: hold(false) does not wake calls already waiting, while one release()
    // resumes all of them.
    if (holding_)
        co_await qCoro(this, &MemorySecretStore::released);
    else
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

QCoro::Task<SecretStore::Lookup> MemorySecretStore::find(QString service, QString account) {
    calls_.append({QStringLiteral("find"), service, account});
    co_await turn();
    if (!findScript_.isEmpty()) {
        const Status status = findScript_.takeFirst();
        co_return Lookup{status, status == Status::Ok ? items_.value({service, account}) : QByteArray()};
    }
    const auto it = items_.constFind({service, account});
    if (it == items_.constEnd())
        co_return Lookup{Status::NotFound, {}};
    co_return Lookup{Status::Ok, *it};
}

QCoro::Task<SecretStore::Status> MemorySecretStore::add(QString service, QString account, QByteArray data) {
    calls_.append({QStringLiteral("add"), service, account});
    co_await turn();
    // A scripted Ok stores nothing, so a later unscripted find() still answers from the items as
    // they were.
    if (!addScript_.isEmpty())
        co_return addScript_.takeFirst();
    if (items_.contains({service, account}))
        co_return Status::Exists;
    items_.insert({service, account}, data);
    co_return Status::Ok;
}

std::optional<QByteArray> MemorySecretStore::item(const QString& service, const QString& account) const {
    const auto it = items_.constFind({service, account});
    if (it == items_.constEnd())
        return std::nullopt;
    return *it;
}
