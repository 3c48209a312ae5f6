#pragma once

#include "AIStoreFixture.h"
#include "HubViewHarness.h"
#include "Look.h"

#include <QApplication>

// The AI hub's views over real stores of the signed-in model against the fake portal's AI routes, with
// the services the window gives them. Dialogs are the harness's fake ones.
class AIViewTest : public AIStoreTest {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    FakeDialogs& dialogs() { return seams.dialogs; }

    // The AI requests so far, in order, as "METHOD path?query".
    QStringList aiLog() const {
        QStringList log;
        for (const FakeRequest& r : portal.server.requests())
            if (r.path().startsWith(QStringLiteral("/api/miniapp/")))
                log << QString::fromLatin1(r.method) + u' ' +
                           r.url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        return log;
    }

    // Lets queued redraws, dialogs and replies through.
    static void turn(int turns = 4) {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    HubViewHarness hubViews{*this};
    FakeFileChooser& files = hubViews.files;
    HubViewServices& services = hubViews.services;
};
