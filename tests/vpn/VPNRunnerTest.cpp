// Connect, disconnect, status, logs and repair against a scripted helper; the install's approver only
// records, so these tests need no root.
#include "RunnerFixture.h"
#include "VPNParser.h"

using namespace Qt::StringLiterals;

namespace {

// The start request is expected to carry this exact text as its uri, so a node must keep the link
// it was parsed from unchanged.
const QString vlessLink = u"vless://123e4567-e89b-12d3-a456-426614174000@example.com:443?security=tls#S"_s;

// The result is dereferenced directly, so a link passed here has to parse. Even the kcp link below
// does, and is refused only later, by connect.
VPNNode server(const QString& link = vlessLink) {
    return *VPNParser::parseLink(link);
}

// Expected when the unit file exists but the first ping gets no answer: connect then leaves the
// installed service alone and points the user to repair.
const QString notAnswering =
    u"VPN-служба уже установлена, но не отвечает. Нажмите «Восстановить VPN-службу» для её "
    u"исправления."_s;
// Expected when connect has installed the helper itself and the wait for its first answer runs
// out.
const QString notStarted =
    u"Системная служба установлена, но не запущена. Проверьте журнал VelmoraHub и разрешения системы."_s;

} // namespace

class VPNRunnerControl : public RunnerFixture {};

TEST_F(VPNRunnerControl, CurrentHelperIsUsedWithoutInstalling) {
    runner().connect(server(), VPNRoutingMode::full);
    EXPECT_EQ(actions(), (QStringList{u"ping"_s, u"start"_s}));
    // Comparing the whole map, not single keys, also shows that neither selective nor dnstt is
    // sent in the default setup.
    EXPECT_EQ(sent[1], (VPNServiceWire::Command{
                           {u"action"_s, u"start"_s}, {u"uri"_s, vlessLink}, {u"routing"_s, u"full"_s}}));
    EXPECT_EQ(installs(), 0);
}

TEST_F(VPNRunnerControl, OlderHelperIsReplacedWithoutLookingForTheUnit) {
    writeFile(unitPath(), "[Unit]\n"); // would stop a connect that looked at it
    // One version per ping: the first "27" makes connect install, the second makes the install
    // stop the helper that is still running, and "28" ends the wait.
    helperAnswers({u"27"_s, u"27"_s, u"28"_s});
    runner().connect(server(), VPNRoutingMode::smart);
    EXPECT_EQ(installs(), 1);
    // The install stops the old helper, then the wait finds the new one at its first ping.
    EXPECT_EQ(actions(), (QStringList{u"ping"_s, u"ping"_s, u"stop"_s, u"ping"_s, u"start"_s}));
    EXPECT_EQ(sent.last().value(u"routing"_s), u"smart"_s);
    EXPECT_TRUE(pauses.isEmpty());
}

TEST_F(VPNRunnerControl, UnitPresentButNoAnswerFailsAtOnce) {
    writeFile(unitPath(), "[Unit]\n");
    // A single unanswered ping must settle it. With the unit present there is neither a wait nor
    // an install, so a retry would show up as a second ping below.
    helperAnswers({u""_s});
    EXPECT_EQ(errorOf([&] { runner().connect(server(), VPNRoutingMode::smart); }), notAnswering);
    EXPECT_EQ(actions(), QStringList{u"ping"_s});
    EXPECT_EQ(installs(), 0);
}

