// The VPN button end to end as root: the real helper installed on the first connect, the stand-in
// engine, the post-connect check answered by what the engine was given.
#include "RootConnectionFixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString off = u"VPN отключён"_s;

} // namespace

// Follows one connection through the failover: A fails the check, B passes it, and C is never
// tried. The second toggle then has to stop the engine itself, not just change the status line.
TEST_F(RootConnectionTest, TheCheckMovesToAServerThatAnswersAndTheToggleStopsTheEngine) {
    signInWithServers({server(u"A"_s, u"a.example.com"_s), server(u"B"_s, u"b.example.com"_s),
                       server(u"C"_s, u"c.example.com"_s)});
    model.chooseServer(serverNamed(u"A"_s).id);
    // The check passes only while the engine was given B's host, so the start on A has to fail it.
    reachableThrough(u"b.example.com"_s);

    model.toggleVPN();
    const QString through = u"✅ Подключено через «B»: сервер «A» недоступен из вашей сети."_s;
    ASSERT_TRUE(runUntil([&] { return messages.contains(through); })) << messages.join(u'\n').toStdString();
    const QString trying = u"«A» не отвечает из вашей сети — пробую «B»…"_s;
    EXPECT_LT(messages.indexOf(trying), messages.indexOf(through));
    EXPECT_FALSE(messages.join(u'\n').contains(u"«C»"_s)) << "the first server that answers ends the run";
    EXPECT_TRUE(model.vpnActive());
    EXPECT_TRUE(helperRoot.engineRuns());
    EXPECT_TRUE(helperRoot.engineDocument().contains("b.example.com"));
    // The selection moves along with the failover, so the list shows the server really in use.
    EXPECT_EQ(model.selectedNodeID(), serverNamed(u"B"_s).id);

    model.toggleVPN();
    ASSERT_TRUE(runUntil([&] { return !model.isBusy(); }));
    EXPECT_EQ(model.vpnMessage(), off);
    EXPECT_FALSE(model.vpnActive());
    EXPECT_FALSE(helperRoot.engineRuns());
}

TEST_F(RootConnectionTest, ARefusedServerShowsTheHelpersErrorAndRepairRestoresTheService) {
    signInWithServers({server(u"A"_s, u"a.example.com"_s), server(u"Refused"_s, u"refused.example.com"_s)});
    // The engine turns down a configuration naming this host, so the failure comes from the start
    // itself and not from the check after it.
    helperRoot.orderEngine(u"refuse-if"_s, "refused.example.com");
    model.chooseServer(serverNamed(u"Refused"_s).id);

    // No settle time after a refusal: it shows while virtual time stands still.
    model.toggleVPN();
    // Not being busy could also hold before the connect has begun, so the wait asks for more than
    // two status lines as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy() && messages.size() > 2; }, 60000));
    EXPECT_EQ(model.vpnMessage(), u"Не удалось запустить VPN. Проверьте конфигурацию и журнал службы."_s)
        << "the helper's own text";
    EXPECT_FALSE(model.vpnActive());
    EXPECT_FALSE(helperRoot.engineRuns());

    // Taken before the repair, to tell a replaced helper process from one that merely kept
    // running.
    const pid_t before = helperRoot.helperPid();
    model.repairVPNService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 60000));
    EXPECT_EQ(model.vpnMessage(), u"Служба восстановлена. Теперь нажмите «Подключить VPN»."_s);
    EXPECT_FALSE(model.vpnActive());
    EXPECT_NE(helperRoot.helperPid(), before) << "a new helper answers";
}
