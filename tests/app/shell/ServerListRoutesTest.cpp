// What the VPN card's server list shows.
#include "ServerListRoutes.h"

#include "TextCases.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ServerListRoutes;

namespace {

// Builds small node lists by hand and checks the list value made from them: sections, order within
// a section, cleaned names, latency texts and the measure button. The input is an aggregate of the
// nodes, the selected id and three flags: order by ping, measuring under way and VPN active.
// Latencies come from a callback that answers by node id, so a test decides which servers count as
// measured. The last test needs the English interface and checks that Russian names are still
// recognised there.
VPNNode node(const QString& id, const QString& name) {
    VPNNode n;
    n.id = id;
    n.name = name;
    return n;
}

struct Pings {
    QHash<QString, int> byID;
    // The returned function captures this, so it must not be called after the Pings object is
    // gone. In Pings{}.ping() the temporary lives until the end of the full expression, which
    // covers the serverList call.
    Ping ping() const {
        return [this](const VPNNode& n) -> std::optional<int> {
            // An unmeasured server must give no value rather than 0, because 0 is a valid latency
            // with the green tone.
            if (!byID.contains(n.id))
                return std::nullopt;
            return byID.value(n.id);
        };
    }
};

QStringList idsOf(const Section& section) {
    QStringList ids;
    for (const Row& row : section.rows)
        ids.append(row.id);
    return ids;
}

} // namespace