TEST_F(VPNRunnerControl, WaitForTheNewHelper) {
    struct Case {
        int answersAt; // the ping of the wait that first answers "28"; 0: never
        qsizetype pauses;
        QString error;
    };
    // With answersAt 5 the script is two empty answers, four more, then "28": 2 + 5 pings and a
    // pause after each of the four failures. With 0 nothing answers, and the wait gives up after
    // 20 pings and 20 pauses.
    for (const Case& c : {Case{5, 4, {}}, Case{1, 0, {}}, Case{0, 20, notStarted}}) {
        SCOPED_TRACE(c.answersAt);
        // The records add up over the life of the fixture, so each case has to start from empty
        // ones.
        sent.clear();
        pauses.clear();
        // No socket and no unit: the first ping and the install's ping fail.
        std::deque<QString> versions{u""_s, u""_s};
        for (int i = 1; i < (c.answersAt ? c.answersAt : 21); ++i)
            versions.push_back(u""_s);
        versions.push_back(c.answersAt ? u"28"_s : u""_s);
        helperAnswers(versions);
        EXPECT_EQ(errorOf([&] { runner().connect(server(), VPNRoutingMode::smart); }), c.error);
        EXPECT_EQ(pauses.size(), c.pauses);
        // As many pauses of 200 as pauses in total means that no other length was used; a wait
        // that fails has then paused 20 × 200 = 4000 in all.
        EXPECT_EQ(pauses.count(200), c.pauses);
        EXPECT_EQ(actions().count(u"ping"_s), 2 + (c.answersAt ? c.answersAt : 20));
        EXPECT_EQ(actions().contains(u"start"_s), c.error.isEmpty());
        EXPECT_FALSE(actions().contains(u"stop"_s)); // nothing answered the install's ping
    }
    // Not reset between the cases: one install for each, the one whose helper never answers
    // included.
    EXPECT_EQ(installs(), 3);
}

TEST_F(VPNRunnerControl, StartRequestCarriesSelectiveListOnlyWithoutTheDNSTunnel) {
    selective.setOn(true);
    // Without presets the value holds only the user's own entries, which shows that the space
    // after the comma is dropped on the way.
    selective.setPresets({});
    selective.setOwn(u"example.org, kinopoisk.ru"_s);
    runner().connect(server(), VPNRoutingMode::smart);
    EXPECT_EQ(sent.last().value(u"selective"_s), u"example.org,kinopoisk.ru"_s);
    EXPECT_FALSE(sent.last().contains(u"dnstt"_s));

    selective.setOwn(u""_s); // on, but nothing chosen: no key at all
    runner().connect(server(), VPNRoutingMode::smart);
    EXPECT_FALSE(sent.last().contains(u"selective"_s));
}

TEST_F(VPNRunnerControl, StartRefusalsReachTheUser) {
    struct Case {
        QString link;
        QString startReply;
        QString error;
    };
    const QString trojan = u"trojan://secret@example.com:443?security=tls#T"_s;
    // An "ERROR " prefix is cut off and the rest shown; a reply that is neither that nor OK, such
    // as BUSY, is shown whole.
    for (const Case& c :
         {Case{vlessLink, u"ERROR Не удалось запустить VPN."_s, u"Не удалось запустить VPN."_s},
          Case{vlessLink, u"BUSY"_s, u"BUSY"_s},
          // Passes the local check, but the request encoding refuses all but VLESS.
          Case{trojan, u"OK"_s, u"Некорректная команда VPN-службы"_s}}) {
        SCOPED_TRACE(c.startReply.toStdString());
        sent.clear();
        replies[u"start"_s] = c.startReply;
        EXPECT_EQ(errorOf([&] { runner().connect(server(c.link), VPNRoutingMode::smart); }), c.error);
        EXPECT_EQ(actions().first(), u"ping"_s); // the version check came first
    }
}

