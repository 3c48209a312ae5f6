// A label held to a number of lines: short texts stand whole, long ones wrap and end cut short on the
// last line, at any width, and the whole text stays readable to assistive tools.
#include "LineLimitedLabel.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(LineLimitedLabel, LongTextsEndCutShortOnTheLastLine) {
    const QString lighthouse =
        u"Старый маяк на скалистом берегу северного моря в шторм, волны разбиваются о камни, "
        u"над водой кружат чайки, вдалеке проходит рыболовное судно"_s;
    struct Case {
        const char* what;
        int lines;
        int width;
        QString text;
        int shownLines;
        bool cut;
    };
    const Case cases[] = {
        {"short", 3, 300, u"Кот в шляпе"_s, 1, false},
        {"long in three", 3, 300, lighthouse, 3, true},
        {"long in two", 2, 300, lighthouse, 2, true},
        {"long in one", 1, 300, lighthouse, 1, true},
        {"wide enough", 3, 4000, lighthouse, 1, false},
        {"one word wider than the label", 2, 60, u"Сверхдлинноесловобезпробелов"_s, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineLimitedLabel label(u"prompt"_s, c.lines);
        label.resize(c.width, 200);
        label.setFullText(c.text);
        const QStringList shown = label.text().split(u'\n');
        EXPECT_EQ(shown.size(), c.shownLines);
        EXPECT_EQ(shown.last().endsWith(u'…'), c.cut) << label.text().toStdString();
        for (const QString& line : shown)
            EXPECT_LE(label.fontMetrics().horizontalAdvance(line), c.width) << line.toStdString();
        EXPECT_EQ(label.accessibleName(), c.text);
        EXPECT_EQ(label.heightForWidth(c.width), c.shownLines * label.fontMetrics().lineSpacing());
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
    }
}
