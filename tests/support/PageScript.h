#pragma once

#include "HubWebView.h"

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <gtest/gtest.h>
#include <optional>

// What `script` gives in `view`'s page, once the page has answered.
inline QVariant evaluate(HubWebView* view, const QString& script) {
    std::optional<QVariant> result;
    view->page()->runJavaScript(script, [&](const QVariant& value) { result = value; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    return result.value_or(QVariant());
}
