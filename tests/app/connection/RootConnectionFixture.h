#pragma once

#include "ConnectionFixture.h"
#include "FakeHttpServer.h"
#include "HelperRoot.h"
#include "SelectiveSettings.h"

#include <QMutex>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <optional>

// The helper's system root, made before the harness builds the runner on it.
struct HelperRootFolder {
    QTemporaryDir folder;
    HelperRoot helperRoot{folder.path()};
    std::optional<SelectiveSettings> selective; // the runner's, on the harness's user defaults
};

// The application's model end to end, as root: ConnectionTest's model, fake portal and subscription
// server, with the real VPNRunner on a HelperRoot in place of the scripted VPN control (the test build
// of the helper installed on the first connect, the stand-in engine behind it; the entry choice is the
// seams' own, which leaves every server unchanged), and a connectivity-check fake on loopback that
// answers by the document the running engine was given. The model's pauses run in virtual time
// (runUntil moves it on); helper calls take real time. Every test skips unless run as root.
// The helper's side is reached through `helperRoot` (the engine's document, orders to the stand-in
// engine, its process); `seams.vpn` is not the model's here. Test programs link root_connection_fixture.
class RootConnectionTest : protected HelperRootFolder, public ConnectionTest {
protected:
    RootConnectionTest();
    void SetUp() override;
    void TearDown() override;

    // Serves these server links (ConnectionTest::server) in the home subscription, signs in with the
    // stored session cookie, activates this computer and waits until its servers are loaded.
    void signInWithServers(const QStringList& links);
    // The connectivity check answers 204 while the engine's document names `host`, else 503; an empty
    // host: never.
    void reachableThrough(const QString& host);
    // Runs the model, virtual time moving on, until `done` holds; false when real time runs out first.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The server of this name in the model's list.
    VPNNode serverNamed(const QString& name) const;

    QStringList messages; // every status line the model showed, in order
    FakeHttpServer probe;

private:
    QMutex reachableLock_;
    QString reachable_;
};
