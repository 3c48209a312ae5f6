/*
 * Kills a sync process with SIGKILL around each of its requests in turn and checks that nothing is
 * lost and that later passes bring both sides together. The pass runs in a child process, so the
 * folder, the fake cloud and its hooks stay alive in the test. Each round builds a fresh world
 * with the same mixed changes and kills one request later, until a pass gets through unharmed. The
 * whole series runs once for each moment.
 */
#include "SyncFixture.h"

#include <QProcess>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// A pass with something of every kind to do: both kinds of edit and deletion on each side, a
// conflict, and new folders with files on each side.
void mixedChanges(SyncWorld& w) {
    for (const auto& [path, content] : {std::pair{u"keep.txt"_s, "keep"},
                                        {u"macedit.txt"_s, "m1"},
                                        {u"cloudedit.txt"_s, "c1"},
                                        {u"both.txt"_s, "b1"},
                                        {u"macdel.txt"_s, "md"},
                                        {u"clouddel.txt"_s, "cd"},
                                        {u"Dir/inner.txt"_s, "in"}})
        w.known(path, content);
    w.write(u"macedit.txt"_s, "m2 mac edit", 1'767'000'100);
    w.cloud.setTime(w.cloud.time() + 100);
    w.cloud.putFile(u"cloudedit.txt"_s, "c2 cloud edit");
    w.write(u"both.txt"_s, "b2 mac", 1'767'000'100);
    w.cloud.putFile(u"both.txt"_s, "b3 cloud!");
    QFile::remove(w.local(u"macdel.txt"_s));
    w.cloud.remove(u"clouddel.txt"_s);
    w.cloud.remove(u"Dir"_s);
    w.write(u"NewMac/n.txt"_s, "new mac");
    w.cloud.putFile(u"NewCloud/c.txt"_s, "new cloud");
}

// Every version the user still has somewhere at the start (the deleted ones aside).
const QList<QByteArray> versions = {"keep", "m2 mac edit", "c2 cloud edit", "b2 mac",   "b3 cloud!",
                                    "cd",   "in",          "new mac",       "new cloud"};

enum class Moment { BeforeItTakesEffect, AfterItTookEffect };

} // namespace

TEST(SyncKill, AKilledPassCostsNoVersionAndTheNextPassesConverge) {
    int requestsOfWholePass = 0;
    for (const Moment moment : {Moment::BeforeItTakesEffect, Moment::AfterItTookEffect}) {
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE((moment == Moment::BeforeItTakesEffect ? "before request " : "after request ") +
                         std::to_string(killAt));
            SyncWorld w;
            mixedChanges(w);
            QProcess pass;
            pass.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"XDG_DATA_HOME"_s, w.data());
            pass.setProcessEnvironment(environment);
            std::atomic<int> seen = 0;
            std::atomic<qint64> pid = 0;
            const auto killOn = [&](Moment when) {
                return [&, when](const QString&) {
                    // The moments are compared first, so one of the two hooks counts and the other
                    // does nothing. With killAt at 3, requests 1 and 2 go through and the third
                    // brings the signal.
                    if (when == moment && ++seen == killAt)
                        ::kill(pid_t(pid.load()), SIGKILL);
                };
            };
            w.cloud.setHooks(killOn(Moment::BeforeItTakesEffect), killOn(Moment::AfterItTookEffect));
            pass.start(QStringLiteral(SYNC_ONE_PASS),
                       {w.portal.server.origin(), w.root(), w.dir.filePath(u"cookies.json"_s)});
            ASSERT_TRUE(pass.waitForStarted());
            pid = pass.processId();
            ASSERT_TRUE(pass.waitForFinished(60'000));
            // Unhooked before the recovery passes, whose requests must be neither counted nor
            // answered with a kill.
            w.cloud.setHooks({}, {});
            // QProcess reports a process ended by a signal as CrashExit. A normal exit means
            // killAt has passed the number of requests, which ends the inner loop below.
            const bool killed = pass.exitStatus() == QProcess::CrashExit;
            if (!killed) {
                EXPECT_EQ(pass.exitCode(), 0);
                requestsOfWholePass = seen;
            }

            EXPECT_TRUE(w.converge());
            EXPECT_TRUE(w.noLeftovers()) << "a download cut off by the kill is cleared away";
            // The list includes cd and in, deleted in the cloud while the computer still had them;
            // md, deleted on the computer, is not in it.
            for (const QByteArray& version : versions)
                EXPECT_TRUE(w.survives(version)) << version.toStdString();
            EXPECT_TRUE(w.cloud.violations().isEmpty());
            if (!killed)
                break;
        }
    }
    EXPECT_GE(requestsOfWholePass, 9) << "the pass did everything it had to";
}
