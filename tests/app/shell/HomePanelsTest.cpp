// The home page's cloud card, service cards, update row and the service page, as values of the state.
#include "CloudCardRoutes.h"
#include "ServiceCards.h"
#include "ServicePageRoutes.h"
#include "UpdateRowRoutes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A state whose figures have arrived. The default of 12 files is what the expected file texts in
// the table refer to.
CloudCardRoutes::State loaded(qint64 used, qint64 quota, bool unlimited, qint64 files = 12) {
    CloudCardRoutes::State state;
    state.loaded = true;
    state.used = used;
    state.quota = quota;
    state.unlimited = unlimited;
    state.files = files;
    return state;
}

// Reduces the cards to their codes, so one comparison covers both which cards are shown and their
// order.
QList<int> codes(const QList<ServiceCards::Card>& cards) {
    QList<int> list;
    for (const ServiceCards::Card& card : cards)
        list << card.code;
    return list;
}

} // namespace

TEST(CloudCardRoutes, TeaserFiguresAndBar) {
    struct Case {
        const char* name;
        CloudCardRoutes::State state;
        QString usage;
        std::optional<double> bar;
        QString files;
    };
    // The bar is used divided by quota and stops at 1: 500 million of 1000 million gives 0.5,
    // while 3 GB of 1 GB gives 1.0 instead of 3. A bar of 0.0 is an empty bar; nullopt means no
    // bar, which is the answer for an unlimited account and for a quota of 0, where there is
    // nothing to divide by. Units are decimal, so 1'000'000'000 bytes read as 1 GB.
    const Case cases[] = {
        {"unlimited, whatever the quota", loaded(2'500'000'000, 1'000, true), u"2.5 ГБ · безлимит ♾"_s,
         std::nullopt, u"Файлов: 12"_s},
        {"a quota of 0", loaded(512, 0, false), u"512 байт из 0 байт"_s, std::nullopt, u"Файлов: 12"_s},
        {"half full", loaded(500'000'000, 1'000'000'000, false), u"500 МБ из 1 ГБ"_s, 0.5, u"Файлов: 12"_s},
        {"above the quota", loaded(3'000'000'000, 1'000'000'000, false), u"3 ГБ из 1 ГБ"_s, 1.0,
         u"Файлов: 12"_s},
        {"empty", loaded(0, 1'000'000'000, false, 0), u"0 байт из 1 ГБ"_s, 0.0, u"Файлов: 0"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudCardRoutes::Card card = CloudCardRoutes::cloudCard(c.state);
        EXPECT_EQ(card.teaser, QString());
        ASSERT_TRUE(card.figures.has_value());
        EXPECT_EQ(card.figures->usage, c.usage);
        // Exact comparison is fine here, as 0, 0.5 and 1 have exact values as doubles.
        EXPECT_EQ(card.figures->bar, c.bar);
        EXPECT_EQ(card.figures->files, c.files);
    }
    CloudCardRoutes::State before = loaded(1, 2, false);
    // The numbers stay set and only the flag is taken back: the flag alone decides between teaser
    // and figures.
    before.loaded = false;
    const CloudCardRoutes::Card teaser = CloudCardRoutes::cloudCard(before);
    EXPECT_FALSE(teaser.figures.has_value());
    EXPECT_EQ(teaser.teaser, u"Фото, видео и документы — зашифрованы и доступны только вам."_s);
}

TEST(CloudCardRoutes, FolderStateAndItsButton) {
    using K = ShellAction::Kind;
    struct Case {
        const char* name;
        bool enabled, paused;
        QString symbol, text, button;
        K action;
    };
    // Whether the folder is enabled is asked first, so a pause left over from earlier changes
    // nothing while it is off. When enabled, a pause changes only the symbol. The button turns the
    // folder on in the first state and opens it in the second.
    const Case cases[] = {
        {"off", false, false, u"folder.badge.plus"_s, u"Папка на компьютере выключена"_s,
         u"Папка на компьютере"_s, K::ToggleSync},
        {"off, pause left over", false, true, u"folder.badge.plus"_s, u"Папка на компьютере выключена"_s,
         u"Папка на компьютере"_s, K::ToggleSync},
        {"on", true, false, u"arrow.triangle.2.circlepath"_s, u"<i>Синхронизировано</i>"_s, u"Папка"_s,
         K::OpenSyncFolder},
        {"paused", true, true, u"pause.circle"_s, u"<i>Синхронизировано</i>"_s, u"Папка"_s,
         K::OpenSyncFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudCardRoutes::State state;
        state.syncEnabled = c.enabled;
        state.syncPaused = c.paused;
        // Set in every case, so the two "off" rows also show that a disabled folder ignores the
        // status. The tags must come through as plain characters.
        state.syncStatus = u"<i>Синхронизировано</i>"_s;
        const CloudCardRoutes::Card card = CloudCardRoutes::cloudCard(state);
        EXPECT_EQ(card.folderSymbol, c.symbol);
        EXPECT_EQ(card.folderText, c.text);
        EXPECT_EQ(card.folderButton, c.button);
        EXPECT_EQ(card.folderAction, ShellAction(c.action));
    }
}

TEST(ServiceCards, ShownCardsCloseUp) {
    DesktopSettings hidden;
    hidden.showAi = false;
    hidden.showKino = false;
    // Leaves the flags as they are by default: a flag that was not sent counts as shown, and only
    // an explicit false hides its card.
    DesktopSettings unset;
    struct Case {
        const char* name;
        std::optional<DesktopSettings> settings;
        bool router;
        QList<int> codes;
    };
    // Hiding takes codes 2 and 3 out without leaving a gap. Code 9 needs a router and then stands
    // between 8 and 5.
    const Case cases[] = {
        {"no settings", std::nullopt, false, {2, 3, 4, 1, 6, 7, 8, 5, 10}},
        {"flags unset, a router", unset, true, {2, 3, 4, 1, 6, 7, 8, 9, 5, 10}},
        {"both hidden", hidden, false, {4, 1, 6, 7, 8, 5, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codes(ServiceCards::cards(c.settings, c.router)), c.codes);
    }
    const QList<ServiceCards::Card> all = ServiceCards::cards(std::nullopt, true);
    EXPECT_EQ(all.first().title, u"Velmora AI"_s);
    // With a router the codes run 2, 3, 4, 1, 6, 7, 8, 9, so index 7 is the router's card.
    EXPECT_EQ(all[7].title, u"Keenetic"_s);
    EXPECT_EQ(all.last().detail, u"Политика, оферта, удаление"_s);
}

TEST(ServiceCards, ActionsInOrder) {
    using K = ShellAction::Kind;
    const auto tab = [](qint64 number) { return ShellAction::selectTab(number); };
    const auto text = [](K kind, const QString& value) { return ShellAction::withText(kind, value); };
    // For codes 5 and 6 the section comes before the tab, so it is already set when the account
    // page opens. Code 11 belongs to no card in the lists above and becomes a switch to the tab of
    // the same number.
    const QList<std::pair<int, QList<ShellAction>>> cases{
        {1, {tab(1)}},
        {2, {tab(2)}},
        {3, {tab(3)}},
        {4, {ShellAction(K::OpenDevices)}},
        {5, {text(K::AccountSection, u"support"_s), tab(1)}},
        {6, {text(K::AccountSection, u"protect"_s), tab(1)}},
        {7, {text(K::OpenOption, u"connect"_s)}},
        {8, {text(K::OpenOption, u"traffic"_s)}},
        {9, {text(K::OpenOption, u"keenetic"_s)}},
        {10, {ShellAction(K::LegalDocuments)}},
        {11, {tab(11)}},
    };
    for (const auto& [code, actions] : cases)
        EXPECT_EQ(ServiceCards::actions(code), actions) << code;
    // Each card must carry the same actions that a lookup by its code gives, so the two cannot
    // drift apart.
    for (const ServiceCards::Card& card : ServiceCards::cards(std::nullopt, true))
        EXPECT_EQ(card.actions, ServiceCards::actions(card.code)) << card.code;
}

TEST(ServiceCards, ColumnsByWidth) {
    // The limits fit columns of at least 150 pixels with gaps of 10: two need 310, three need 470.
    // A width of 852 holds five (790) but not six (950), and 1000 holds six. Below one column's
    // width the answer is still 1, never 0.
    const QList<std::pair<int, int>> cases{{0, 1},   {149, 1}, {150, 1}, {309, 1}, {310, 2},
                                           {469, 2}, {470, 3}, {852, 5}, {1000, 6}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(ServiceCards::columns(width), columns) << width;
}

TEST(ServicePageRoutes, HeadingAndDestinationByTab) {
    const ServicePageRoutes::Page films{u"kino"_s, u"VelmoraКино"_s, u"Фильмы и сериалы"_s};
    const ServicePageRoutes::Page account{u"account"_s, u"Личный кабинет"_s, u"Подписки и платежи"_s};
    // Only tab 3 has a page of its own. Tab 7 and the numbers without a page, here 6 and 42, lead
    // to the account page.
    for (const auto& [tab, page] : QList<std::pair<qint64, ServicePageRoutes::Page>>{
             {3, films}, {7, account}, {6, account}, {42, account}})
        EXPECT_EQ(ServicePageRoutes::servicePage(tab), page) << tab;
}

TEST(UpdateRowRoutes, VersionAndProblemReport) {
    struct Case {
        const char* name;
        bool signedIn, checking;
        UpdateRowRoutes::Row row;
    };
    // The session changes only the flag after the version text. A running check replaces the
    // report's label and turns the last flag off.
    const Case cases[] = {
        {"signed out", false, false, {u"Версия 1.2.2"_s, false, u"🆘 Не работает"_s, true}},
        {"signed in", true, false, {u"Версия 1.2.2"_s, true, u"🆘 Не работает"_s, true}},
        {"checking", true, true, {u"Версия 1.2.2"_s, true, u"Проверяем…"_s, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateRowRoutes::updateRow(c.signedIn, c.checking, u"1.2.2"_s), c.row) << c.name;
}