TEST(ServerListRoutes, Groups) {
    struct Case {
        QString name;
        int group;
    };
    // Matching ignores case, and a name that fits two groups goes to the special one before the
    // one for users abroad: the upper-case dedicated name with "как дома" is 1, not 3, and the
    // "vovuz ed ozura" one is 2, not 3. A name that fits none falls into 0.
    const Case cases[] = {
        {u"Москва"_s, 0},        {u"Выделенное-1"_s, 1},        {u"Vovuz ed ozura 2"_s, 2},
        {u"Как дома (EU)"_s, 3}, {u"ВЫДЕЛЕННЫЙ как дома"_s, 1}, {u"vovuz ed ozura · как дома"_s, 2},
        {u"Dedicated"_s, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(group(c.name), c.group) << c.name.toStdString();

    // The nodes stand in the reverse of their groups, 3, 1, 0, so the order of the sections must
    // come from the group numbers and not from the input.
    const QList<VPNNode> nodes{node(u"d"_s, u"Как дома (EU)"_s), node(u"b"_s, u"Выделенное-1"_s),
                               node(u"a"_s, u"Москва"_s)};
    const QString selected = u"b"_s;
    const Pings pings;
    const ServerList list = serverList({nodes, selected, false, false, false}, pings.ping());
    ASSERT_EQ(list.sections.size(), 3); // the empty group has no title
    EXPECT_EQ(list.sections[0].title, u"ОСНОВНОЕ"_s);
    EXPECT_EQ(list.sections[1].title, u"ВЫДЕЛЕННОЕ"_s);
    EXPECT_EQ(list.sections[2].title, u"ЕСЛИ ВЫ ЗА ГРАНИЦЕЙ"_s);
    EXPECT_TRUE(list.sections[1].rows[0].selected);
    EXPECT_FALSE(list.sections[0].rows[0].selected);
    // The action identifies the server by its id, not by its row, so it does not depend on the
    // order shown.
    EXPECT_EQ(list.sections[0].rows[0].action, (ShellAction{ShellAction::ChooseServer, {}, 0, u"a"_s}));
}

TEST(ServerListRoutes, OrderByPingThenUnknownInSubscriptionOrder) {
    const QList<VPNNode> nodes{node(u"slow"_s, u"A"_s),  node(u"none1"_s, u"B"_s), node(u"fast"_s, u"C"_s),
                               node(u"none2"_s, u"D"_s), node(u"eq1"_s, u"E"_s),   node(u"eq2"_s, u"F"_s)};
    Pings pings;
    pings.byID = {{u"slow"_s, 120}, {u"fast"_s, 40}, {u"eq1"_s, 80}, {u"eq2"_s, 80}};
    const QString selected;
    const ServerList list = serverList({nodes, selected, true, false, false}, pings.ping());
    // Ascending latencies 40, 80, 80, 120. The tie at 80 keeps eq1 before eq2 as in the input, and
    // the two unmeasured servers follow in their input order.
    EXPECT_EQ(idsOf(list.sections[0]),
              (QStringList{u"fast"_s, u"eq1"_s, u"eq2"_s, u"slow"_s, u"none1"_s, u"none2"_s}));
    EXPECT_EQ(list.orderTitle, u"По пингу ⇅"_s);
}

TEST(ServerListRoutes, OrderByCleanNameIgnoringCase) {
    // Plain code order of the raw names would give Вена, амстердам and then the name with the
    // coloured dot. The expected order appears only if the dot is removed and case ignored before
    // comparing.
    const QList<VPNNode> nodes{node(u"b"_s, u"🟢 Берлин"_s), node(u"a"_s, u"амстердам"_s),
                               node(u"v"_s, u"Вена"_s)};
    const QString selected;
    const ServerList list = serverList({nodes, selected, false, false, false}, Pings{}.ping());
    EXPECT_EQ(idsOf(list.sections[0]), (QStringList{u"a"_s, u"b"_s, u"v"_s}));
    EXPECT_EQ(list.sections[0].rows[1].name, u"Берлин"_s);
    EXPECT_EQ(list.orderTitle, u"По алфавиту ⇅"_s);
    EXPECT_EQ(list.orderAction.kind, ShellAction::FlipPickByPing);
}

TEST(ServerListRoutes, Clean) {
    // Spaces and tabs are trimmed at the ends, but a line break is kept, even a leading one. The
    // dedicated name loses its number, and a protocol name glued to it is split off with a dot and
    // capitalised, while one already separated by a space stays as it is.
    const TextCase cases[] = {
        {u"🟢 Германия"_s, u"Германия"_s},
        {u"\t🔴 Рига  "_s, u"Рига"_s},
        {u"Выделенное-2"_s, u"Выделенное"_s},
        {u"Выделенное"_s, u"Выделенное"_s},
        {u"NL Выделенноеhysteria"_s, u"NL Выделенное · Hysteria"_s},
        {u"Выделенное Hysteria"_s, u"Выделенное Hysteria"_s},
        {u" Рига\nЛатвия "_s, u"Рига\nЛатвия"_s},
        {u"\nРига"_s, u"\nРига"_s},
    };
    expectEachText(clean, cases);
}

TEST(ServerListRoutes, LatencyColoursAndTexts) {
    using VPNCardRoutes::Tone;
    // The upper bounds belong to the better tone: 100 is still green and 250 still amber. A
    // negative value counts as green, and a missing one has a neutral tone.
    EXPECT_EQ(color(-5), Tone::Green);
    EXPECT_EQ(color(0), Tone::Green);
    EXPECT_EQ(color(100), Tone::Green);
    EXPECT_EQ(color(101), Tone::Amber);
    EXPECT_EQ(color(250), Tone::Amber);
    EXPECT_EQ(color(251), Tone::Red);
    EXPECT_EQ(color(std::nullopt), Tone::Secondary);

    VPNNode auto_ = node(u"w"_s, u"Белый список"_s);
    auto_.whitelistBundle = u"bundle"_s;
    const QList<VPNNode> nodes{auto_, node(u"m"_s, u"🔴 Москва"_s), node(u"p"_s, u"Питер"_s)};
    Pings pings;
    // Only p is measured, so it moves from last to first, and w and m follow in input order.
    // Neither has a latency, yet w reads "Авто" because of its whitelist bundle, while m gets a
    // dash and is dimmed.
    pings.byID = {{u"p"_s, 42}};
    const QString selected;
    const ServerList list = serverList({nodes, selected, true, false, false}, pings.ping());
    const QList<Row>& rows = list.sections[0].rows;
    EXPECT_EQ(rows[0].latency, u"42 мс"_s);
    EXPECT_EQ(rows[1].latency, u"Авто"_s);
    EXPECT_EQ(rows[1].latencyTone, VPNCardRoutes::Tone::Secondary);
    EXPECT_EQ(rows[2].latency, u"—"_s);
    EXPECT_TRUE(rows[2].dimmed);
    EXPECT_EQ(rows[2].name, u"Москва"_s);
    EXPECT_FALSE(rows[0].dimmed);
}

TEST(ServerListRoutes, MeasureButton) {
    // No nodes at all: the button's title and state must be filled in even when there are no
    // sections.
    const QList<VPNNode> nodes;
    const QString selected;
    struct Case {
        bool pingBusy, vpnActive, enabled;
        QString title;
        bool help;
    };
    // Measuring and an active VPN both disable the button. Only measuring changes the title, and
    // only the VPN adds a help text.
    const Case cases[] = {
        {false, false, true, u"Проверить пинг"_s, false},
        {true, false, false, u"Проверяю…"_s, false},
        {false, true, false, u"Проверить пинг"_s, true},
    };
    for (const Case& c : cases) {
        const ServerList list = serverList({nodes, selected, false, c.pingBusy, c.vpnActive}, Pings{}.ping());
        EXPECT_TRUE(list.sections.isEmpty());
        EXPECT_EQ(list.measureEnabled, c.enabled);
        EXPECT_EQ(list.measureTitle, c.title);
        EXPECT_EQ(!list.measureHelp.isEmpty(), c.help);
        EXPECT_EQ(list.measureAction.kind, ShellAction::RemeasurePings);
    }
}

// Run with LANGUAGE=en: the dedicated mark is found in the untranslated name too.
TEST(ServerListRoutesEnglish, CleanFindsTheRussianWord) {
    if (!I18n::english())
        GTEST_SKIP() << "needs the English interface";
    // The input is the raw Russian name, while the expected text goes through L, so the check
    // follows the translation in use.
    EXPECT_EQ(clean(u"Выделенное-2"_s), L(u"Выделенное"_s));
    EXPECT_EQ(clean(u"NL Выделенноеhysteria"_s), u"NL "_s + L(u"Выделенное · Hysteria"_s));
    EXPECT_EQ(clean(u"Dedicated-3"_s), L(u"Выделенное"_s));
    // Grouping looks at the Russian name too; otherwise this server would fall into group 0 in the
    // English interface.
    EXPECT_EQ(group(u"Выделенное-2"_s), 1);
}
