#pragma once

#include <QGlyphRun>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

// The characters of `text` from left to right as a line lays them out in `direction`; characters that draw
// nothing (format controls) are left out.
inline QString onScreen(const QString& text, Qt::LayoutDirection direction) {
    QTextLayout layout(text);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100'000);
    layout.endLayout();
    std::vector<std::pair<qreal, QString>> placed;
    for (int from = 0; from < text.size();) {
        const int length = text.at(from).isHighSurrogate() ? 2 : 1;
        const QString character = text.mid(from, length);
        const QList<QGlyphRun> runs = line.glyphRuns(from, length);
        from += length;
        if (character.at(0).category() == QChar::Other_Format)
            continue;
        if (!runs.isEmpty() && !runs.first().positions().isEmpty())
            placed.emplace_back(runs.first().positions().first().x(), character);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QString shown;
    for (const auto& [x, character] : placed)
        shown += character;
    return shown;
}

// A name shown between the window's words `before` and `after`: a plain name (one that reads as it is
// written) stays as it is, and in a line laid out left to right or by its first letter the window's words
// keep their places around the name as it really reads, `seen`.
inline void expectReadsInItsPlace(const QString& shown, const QString& before, const QString& name,
                                  const QString& seen, const QString& after) {
    if (name == seen) {
        EXPECT_EQ(shown, before + name + after) << "a plain name stays as it is";
    }
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::LayoutDirectionAuto}) {
        EXPECT_EQ(onScreen(shown, direction), before + seen + after)
            << (direction == Qt::LeftToRight ? "left to right" : "by its first letter");
    }
}
