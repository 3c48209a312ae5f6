// The install: what it checks before anything changes, its script, and a refused approval.
#include "HelperInstallScript.h"
#include "RunnerFixture.h"
#include "ShellQuote.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives an empty text, so a missing golden file shows up as a failed
// comparison: the scripts compared with it end in at least a newline.
QString golden(const char* name) {
    QFile file(QStringLiteral(GOLDEN_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const HelperInstallSources goldenSources{
    u"/usr/lib/velmorahub/VelmoraVPNHelper"_s, u"/usr/lib/velmorahub/sing-box"_s,
    u"/usr/lib/velmorahub/geosite-ru.srs"_s, u"/usr/lib/velmorahub/geoip-ru.srs"_s,
    u"/tmp/velmoravpn-install-0E0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D/helper.service"_s};

} // namespace

class HelperInstall : public RunnerFixture {};

TEST_F(HelperInstall, ResourcesAreCheckedInOrderBeforeAnythingChanges) {
    const QString damaged = u"Повреждён файл правил маршрутизации: "_s;
    struct Case {
        const char* name;
        std::optional<QByteArray> content; // none: missing
        QString error;
    };
    // Both size limits are inclusive: 100 and 10,000,000 bytes pass, 99 and 10,000,001 are
    // refused. The "srs" case keeps a valid length of 100, so only the magic's letter case can
    // cause its refusal.
    for (const Case& c : {
             Case{"geosite-ru.srs", ruleSet(100), {}},
             Case{"geosite-ru.srs", ruleSet(10'000'000), {}},
             Case{"geosite-ru.srs", ruleSet(99), damaged + u"geosite-ru.srs"_s},
             Case{"geoip-ru.srs", ruleSet(10'000'001), damaged + u"geoip-ru.srs"_s},
             Case{"geoip-ru.srs", "srs" + ruleSet(100).mid(3), damaged + u"geoip-ru.srs"_s},
             Case{"geosite-ru.srs", std::nullopt, u"Отсутствует список маршрутизации: geosite-ru.srs"_s},
             Case{"VelmoraVPNHelper", std::nullopt,
                  u"В приложении отсутствует системный помощник VelmoraVPNHelper."_s},
         }) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.content ? c.content->size() : -1));
        const QString path = resources + u'/' + QLatin1String(c.name);
        // The resource folder is shared by the whole loop, so the original bytes are kept here and
        // written back after each case; otherwise one damaged file would decide the result of the
        // next case.
        QFile kept(path);
        kept.open(QIODevice::ReadOnly);
        const QByteArray original = kept.readAll();
        kept.close();
        if (c.content)
            writeFile(path, *c.content);
        else
            QFile::remove(path);
        sent.clear();
        // errorOf gives an empty text when no VPNError is thrown, so a case with an empty error
        // expects the install to go through.
        EXPECT_EQ(errorOf([&] { runner().installOnce(); }), c.error);
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty()); // no helper was contacted
        }
        // The mode has to be given for the helper, because writeFile defaults to 0644 and would
        // leave it without its execute bit.
        writeFile(path, original, QByteArrayView(c.name) == "VelmoraVPNHelper" ? 0755 : 0644);
    }
    // A missing geosite list is reported even when the geoip list is missing too.
    QFile::remove(resources + u"/geosite-ru.srs"_s);
    QFile::remove(resources + u"/geoip-ru.srs"_s);
    EXPECT_EQ(errorOf([&] { runner().installOnce(); }),
              u"Отсутствует список маршрутизации: geosite-ru.srs"_s);
    // Only the two accepted sizes at the top of the list got as far as the approver; every refusal
    // left the count alone.
    EXPECT_EQ(installs(), 2);
}

TEST_F(HelperInstall, EngineLocation) {
    EXPECT_TRUE(runner().checkEngine());
    EXPECT_EQ(runner().engineURL(), resources + u"/sing-box"_s);
    ::chmod(QFile::encodeName(resources + u"/sing-box"_s).constData(), 0644);
    // The file is still there but no longer executable. The same runner answered true a moment
    // ago, so the check has to look at the file again on each call.
    EXPECT_FALSE(runner().checkEngine());
    try {
        runner().installOnce();
        ADD_FAILURE();
    } catch (const VPNError& error) {
        EXPECT_EQ(error.kind(), VPNError::Kind::NoEngine);
    }
}

TEST_F(HelperInstall, RootApplicationIsRefusedBeforeAnyHelperIsContacted) {
    // Only the user id differs from the fixture's usual system. A separate runner is needed
    // because runner() builds its own from an unchanged system().
    VPNRunnerSystem rootUser = system();
    rootUser.realUser = 0;
    VPNRunner asRoot(entries, selective, rootUser);
    EXPECT_EQ(errorOf([&] { asRoot.installOnce(); }),
              u"Запустите приложение от обычного пользователя, не root."_s);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(installs(), 0);
}

