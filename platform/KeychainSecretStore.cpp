/*
 * Runs each lookup or write as a one-shot qtkeychain job and turns the job's error into a
 * SecretStore status. Both methods build a job, set its key and await it through run, which starts
 * it, waits for its finished signal and logs failures other than a missing entry. add first awaits
 * find and goes on to write only when that reports no item.
 */
#include "KeychainSecretStore.h"

#include <QLoggingCategory>
#include <QScopedPointer>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

Q_LOGGING_CATEGORY(keychainLog, "velmora.keychain")

template <typename Job>
using JobHolder = QScopedPointer<Job, QScopedPointerDeleteLater>;

// Starts the job and waits for its end.
QCoro::Task<QKeychain::Error> run(QKeychain::Job* job) {
    // The caller's holder owns the job. With auto-delete on, the job could be gone before its
    // error and data are read.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error error = job->error();
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        qCWarning(keychainLog) << "secret store:" << job->errorString();
    co_return error;
}

} // namespace

QCoro::Task<SecretStore::Lookup> KeychainSecretStore::find(QString service, QString account) {
    JobHolder<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service));
    job->setKey(account);
    const QKeychain::Error error = co_await run(job.get());
    if (error == QKeychain::EntryNotFound)
        co_return Lookup{Status::NotFound, {}};
    if (error != QKeychain::NoError)
        co_return Lookup{Status::Failed, {}};
    co_return Lookup{Status::Ok, job->binaryData()};
}

QCoro::Task<SecretStore::Status> KeychainSecretStore::add(QString service, QString account, QByteArray data) {
    // The Secret Service replaces an item on a write, so look first: an existing item stays.
    const Lookup existing = co_await find(service, account);
    if (existing.status == Status::Ok)
        co_return Status::Exists;
    // A failed lookup leaves open whether an item exists, so nothing is written.
    if (existing.status != Status::NotFound)
        co_return Status::Failed;
    JobHolder<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service));
    job->setKey(account);
    job->setBinaryData(data);
    const QKeychain::Error error = co_await run(job.get());
    co_return error == QKeychain::NoError ? Status::Ok : Status::Failed;
}
