// The sidebar as a value of the model's state: rows, order, keys, badges and the footer.
#include "SidebarRoutes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using SidebarRoutes::Row;

namespace {

// Feeds hand-filled states to SidebarRoutes::sidebar and compares the returned value with literal
// expectations, so neither a model nor a widget takes part. The helpers cut a sidebar down to what
// a test compares: tabRows leaves the dividers out, while titles keeps them as dashes, so that its
// positions match those of bar.rows. The tests build a State, call sidebar once per case and read
// the result. Settings decide which tabs appear, the current tab decides whether the cloud
// sections unfold, and the account, VPN and sync fields decide badges, second line, VPN block and
// footer.
struct Shown {
    QString title;
    int shortcut;
    QList<ShellAction> actions;
    friend bool operator==(const Shown&, const Shown&) = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it when two lists of Shown
// differ. Actions appear as a count only, so two rows that differ just in which actions they hold
// print alike.
void PrintTo(const Shown& shown, std::ostream* out) {
    *out << shown.title.toStdString() << " Ctrl+" << shown.shortcut << " (" << shown.actions.size()
         << " actions)";
}

// Drops dividers and nothing else. Cloud section rows would come through, so a caller that wants
// the tabs alone needs a state whose tab is not the cloud one.
QList<Shown> tabRows(const SidebarRoutes::Sidebar& bar) {
    QList<Shown> shown;
    for (const Row& row : bar.rows)
        if (row.kind != Row::Divider)
            shown << Shown{row.title, row.shortcut, row.actions};
    return shown;
}

// One entry per row, dividers included, so an index found in this list can be used on bar.rows as
// well.
QStringList titles(const SidebarRoutes::Sidebar& bar) {
    QStringList list;
    for (const Row& row : bar.rows)
        list << (row.kind == Row::Divider ? u"—"_s : row.title);
    return list;
}

ShellAction tab(qint64 number) {
    return ShellAction::selectTab(number);
}

// An empty optional leaves a flag unset, which the cases below treat differently from false: only
// an explicit false removes a row.
DesktopSettings flags(std::optional<bool> ai, std::optional<bool> kino) {
    DesktopSettings settings;
    settings.showAi = ai;
    settings.showKino = kino;
    return settings;
}

} // namespace

TEST(SidebarRoutes, TabRowsOrderKeysAndActions) {
    using K = ShellAction::Kind;
    // The number is the shortcut key and not the tab: key 2 selects tab 9, key 4 selects tab 2.
    // The home row also refreshes the VPN status and the cloud, and the devices row opens devices
    // instead of selecting a tab.
    const QList<Shown> all{
        {u"Главная"_s, 1, {tab(0), ShellAction(K::UpdateVPNStatus), ShellAction(K::RefreshCloud)}},
        {u"Облако"_s, 2, {tab(9)}},
        {u"Чат"_s, 3, {tab(8)}},
        {u"Velmora AI"_s, 4, {tab(2)}},
        {u"VelmoraКино"_s, 5, {tab(3)}},
        {u"Устройства"_s, 6, {ShellAction(K::OpenDevices)}},
        {u"Промокод"_s, 7, {tab(5)}},
        {u"Кабинет и покупки"_s, 8, {tab(1)}},
    };
    struct Case {
        const char* name;
        // Empty means no settings at all, as opposed to settings in which both flags are missing.
        // Both must show the full list.
        std::optional<DesktopSettings> settings;
        // Keys of the rows that must be gone. The others keep their numbers: with key 4 hidden the
        // rest are 1, 2, 3, 5, 6, 7 and 8, with no renumbering to close the gap.
        QList<int> hiddenKeys;
    };
    const Case cases[] = {
        {"no remote settings", std::nullopt, {}},  {"flags missing", flags(std::nullopt, std::nullopt), {}},
        {"both shown", flags(true, true), {}},     {"AI hidden", flags(false, std::nullopt), {4}},
        {"films hidden", flags(true, false), {5}}, {"both hidden", flags(false, false), {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SidebarRoutes::State state;
        state.settings = c.settings;
        QList<Shown> expected;
        for (const Shown& row : all)
            if (!c.hiddenKeys.contains(row.shortcut))
                expected << row;
        const SidebarRoutes::Sidebar bar = SidebarRoutes::sidebar(state);
        EXPECT_EQ(tabRows(bar), expected);
        // The divider stands before the devices row.
        const QStringList order = titles(bar);
        // With all rows shown the divider is at 5 and the devices row at 6. Were the divider
        // missing, indexOf would give -1 and the sum 0, which is the home row's place, so the
        // check would still fail.
        EXPECT_EQ(order.indexOf(u"—"_s) + 1, order.indexOf(u"Устройства"_s));
    }
}

TEST(SidebarRoutes, CloudSectionsOnlyOnTheCloudTab) {
    SidebarRoutes::State state;
    // Set for each tab in the loop, so a remembered section alone must not unfold the section
    // rows.
    state.cloudSection = u"albums"_s;
    for (const qint64 shownTab : {0, 1, 2, 3, 4, 5, 7, 8, 9}) {
        SCOPED_TRACE(shownTab);
        state.tab = shownTab;
        const SidebarRoutes::Sidebar bar = SidebarRoutes::sidebar(state);
        const QStringList order = titles(bar);
        const qsizetype cloud = order.indexOf(u"Облако"_s);
        if (shownTab != 9) {
            EXPECT_EQ(order[cloud + 1], u"Чат"_s);
            continue;
        }
        // Five titles from just after the cloud row: the four sections and then the chat, which
        // also shows that no further row slips in between.
        EXPECT_EQ(order.mid(cloud + 1, 5),
                  (QStringList{u"Фото"_s, u"Альбомы"_s, u"Файлы"_s, u"Хранилище и ссылки"_s, u"Чат"_s}));
        // The section rows carry no key; the one of the current section is highlighted, with the tab.
        for (const Row& row : bar.rows) {
            if (row.kind != Row::CloudSection)
                continue;
            EXPECT_EQ(row.shortcut, 0);
            EXPECT_EQ(row.selected, row.title == u"Альбомы"_s) << row.title.toStdString();
        }
        // The photos row is at cloud + 1, so albums is at cloud + 2. Its actions come in order:
        // the cloud tab is selected first and the section opened after it.
        const Row& albums = bar.rows[cloud + 2];
        EXPECT_EQ(
            albums.actions,
            (QList<ShellAction>{tab(9), ShellAction::withText(ShellAction::OpenCloudSection, u"albums"_s)}));
        EXPECT_TRUE(bar.rows[cloud].selected);
    }
}

TEST(SidebarRoutes, BadgeSecondLineVPNBlockAndFooter) {
    struct Case {
        const char* name;
        bool signedIn, vpnActive, isMax, isBusy, isLoading, syncEnabled;
        // expected
        bool maxBadge;
        QString homeBadge, cloudSub;
        // Three outcomes in one field: empty for no block, false for a block whose button is
        // disabled, true for one that can be pressed.
        std::optional<bool> vpnEnabled; // none: no block
        QString name_;
        bool logoutShown, logoutEnabled, refreshEnabled;
    };
    // Values are positional, in the order of the fields above. An active VPN and a connection in
    // progress both disable logging out, but only the latter disables the VPN button. Loading
    // holds back the refresh alone.
    const Case cases[] = {
        {"signed out, MAX left over",
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         {},
         {},
         std::nullopt,
         u"Гость"_s,
         false,
         true,
         true},
        {"signed in, idle",
         true,
         false,
         true,
         false,
         false,
         true,
         true,
         {},
         u"Синхронизировано"_s,
         true,
         u"Анна"_s,
         true,
         true,
         true},
        {"VPN on",
         true,
         true,
         false,
         false,
         false,
         false,
         false,
         u"VPN"_s,
         {},
         true,
         u"Анна"_s,
         true,
         false,
         true},
        {"connecting",
         true,
         false,
         false,
         true,
         false,
         false,
         false,
         {},
         {},
         false,
         u"Анна"_s,
         true,
         false,
         true},
        {"loading the overview",
         true,
         false,
         false,
         false,
         true,
         false,
         false,
         {},
         {},
         true,
         u"Анна"_s,
         true,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SidebarRoutes::State state;
        state.signedIn = c.signedIn;
        state.vpnActive = c.vpnActive;
        state.isMax = c.isMax;
        state.isBusy = c.isBusy;
        state.isLoading = c.isLoading;
        // The name is filled in even for the signed-out case, so the guest name there has to come
        // from signedIn and not from an empty account name.
        state.accountName = u"Анна"_s;
        state.syncEnabled = c.syncEnabled;
        // Present in each case too, so an empty second line can only be due to syncEnabled being
        // false.
        state.syncStatus = u"Синхронизировано"_s;
        const SidebarRoutes::Sidebar bar = SidebarRoutes::sidebar(state);
        EXPECT_EQ(bar.maxBadge, c.maxBadge);
        EXPECT_EQ(bar.rows[0].badge, c.homeBadge);
        EXPECT_EQ(bar.rows[1].sub, c.cloudSub);
        // Fatal on a mismatch, because the block below dereferences c.vpnEnabled whenever bar.vpn
        // is set.
        ASSERT_EQ(bar.vpn.has_value(), c.vpnEnabled.has_value());
        if (bar.vpn) {
            EXPECT_EQ(bar.vpn->enabled, *c.vpnEnabled);
            EXPECT_EQ(bar.vpn->title, c.vpnActive ? u"VPN включён"_s : u"VPN выключен"_s);
            EXPECT_EQ(bar.vpn->button, c.vpnActive ? u"Выкл."_s : u"Вкл."_s);
            EXPECT_EQ(bar.vpn->tooltip, u"Включить или выключить VPN (Ctrl+Shift+K)"_s);
        }
        EXPECT_EQ(bar.footer.name, c.name_);
        EXPECT_EQ(bar.footer.logoutShown, c.logoutShown);
        // With the button hidden its enabled state means nothing, so the value in the signed-out
        // case is not compared.
        if (c.logoutShown) {
            EXPECT_EQ(bar.footer.logoutEnabled, c.logoutEnabled);
        }
        EXPECT_EQ(bar.footer.refreshEnabled, c.refreshEnabled);
        using K = ShellAction::Kind;
        // The list is the same in each case, also while refreshing is disabled: refreshEnabled
        // holds the button back, not an empty list.
        EXPECT_EQ(bar.footer.refresh,
                  (QList<ShellAction>{ShellAction(K::RefreshAccount), ShellAction(K::ReloadSettings),
                                      ShellAction(K::RefreshCloud)}));
    }
}

TEST(SidebarRoutes, TheCloudRowsSecondLineIsTheStatusAsIs) {
    SidebarRoutes::State state;
    state.syncEnabled = true;
    // Markup, a text with counts and a null string: the row has to hand on each one without
    // escaping, shortening or replacing it.
    for (const QString& status : {u"<b>Пауза</b>"_s, u"Синхронизация: 3 из 7"_s, QString()}) {
        state.syncStatus = status;
        EXPECT_EQ(SidebarRoutes::sidebar(state).rows[1].sub, status);
    }
}
