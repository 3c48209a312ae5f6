// Child processes stay ours until we collect them: an id that was collected may already belong to
// another process, which a later signal must never reach.
#include "ChildProcess.h"

#include "VPNError.h"
#include "WatchedProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// Whether `pid` is still a child of ours, running or ended but not yet collected.
bool uncollected(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

} // namespace

TEST(ChildProcess, ReleasedProcessIsLeftForItsNewOwner) {
    auto child = ChildProcess::launch(QStringLiteral(EXIT_AT_ONCE), {});
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(child->pid()), &info, WEXITED | WNOWAIT), 0); // ended, not collected
    const pid_t pid = child->release();
    child.reset();
    EXPECT_TRUE(uncollected(pid));
    EXPECT_EQ(::waitid(P_PID, id_t(pid), &info, WEXITED), 0);
}

TEST(ChildProcess, ProgramThatCannotRunFailsTheLaunchWithTheSystemsReason) {
    // Both ways of starting: the usual one, and by hand for a signal at the parent's death.
    for (const int deathSignal : {0, SIGTERM}) {
        SCOPED_TRACE(deathSignal);
        try {
            ChildProcess::launch(QStringLiteral("/nonexistent/program"), {}, {}, deathSignal);
            ADD_FAILURE() << "launched";
        } catch (const VPNError& error) {
            EXPECT_EQ(error.text(), QString::fromLocal8Bit(std::strerror(ENOENT)));
        }
        const auto child = ChildProcess::launch(QStringLiteral(EXIT_AT_ONCE), {}, {}, deathSignal);
        EXPECT_TRUE(child->wait().success());
    }
}

TEST(WatchedProcess, ProcessEndingAtOnceStaysOursUntilItsEndIsNoted) {
    // The process often ends before launch() returns. Until the watcher has noted the end, the id must
    // stay ours, or terminate() could signal whatever process reuses it. Many rounds, since it is a race.
    for (int round = 0; round < 1000; ++round) {
        const std::shared_ptr<WatchedProcess> process =
            WatchedProcess::launch(QStringLiteral(EXIT_AT_ONCE), {}, nullptr);
        const bool ours = uncollected(process->pid());
        ASSERT_TRUE(ours || !process->isRunning()) << "round " << round;
    }
}

TEST(WatchedProcess, AnEndedProcessIsCollectedOnlyOnceItsEndIsNoted) {
    // The watcher is held between seeing the end and noting it, so a collection before the note shows
    // every time, not only when it wins a race against the note.
    std::promise<void> seen;
    std::promise<void> release;
    const std::shared_ptr<WatchedProcess> process = WatchedProcess::launch(
        QStringLiteral(EXIT_AT_ONCE), {}, nullptr, [&seen, held = release.get_future().share()] {
            seen.set_value();
            held.wait();
        });
    seen.get_future().wait();
    const bool runningWhileHeld = process->isRunning();
    const bool oursWhileHeld = uncollected(process->pid());
    release.set_value();
    process->waitForEnd();
    EXPECT_TRUE(runningWhileHeld);
    EXPECT_TRUE(oursWhileHeld) << "collected before its end was noted";
    EXPECT_FALSE(uncollected(process->pid())) << "collected once noted";
}
