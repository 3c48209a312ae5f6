#pragma once

#include "FakeHttpServer.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

// Starts an operation whose reply on `path` the server holds; returns once the request is there.
inline QCoro::Task<> startHeld(FakeHttpServer& server, const QString& path,
                               const std::function<QCoro::Task<>()>& operation) {
    server.hold(path);
    QCoro::Task<> task = operation();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.held(path) == 1; }, 5000)) << path.toStdString();
    return task;
}

// Sends the held reply and lets the operation end.
inline void releaseAndFinish(FakeHttpServer& server, const QString& path, QCoro::Task<> task) {
    server.release(path);
    QCoro::waitFor(std::move(task));
}
