// Runs one pass of the folder sync and ends, so that a test can kill it at any moment of the pass.
// Arguments: the portal's origin, the sync folder, the cookie store's file. The state file and the
// Trash are in XDG_DATA_HOME, as for the application.
#include "Clock.h"
#include "CloudSync.h"
#include "CookieStore.h"
#include "FakeUrlOpener.h"
#include "HttpTransport.h"
#include "MemoryUserDefaults.h"
#include "Scheduler.h"
#include "Service.h"
#include "SyncKeys.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4)
        return 64;
    ServiceOrigins origins;
    origins.portal = QUrl(arguments[1]);
    if (!Service::configure(origins))
        return 64;
    MemoryUserDefaults defaults;
    defaults.setString(SyncKeys::folder, arguments[2]);
    CookieStore cookies(arguments[3]);
    HttpTransport transport;
    SystemClock clock;
    SystemScheduler scheduler;
    FakeUrlOpener opener;
    CloudSync sync(CloudSyncServices{defaults, cookies, transport, clock, scheduler, opener});
    sync.setAccount(1001);
    sync.enqueue([&] {
        sync.pass();
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    return application.exec();
}
