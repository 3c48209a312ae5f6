#pragma once

#include "FakeDeviceRegistry.h"
#include "ModelHarness.h"
#include "VelmoraModel.h"

#include <QJsonArray>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

// The model signed in to the fake portal, whose device routes and subscription server share one device
// registry: downloading a subscription's body takes a slot there, removing a device frees it.
class ConnectionTest : public ::testing::Test, public ModelHarness {
protected:
    static constexpr qint64 home = 7;

    ConnectionTest()
        : ConnectionTest(HarnessOptions{}) {}
    explicit ConnectionTest(const HarnessOptions& options)
        : ModelHarness(options) {
        store(sessionCookie());
        portal.serveDevices(registry);
        portal.answerLink(home, subscriptionServer.link(home));
        subscriptionServer.serve(
            home, body({server(QStringLiteral("Германия"), QStringLiteral("de.example.com"))}));
    }

    // Nothing of the model may be left waiting when it goes.
    void TearDown() override { EXPECT_TRUE(settled()); }

    // A VLESS link of a server.
    static QString server(const QString& name, const QString& host, int port = 443) {
        return QStringLiteral("vless://123e4567-e89b-12d3-a456-426614174000@%1:%2?security=tls#%3")
            .arg(host)
            .arg(port)
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)));
    }
    static QByteArray body(const QStringList& links) { return links.join(u'\n').toUtf8(); }

    // Signs in with these subscriptions and waits until the overview and everything it started ended.
    void signIn(const QList<QJsonObject>& list = {FakePortal::subscription(home, QStringLiteral("Дом"))}) {
        portal.answerOverview(FakePortal::overview(list));
        model.refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
        ASSERT_TRUE(settled());
    }

    // The model's requests answered and its background work done.
    bool settled() {
        const bool idle = QTest::qWaitFor(
            [&] {
                return !model.activationBusy() && !model.isLoadingServers() && !model.isLoadingDevices() &&
                       !model.isDeletingDevice() && !model.pingBusy();
            },
            5000);
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
        return idle;
    }

    // Requests that reached the portal on this path (queries ignored).
    qsizetype portalRequests(const QString& path) const { return portal.server.requests(path).size(); }

    FakeDeviceRegistry registry;
    FakeSubscriptionServer subscriptionServer{registry};
};