TEST_F(HelperInstall, OlderHelperIsStoppedFirst) {
    struct Case {
        QString ping, stopReply, error;
        QStringList actions;
        int installs;
    };
    // An empty ping makes the scripted helper throw, so there is nothing to stop and the install
    // goes ahead. The install counts are running totals: 1, then 2 after version 17 is stopped,
    // and still 2 after both refused stops.
    for (const Case& c :
         {Case{u""_s, u"OK"_s, {}, {u"ping"_s}, 1}, Case{u"17"_s, u"OK"_s, {}, {u"ping"_s, u"stop"_s}, 2},
          Case{u"28"_s, u"NO"_s, u"Не удалось остановить прежний VPN"_s, {u"ping"_s, u"stop"_s}, 2},
          Case{u"28"_s, u"ERROR занят"_s, u"занят"_s, {u"ping"_s, u"stop"_s}, 2}}) {
        SCOPED_TRACE(c.ping.toStdString() + " " + c.stopReply.toStdString());
        sent.clear();
        helperAnswers({c.ping});
        replies[u"stop"_s] = c.stopReply;
        EXPECT_EQ(errorOf([&] { runner().installOnce(); }), c.error);
        EXPECT_EQ(actions(), c.actions);
        EXPECT_EQ(installs(), c.installs);
    }
}

TEST_F(HelperInstall, RefusedApprovalReportsItsErrorAndLeavesNoTemporaryFolder) {
    // The prefix is 59 characters long, so the 200 that are reported hold it and 141 of the 300
    // x's. approve() puts this text between single quotes in a shell script, so it must not
    // contain one itself.
    const QByteArray reason =
        "Error executing command as another user: Request dismissed " + QByteArray(300, 'x');
    approve(126, reason);
    helperAnswers({u""_s});
    EXPECT_EQ(errorOf([&] { runner().installOnce(); }),
              u"Не удалось установить VPN-службу. Разрешите установку один раз в системе. "_s +
                  QString::fromLatin1(reason.left(200)));
    EXPECT_TRUE(QDir(temporary).isEmpty());
    // The approver ran the shell with the script as one argument.
    QFile record(dir.path() + u"/installs"_s);
    record.open(QIODevice::ReadOnly);
    // The approver echoes only its first two arguments, so the script text is not in the record.
    // The single line also shows that a refused approval is not asked for again.
    EXPECT_EQ(record.readAll(), "/bin/sh -c\n");
}

TEST_F(HelperInstall, ScriptAsInstalled) {
    // join() puts no newline after the last line, so one is added to match the end of the golden
    // file.
    EXPECT_EQ(helperInstallScript(HelperDaemon(u""_s, HelperDaemon::Backend::systemd), goldenSources, 1000)
                      .join(u'\n') +
                  u'\n',
              golden("helper-install-systemd.sh"));
    EXPECT_EQ(helperInstallScript(HelperDaemon(u""_s, HelperDaemon::Backend::detached), goldenSources, 1000)
                      .join(u'\n') +
                  u'\n',
              golden("helper-install-detached.sh"));
    EXPECT_EQ(
        HelperDaemon::unitText(u"/opt/VelmoraVPN/VelmoraVPNHelper"_s, 1000, u"/opt/VelmoraVPN/helper.log"_s),
        golden("ru.velmoravpn.desktop.helper.service").toUtf8());
}

TEST_F(HelperInstall, BackendFollowsTheRunningServiceManager) {
    EXPECT_EQ(HelperDaemon::underRoot(root).backend(), HelperDaemon::Backend::detached);
    // This directory alone switches the choice from detached to systemd; underRoot is called again
    // because the first result was made without it.
    QDir().mkpath(root + u"/run/systemd/system"_s);
    EXPECT_EQ(HelperDaemon::underRoot(root).backend(), HelperDaemon::Backend::systemd);
}

TEST(ShellQuote, PathsReachTheShellUnchanged) {
    for (const QString& text :
         {u"/Applications/VelmoraHub.app/Contents/Resources/sing-box"_s, u"/home/o'neil/it's/App"_s,
          u"/tmp/\"quoted\" dir/x"_s, u"/a\\b\\\\c\\"_s, u"'\"\\$HOME `id` $(id) ; * ?\n"_s, u"''"_s, u""_s,
          u"Приложение с пробелом"_s}) {
        QProcess sh;
        // printf with %s prints its argument without reading backslashes or adding a newline, so
        // the output must equal the text exactly, including the newline that ends one of the
        // samples.
        sh.start(u"/bin/sh"_s, {u"-c"_s, u"printf '%s' "_s + shellQuoted(text)});
        ASSERT_TRUE(sh.waitForFinished(5000));
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), text);
    }
}
