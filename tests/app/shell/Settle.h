#pragma once

#include "VelmoraModel.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

// Waits until the model's account refresh, its device list and the background reads they started have
// ended, so none of them outlives the test's fakes, and a device load still under way cannot swallow the
// next one a test asks for.
inline bool settle(VelmoraModel& model) {
    const bool idle = QTest::qWaitFor([&] { return !model.isLoading() && !model.isLoadingDevices(); }, 5000);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return idle;
}
