/*
 * Checks one store entry from absent to added, then that a second add is refused and leaves the
 * stored bytes alone; waitFor runs each coroutine to its end before the next step starts.
 */
#include "KeychainSecretStore.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;
using Status = SecretStore::Status;

// Runs against a real Secret Service (tests/platform/with-keyring.sh).
TEST(KeychainSecretStore, AddsOnceFindsAndNeverReplaces) {
    KeychainSecretStore store;
    const QString service = u"ru.velmorahub.test"_s;
    const QString account = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The length is explicit because a zero byte comes first: 3 + 10 + 1 bytes, and the literal's
    // own terminator makes 15.
    const QByteArray secret("\x00\x01\xff key bytes\x00", 15);

    const SecretStore::Lookup missing = QCoro::waitFor(store.find(service, account));
    ASSERT_EQ(missing.status, Status::NotFound);
    EXPECT_EQ(QCoro::waitFor(store.add(service, account, secret)), Status::Ok);
    const SecretStore::Lookup found = QCoro::waitFor(store.find(service, account));
    EXPECT_EQ(found.status, Status::Ok);
    EXPECT_EQ(found.data, secret);

    EXPECT_EQ(QCoro::waitFor(store.add(service, account, "other")), Status::Exists);
    EXPECT_EQ(QCoro::waitFor(store.find(service, account)).data, secret);
    EXPECT_EQ(QCoro::waitFor(store.find(service, account + u"-other"_s)).status, Status::NotFound);
}
