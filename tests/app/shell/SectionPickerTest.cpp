// The segmented section picker: what reaches the view (the user's choices only), a key outside the
// table, the keyboard, and pictures in Russian.
#include "SectionPicker.h"

#include "Look.h"
#include "NamedChild.h"
#include "ScreenshotCheck.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives a real picker with simulated mouse and keyboard input and with calls from code, and
// checks that the signals, the current key and the checked segments agree. The fixture places a
// new picker in a window for each test, and segments are found by object name. Tests that send
// input first make the window active, since keyboard focus depends on it. The tables of cases run
// on one picker, so a case begins in the state the previous one left. The picture test adds
// further pickers to the same window to show other states.
const QList<SectionPicker::Section> cabinetSections{
    {u"account"_s, u"Подписки и покупки"_s}, {u"protect"_s, u"Защита"_s}, {u"traffic"_s, u"Трафик"_s},
    {u"support"_s, u"Поддержка"_s},          {u"sessions"_s, u"Входы"_s},
};

const QList<SectionPicker::Section> cloudSections{
    {u"photos"_s, u"Фото"_s},   {u"albums"_s, u"Альбомы"_s}, {u"files"_s, u"Файлы"_s},
    {u"shares"_s, u"Ссылки"_s}, {u"trash"_s, u"Корзина"_s},  {u"storage"_s, u"Место"_s},
};

class SectionPickerView : public ::testing::Test {
protected:
    // The look is applied to the application once, before the first fixture builds its widgets.
    static void SetUpTestSuite() { Look::apply(*qApp); }

    SectionPickerView() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(picker);
        // The stretch takes the spare height, so the picker stays at the top instead of being
        // spread over the window.
        column->addStretch();
        window.resize(700, 80);
    }

    // Returns void because a failing ASSERT leaves the function with a bare return. It ends this
    // helper, not the test that called it.
    void showActive() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The object name is the picker's name, a dot and the section key: support gives
    // accountSection.support.
    QPushButton* segment(const QString& key) const {
        return namedChild<QPushButton>(*picker, u"accountSection."_s + key);
    }

    // The keys of the checked segments.
    QStringList checked() const {
        // Asks the segments one by one in table order, so two checked at once would give a list of
        // two keys and fail the comparison.
        QStringList keys;
        for (const auto& section : cabinetSections)
            if (segment(section.key)->isChecked())
                keys << section.key;
        return keys;
    }

    QWidget window;
    // Created without a parent. The constructor adds it to the window's layout, which makes the
    // window its owner, so nothing here deletes it.
    SectionPicker* picker = new SectionPicker(u"accountSection"_s, u"Раздел"_s, cabinetSections);
};

} // namespace

TEST_F(SectionPickerView, ReportsTheUsersChoicesOnly) {
    // Set calls the picker from code and Click uses the mouse. The other three are key presses
    // sent to the named segment after it has been given the focus.
    enum Kind { Set, Click, Right, Left, Space };
    struct Step {
        Kind kind;
        QString key; // the key set, or the segment clicked or focused
    };
    // The arrow case shows how a row reads. After protect is set from code, Right on protect
    // chooses traffic, Left on traffic returns to protect, and Left on protect chooses account.
    // That makes three signals and account as the final key, while the initial Set adds no signal.
    const struct {
        const char* what;
        QList<Step> steps;
        QStringList emitted;
        QString chosen;
        QStringList rechosen = {}; // clicks on the segment already chosen, reported apart
    } cases[] = {
        {"a key set from code", {{Set, u"traffic"_s}}, {}, u"traffic"_s},
        {"a click", {{Set, u"account"_s}, {Click, u"support"_s}}, {u"support"_s}, u"support"_s},
        {"a click on the chosen segment",
         {{Set, u"support"_s}, {Click, u"support"_s}},
         {},
         u"support"_s,
         {u"support"_s}},
        {"the arrow keys",
         {{Set, u"protect"_s}, {Right, u"protect"_s}, {Left, u"traffic"_s}, {Left, u"protect"_s}},
         {u"traffic"_s, u"protect"_s, u"account"_s},
         u"account"_s},
        {"the space bar on another segment",
         {{Set, u"protect"_s}, {Space, u"sessions"_s}},
         {u"sessions"_s},
         u"sessions"_s},
        {"a key outside the table", {{Set, u"protect"_s}, {Set, u"Protect"_s}}, {}, u""_s},
        {"the empty key", {{Set, u"protect"_s}, {Set, u""_s}}, {}, u""_s},
        {"a click after a key outside the table",
         {{Set, u"more"_s}, {Click, u"account"_s}},
         {u"account"_s},
         u"account"_s},
        {"a key from code after the user's choice",
         {{Click, u"traffic"_s}, {Set, u"protect"_s}},
         {u"traffic"_s},
         u"protect"_s},
    };
    showActive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The spies are new for each case, but the picker is not. The last case relies on that:
        // the one before it ends on account, so its opening click on traffic is a real change and
        // must be reported.
        QSignalSpy chosen(picker, &SectionPicker::chosen);
        QSignalSpy rechosen(picker, &SectionPicker::rechosen);
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Set:
                picker->setKey(step.key);
                break;
            case Click:
                QTest::mouseClick(segment(step.key), Qt::LeftButton);
                break;
            case Right:
            case Left:
            case Space:
                // The focus has to be on the named segment first, because an arrow key moves on
                // from the focused segment and the space bar presses it.
                segment(step.key)->setFocus();
                QTest::keyClick(segment(step.key), step.kind == Right  ? Qt::Key_Right
                                                   : step.kind == Left ? Qt::Key_Left
                                                                       : Qt::Key_Space);
                break;
            }
        }
        QStringList emitted;
        for (const QList<QVariant>& signal : chosen)
            emitted << signal.at(0).toString();
        EXPECT_EQ(emitted, c.emitted);
        QStringList again;
        for (const QList<QVariant>& signal : rechosen)
            again << signal.at(0).toString();
        EXPECT_EQ(again, c.rechosen);
        // A key outside the table is not kept: after setting Protect with a capital letter, key()
        // is empty, so keys are compared with regard to case.
        EXPECT_EQ(picker->key(), c.chosen);
        // An empty key must leave no segment checked, not the previous one. Otherwise the list
        // holds exactly the chosen key.
        EXPECT_EQ(checked(), c.chosen.isEmpty() ? QStringList() : QStringList{c.chosen})
            << "one segment at most";
    }
}

