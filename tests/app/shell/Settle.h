#pragma once

#include "VelmoraModel.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

// Waits until the model's account refresh and the background reads it started have ended, so none of
// them outlives the test's fakes.
inline bool settle(VelmoraModel& model) {
    const bool idle = QTest::qWaitFor([&] { return !model.isLoading(); }, 5000);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return idle;
}
