#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

// The desktop's store of secrets, one item per (service, account). Calls suspend while the store
// answers and never block the calling thread or nest an event loop; they complete on that thread.
class SecretStore {
public:
    enum class Status {
        Ok,       // found, or added
        NotFound, // no item of that service and account
        Exists,   // add: an item is there already and stays as it is
        Failed,   // no store to ask, a locked or refusing store, or any other failure
    };
    struct Lookup {
        Status status = Status::Failed;
        QByteArray data; // only with Ok
    };

    virtual ~SecretStore() = default;

    virtual QCoro::Task<Lookup> find(QString service, QString account) = 0;
    // Adds an item; an existing item is never replaced.
    virtual QCoro::Task<Status> add(QString service, QString account, QByteArray data) = 0;
};