TEST_F(SectionPickerView, NamedForTestsAndAssistiveTools) {
    picker->setKey(u"account"_s);
    showActive();
    EXPECT_EQ(picker->accessibleName(), u"Раздел"_s);
    EXPECT_EQ(segment(u"sessions"_s)->text(), u"Входы"_s);
    EXPECT_TRUE(ScreenshotCheck::unnamedControls(window).isEmpty())
        << ScreenshotCheck::unnamedControls(window).join(u'\n').toStdString();
}

TEST_F(SectionPickerView, Pictures) {
    picker->setKey(u"protect"_s);
    auto* none = new SectionPicker(u"cloudSection"_s, u"Раздел"_s, cloudSections);
    // The key more is not in this table, so this picker is drawn with no segment chosen.
    none->setKey(u"more"_s);
    auto* busy = new SectionPicker(u"aiSection"_s, u"Velmora AI"_s,
                                   {{u"chat"_s, u"Диалоги"_s},
                                    {u"images"_s, u"Изображения"_s},
                                    {u"videos"_s, u"Видео"_s},
                                    {u"memory"_s, u"Память"_s},
                                    {u"purchase"_s, u"Запросы"_s}});
    busy->setKey(u"memory"_s);
    // Disabled after its key was set, so the picture shows a chosen segment in the disabled state.
    busy->setEnabled(false);
    auto* natural = new SectionPicker(u"cloudNatural"_s, u"Раздел"_s, cloudSections);
    natural->setKey(u"files"_s);
    auto* column = static_cast<QVBoxLayout*>(window.layout());
    // Index 0 is the fixture's picker. Places 1 to 3 put the new ones below it and above the
    // stretch.
    column->insertWidget(1, none);
    column->insertWidget(2, busy);
    // Left alignment gives this picker its natural width, whereas the others are stretched to the
    // width of the column.
    column->insertWidget(3, natural, 0, Qt::AlignLeft);
    EXPECT_FALSE(ScreenshotCheck::save(window, u"section-pickers"_s, QSize(700, 200)).isEmpty());
    EXPECT_TRUE(ScreenshotCheck::tightTexts(window).isEmpty())
        << ScreenshotCheck::tightTexts(window).join(u'\n').toStdString();
    const QStringList tight = ScreenshotCheck::tightAtMinimumSize(window);
    EXPECT_TRUE(tight.isEmpty()) << tight.join(u'\n').toStdString();
    EXPECT_FALSE(ScreenshotCheck::save(window, u"section-pickers-minimum"_s).isEmpty());
}

TEST_F(SectionPickerView, TheTabKeyEntersOnTheChosenSegment) {
    auto* before = new QPushButton(u"До"_s);
    before->setObjectName(u"before"_s);
    // A second place for the focus, so that Tab has somewhere to come from and somewhere to go
    // when it leaves the picker.
    static_cast<QVBoxLayout*>(window.layout())->insertWidget(0, before);
    showActive();
    // Returns the object name of the widget that holds the focus after the key press, so a wrong
    // stop is readable in the failure.
    const auto tabFrom = [&](QWidget* from, Qt::Key key) {
        from->setFocus();
        QTest::keyClick(from, key);
        return QApplication::focusWidget()->objectName();
    };
    // The entry must follow the chosen segment, not the last focused one. In the second case
    // support had the focus, but traffic is chosen, so Tab lands on traffic. With nothing chosen
    // it lands on account, the first segment, even though support was focused before.
    const struct {
        const char* what;
        QString set;  // from code
        QString seen; // by the user beforehand: focused, or focused and clicked
        bool clicked;
        QString entry;
    } cases[] = {
        {"chosen from code", u"traffic"_s, u""_s, false, u"accountSection.traffic"_s},
        {"after the focus was on another segment", u"traffic"_s, u"support"_s, false,
         u"accountSection.traffic"_s},
        {"chosen by the user", u"traffic"_s, u"sessions"_s, true, u"accountSection.sessions"_s},
        {"none chosen", u"more"_s, u"support"_s, false, u"accountSection.account"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        picker->setKey(c.set);
        if (!c.seen.isEmpty()) {
            segment(c.seen)->setFocus();
            if (c.clicked)
                QTest::mouseClick(segment(c.seen), Qt::LeftButton);
        }
        EXPECT_EQ(tabFrom(before, Qt::Key_Tab), c.entry);
        // Starts from the segment just entered. One more Tab must leave the picker and wrap round
        // to the button, so the five segments count as a single stop.
        EXPECT_EQ(tabFrom(QApplication::focusWidget(), Qt::Key_Tab), u"before"_s) << "one stop only";
    }
}
