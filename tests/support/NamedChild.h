#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

// The child of `root` with the object name `name`; the test fails where there is none.
template <typename T = QWidget>
T* namedChild(const QObject& root, const QString& name) {
    T* found = root.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}
