#pragma once

#include "ModelHarness.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// The model for flows confirmed in the bot, on virtual time: such a flow pauses 3 s before each poll.
// A test names whether its flow still runs and how many polls the portal has seen.
class PollingHarness : public ModelHarness {
protected:
    static constexpr std::chrono::milliseconds pollPause{3000};

    virtual bool flowRunning() = 0;

    bool pausing() { return seams.scheduler.pendingDelays().contains(pollPause); }
    // Lets the pauses of cancelled flows run out, so none of them looks like a new flow's pause.
    void settle() {
        seams.scheduler.advance(pollPause);
        QTest::qWait(50);
    }
    // Waits until the flow pauses before its next poll, or has ended.
    void waitForPause() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return pausing() || !flowRunning(); }, 5000));
    }
    // Lets the pause pass and waits until that poll's answer is handled.
    void nextPoll(const std::function<qsizetype()>& polls) {
        const qsizetype before = polls();
        seams.scheduler.advance(pollPause);
        ASSERT_TRUE(QTest::qWaitFor([&] { return polls() == before + 1; }, 5000));
        waitForPause();
    }
};
