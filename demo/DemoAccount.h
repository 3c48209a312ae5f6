#pragma once

#include "FakeAI.h"
#include "FakeCabinet.h"
#include "FakeCloud.h"
#include "FakeCloudBrowser.h"
#include "FakeDeviceRegistry.h"
#include "FakePortal.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QUrl>
#include <memory>
#include <vector>

// The sample account on the loopback portal: the portal's own test routes filled with one account, its
// subscriptions and servers, devices, remote settings, a promo code, the invitation, its cabinet
// (DemoCabinet), its AI chat (DemoAI), the cloud with what its browser shows (DemoCloud), and a sample of
// each web page the application opens (DemoPages). The demo program serves it; the end-to-end test starts
// the application against it.
class DemoAccount {
public:
    static inline const QString accountName = QStringLiteral("Анна Демо");
    static inline const QByteArray session = "demo-session";
    static constexpr qint64 ownSubscription = 1;
    static constexpr qint64 sharedSubscription = 2;
    static constexpr qint64 routerSubscription = 3;
    static inline const QString promoCode = QStringLiteral("DEMO-2026");

    DemoAccount();

    QString origin() const { return portal.server.origin(); }
    // The desktop's one-time login link that signs the demo in (once).
    QUrl loginLink() const { return loginLink_; }
    // The origin file that points the application at this portal: every address on loopback.
    QJsonObject originFile() const;
    // One overview for the window, the cabinet and the messenger's sign-in, which also lists the payments;
    // the router's end comes in milliseconds, as the portal may send it.
    static QJsonObject overview();

    FakePortal portal;
    FakeDeviceRegistry registry;
    FakeSubscriptionServer subscriptions{registry};
    FakeCloud cloud{portal.server};
    FakeCloudBrowser cloudBrowser{cloud};
    FakeCabinet cabinet{portal};
    FakeAI ai{portal};

private:
    void serveServers();
    void serveAccount();
    void serveCloud();

    QUrl loginLink_;
    // Stand for the servers' entry, so that their latencies are measured.
    std::vector<std::unique_ptr<QTcpServer>> listeners_;
};
