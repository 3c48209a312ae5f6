// The cabinet's frame as a value of the store's and the model's fields: the page and the chosen segment per
// section key, the header, the busy state and the note row.
#include "AccountFrameRoutes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using AccountFrameRoutes::Frame;
using AccountFrameRoutes::Input;
using AccountFrameRoutes::Page;

TEST(AccountFrameRoutes, SectionKeysChooseThePageAndTheSegment) {
    struct Case {
        QString key;
        Page page;
        qsizetype chosen;
    };
    const Case cases[] = {
        {u"account"_s, Page::Account, 0},
        {u"protect"_s, Page::Protect, 1},
        {u"traffic"_s, Page::Traffic, 2},
        {u"support"_s, Page::Support, 3},
        {u"sessions"_s, Page::Sessions, 4},
        // Outside the table: the account page with no segment chosen; keys compare exactly.
        {u""_s, Page::Account, -1},
        {u"Account"_s, Page::Account, -1},
        {u"x"_s, Page::Account, -1},
        {u"sessions "_s, Page::Account, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const Frame shown = AccountFrameRoutes::frame({c.key, false, {}, {}});
        EXPECT_EQ(shown.page, c.page);
        EXPECT_EQ(shown.chosen, c.chosen);
    }
}

TEST(AccountFrameRoutes, TheSegmentsInOrderEachWritingOnlyItsKey) {
    const Frame shown = AccountFrameRoutes::frame({u"x"_s, false, {}, {}});
    QStringList keys;
    QStringList titles;
    for (const AccountFrameRoutes::Segment& segment : shown.segments) {
        keys << segment.key;
        titles << segment.title;
        // A store call, never the shell's section: the model's section keeps its value.
        EXPECT_EQ(segment.choose, AccountAction::of(AccountCall::ChooseSection, segment.key));
    }
    EXPECT_EQ(keys, (QStringList{u"account"_s, u"protect"_s, u"traffic"_s, u"support"_s, u"sessions"_s}));
    EXPECT_EQ(titles,
              (QStringList{u"Подписки и покупки"_s, u"Защита"_s, u"Трафик"_s, u"Поддержка"_s, u"Входы"_s}));
    EXPECT_EQ(shown.pickerName, u"Раздел"_s);
}

TEST(AccountFrameRoutes, HeaderBusyStateAndNote) {
    struct Case {
        const char* name;
        bool busy;
        QString note;
    };
    const Case cases[] = {
        {"idle, no note", false, {}},
        {"busy, no note", true, {}},
        {"idle with a note", false, u"Запрос не выполнен."_s},
        {"busy with a note", true, u"<b>x</b> & y"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame shown = AccountFrameRoutes::frame({u"account"_s, c.busy, c.note, u"Анна <a@b.c>"_s});
        EXPECT_EQ(shown.title, u"Кабинет"_s);
        EXPECT_EQ(shown.accountName, u"Анна <a@b.c>"_s) << "the model's name, unchanged";
        EXPECT_EQ(shown.progress, c.busy);
        EXPECT_EQ(shown.refreshEnabled, !c.busy);
        EXPECT_EQ(shown.pickerEnabled, !c.busy);
        EXPECT_EQ(shown.refreshTitle, u"Обновить"_s);
        EXPECT_EQ(shown.refresh, AccountAction::of(AccountCall::Load));
        // An empty note shows no row; any other shows as it stands.
        EXPECT_EQ(shown.note, c.note);
        EXPECT_EQ(shown.note.isEmpty(), c.note.isEmpty());
    }
}
