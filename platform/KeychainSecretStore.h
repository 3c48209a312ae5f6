#pragma once

#include "SecretStore.h"

// The desktop's Secret Service through qtkeychain, in its default collection. There is no insecure
// fallback: without a Secret Service every call fails, and no secret ever lands in a plain file.
class KeychainSecretStore final : public SecretStore {
public:
    QCoro::Task<Lookup> find(QString service, QString account) override;
    QCoro::Task<Status> add(QString service, QString account, QByteArray data) override;
};
