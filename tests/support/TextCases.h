#pragma once

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <span>

// A row of a table of text cases: what goes in and what must come out.
struct TextCase {
    QString in;
    QString out;
};

// Checks `function` on every row, naming the input of each row that fails.
inline void expectEachText(const std::function<QString(const QString&)>& function,
                           std::span<const TextCase> rows) {
    for (const TextCase& row : rows)
        EXPECT_EQ(function(row.in), row.out) << "input: " << row.in.toStdString();
}