TEST_F(VPNRunnerControl, UnusableServerIsRefusedBeforeTheHelperIsAsked) {
    const QString error = errorOf([&] {
        runner().connect(server(u"vless://123e4567-e89b-12d3-a456-426614174000@example.com:443?type=kcp#K"_s),
                         VPNRoutingMode::smart);
    });
    // Only the presence of a message is checked, so its wording can change without touching this
    // test.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(VPNRunnerControl, Disconnect) {
    struct Case {
        QString ping, stopReply, error;
        QStringList actions;
    };
    // No answer to the ping counts as already disconnected, so no stop is sent and no error
    // raised. An older helper, "27", is still asked to stop: disconnect does not insist on the
    // current version.
    for (const Case& c :
         {Case{u""_s, u"OK"_s, {}, {u"ping"_s}}, Case{u"27"_s, u"OK"_s, {}, {u"ping"_s, u"stop"_s}},
          Case{u"28"_s, u"NO"_s, u"NO"_s, {u"ping"_s, u"stop"_s}},
          Case{u"28"_s, u"ERROR Сбой"_s, u"Сбой"_s, {u"ping"_s, u"stop"_s}}}) {
        SCOPED_TRACE(c.stopReply.toStdString());
        sent.clear();
        helperAnswers({c.ping});
        replies[u"stop"_s] = c.stopReply;
        EXPECT_EQ(errorOf([&] { runner().disconnect(); }), c.error);
        EXPECT_EQ(actions(), c.actions);
    }
}

TEST_F(VPNRunnerControl, StatusAndLogs) {
    // Only the exact reply "running" counts as running; an error or an empty reply reads as
    // stopped and does not throw.
    for (const auto& [reply, running] : {std::pair{u"running"_s, true}, std::pair{u"stopped"_s, false},
                                         std::pair{u"ERROR x"_s, false}, std::pair{u""_s, false}}) {
        replies[u"status"_s] = reply;
        EXPECT_EQ(runner().isRunning(), running) << reply.toStdString();
    }

    struct Case {
        QString version, reply;
        std::optional<QString> logs;
        QStringList actions;
    };
    // Logs are requested only from a helper of the current version. After the "LOGS " prefix an
    // empty payload is still a result, an empty string, while a reply without the prefix gives
    // nullopt.
    for (const Case& c : {Case{u"28"_s, u"LOGS eJwrSS0u"_s, u"eJwrSS0u"_s, {u"ping"_s, u"logs"_s}},
                          Case{u"28"_s, u"LOGS "_s, u""_s, {u"ping"_s, u"logs"_s}},
                          Case{u"28"_s, u"LOG eJw"_s, std::nullopt, {u"ping"_s, u"logs"_s}},
                          Case{u"28"_s, u"ERROR x"_s, std::nullopt, {u"ping"_s, u"logs"_s}},
                          Case{u"27"_s, u"LOGS x"_s, std::nullopt, {u"ping"_s}},
                          Case{u""_s, u"LOGS x"_s, std::nullopt, {u"ping"_s}}}) {
        SCOPED_TRACE(c.reply.toStdString());
        sent.clear();
        maxima.clear();
        helperAnswers({c.version});
        replies[u"logs"_s] = c.reply;
        EXPECT_EQ(runner().logs(), c.logs);
        EXPECT_EQ(actions(), c.actions);
        // Two actions mean that the logs request went out, so the last recorded maximum belongs to
        // it and not to the ping.
        if (c.actions.size() == 2) {
            EXPECT_EQ(maxima.last(), VPNServiceWire::logReplyMaxBytes);
        }
    }
}

TEST_F(VPNRunnerControl, RepairAlwaysReinstalls) {
    // This one answer serves both pings, the install's and the wait's. Unlike connect, repair
    // makes no version check of its own, and it sends no start afterwards.
    helperAnswers({u"28"_s});
    runner().repair();
    EXPECT_EQ(installs(), 1);
    EXPECT_EQ(actions(), (QStringList{u"ping"_s, u"stop"_s, u"ping"_s}));

    helperAnswers({u""_s});
    EXPECT_EQ(errorOf([&] { runner().repair(); }),
              u"Служба переустановлена, но не отвечает. Посмотрите журнал VelmoraVPNHelper."_s);
    EXPECT_EQ(installs(), 2);
    // The first repair found its helper at once and added no pause, so all 20 come from the
    // second.
    EXPECT_EQ(pauses.size(), 20);
}
