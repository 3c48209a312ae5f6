#pragma once

#include "VPNRunner.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// A system root below a test folder for the test build of the helper, as the application's side meets
// it on a machine: the first connect installs the helper from a resource folder (whose path holds
// quotes and a backslash) and starts it as a detached root process, which drives the stand-in engine
// (tests/fakes/FakeSingBox). The application's side reaches the socket as another user through setpriv.
// Needs root; the destructor ends the helper and the engine it left running.
class HelperRoot {
public:
    // The user the helper serves, as whom the application's side speaks to it.
    static constexpr uid_t servedUser = 4242;

    // Lays out `folder`/root and the resources beside it; `folder` must exist.
    explicit HelperRoot(const QString& folder);
    ~HelperRoot();
    HelperRoot(const HelperRoot&) = delete;
    HelperRoot& operator=(const HelperRoot&) = delete;

    // What a VPNRunner of the served user's application gets: this root and resources, the install run
    // directly (we are root already), real pauses, and one client process per exchange.
    VPNRunnerSystem system() const;

    // The document the helper last handed to the engine; empty when none.
    QByteArray engineDocument() const;
    // Orders the stand-in engine: a file of this name and content in its control folder (see FakeSingBox).
    void orderEngine(const QString& name, const QByteArray& content = {}) const;
    // The stand-in engine's process, 0 when none was started; and whether it still runs.
    pid_t enginePid() const;
    bool engineRuns() const;
    pid_t helperPid() const;

    const QString root;
    const QString resources;
    const QString temporary;
    const QString helperFolder; // the installed helper's folder below the root
};
