// Installing the helper: the checks of what is installed, the stop of an older helper, and the script
// run as root with one approval.
#include "AdminShell.h"
#include "AtomicFile.h"
#include "HelperInstallScript.h"
#include "ProgramSearch.h"
#include "SystemPaths.h"
#include "VPNError.h"
#include "VPNRunner.h"
#include "VPNText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 ruleSetMinBytes = 100;
// Both limits are inclusive: files of 100 and of 10,000,000 bytes pass checkRuleSet().
constexpr qint64 ruleSetMaxBytes = 10'000'000;
// How much of the approval's error output reaches the user.
constexpr qsizetype approvalErrorChars = 200;

// Takes the error number as an argument, so errno is read at the call, before the string work here
// can change it.
[[noreturn]] void systemFailure(int error) {
    throw VPNError::command(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

QString VPNRunner::resource(const QString& name) const {
    return system_.resources + u'/' + name;
}

// The file test matters because a directory normally carries the execute bit too and would pass
// isExecutable() alone.
QString VPNRunner::executableResource(const QString& name) const {
    const QFileInfo file(resource(name));
    return file.isFile() && file.isExecutable() ? file.filePath() : QString();
}

QStringList VPNRunner::programFolders() const {
    return ProgramSearch::folders(system_.resources, system_.systemRoot);
}

QString VPNRunner::engineURL() const {
    const QStringList folders = programFolders();
    // The same folder list feeds the search and the error text, so the places named to the user
    // are the ones searched.
    const QString engine = ProgramSearch::find(folders, u"sing-box"_s);
    if (engine.isEmpty())
        throw VPNError::noEngine(ProgramSearch::places(folders, u"sing-box"_s));
    return engine;
}

// Reduces the search to yes or no. The path found is dropped, so installOnce() searches again for
// itself.
bool VPNRunner::checkEngine() const {
    try {
        engineURL();
        return true;
    } catch (const VPNError&) {
        return false;
    }
}

void VPNRunner::checkRuleSet(const QString& name) const {
    QFile file(resource(name));
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        throw VPNError::command(vpnText(u"Отсутствует список маршрутизации: "_s) + name);
    if (!file.open(QIODevice::ReadOnly))
        throw VPNError::command(file.errorString());
    // One byte past the limit is enough to see it is too large.
    const QByteArray content = file.read(ruleSetMaxBytes + 1);
    // Tested before the size, because a failed read also gives short content and would otherwise
    // be reported as a damaged file.
    if (file.error() != QFileDevice::NoError)
        throw VPNError::command(file.errorString());
    // The read stops at 10,000,001 bytes, so a larger file arrives with exactly that size and
    // fails the upper limit.
    if (content.size() < ruleSetMinBytes || content.size() > ruleSetMaxBytes || !content.startsWith("SRS"))
        throw VPNError::command(vpnText(u"Повреждён файл правил маршрутизации: "_s) + name);
}

// Whatever reply ping() returns counts as a helper to stop; its text is not looked at. A reply
// other than "OK" to the stop ends the installation before anything is written.
void VPNRunner::stopOlderHelper() {
    if (!ping())
        return; // nothing answers: nothing to stop
    if (system_.exchange({{u"action"_s, u"stop"_s}}, VPNServiceWire::maxBytes) != u"OK")
        throw VPNError::command(vpnText(u"Не удалось остановить прежний VPN"_s));
}

// Checks first, changes later: the engine, helper, rule sets, touch and the user are verified
// before stopOlderHelper(), so a missing piece leaves a running VPN alone. After that come the
// private folder with the unit file and the one script run as root. Keep new checks that need no
// root above the stop.
void VPNRunner::installOnce() {
    HelperInstallSources sources;
    sources.engine = engineURL();
    sources.helper = executableResource(u"VelmoraVPNHelper"_s);
    if (sources.helper.isEmpty())
        throw VPNError::command(vpnText(u"В приложении отсутствует системный помощник VelmoraVPNHelper."_s));
    for (const QString& name : {u"geosite-ru.srs"_s, u"geoip-ru.srs"_s})
        checkRuleSet(name);
    sources.geosite = resource(u"geosite-ru.srs"_s);
    sources.geoip = resource(u"geoip-ru.srs"_s);
    if (!QFileInfo(system_.touch).isExecutable())
        throw VPNError::command(
            vpnText(u"Не найден системный /usr/bin/touch. Проверьте установку системы."_s));
    // The helper would serve root, and every user could then drive it.
    if (system_.realUser == 0)
        throw VPNError::command(vpnText(u"Запустите приложение от обычного пользователя, не root."_s));
    stopOlderHelper();

    if (!QFileInfo(system_.temporaryFolder).isDir())
        systemFailure(ENOENT);
    const QString folder = system_.temporaryFolder + u"/velmoravpn-install-"_s +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // mkdir() fails when the name already exists, so the folder is newly made by this call. Mode
    // 0700 keeps other users from reading or replacing the unit file that the root script is
    // given.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        systemFailure(errno);
    // Armed after mkdir() succeeded, so a failed creation deletes nothing. It runs on return and
    // on each throw below, and it must outlive the script, whose sources include the unit file in
    // this folder.
    const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });

    sources.unitFile = folder + u"/helper.service"_s;
    const QByteArray unit = HelperDaemon::unitText(HelperInstallLayout::helper(daemon_), system_.realUser,
                                                   HelperInstallLayout::log(daemon_));
    if (QString error; !AtomicFile::write(sources.unitFile, unit, 0644, &error))
        throw VPNError::command(error);

    const QString script = helperInstallScript(daemon_, sources, system_.realUser).join(u'\n');
    const AdminShell::Outcome outcome = AdminShell::run(script, system_.runsAsRoot, system_.approver);
    // A start error is reported by itself, ahead of the exit code, which speaks for a script that
    // did run.
    if (!outcome.startError.isEmpty())
        throw VPNError::command(outcome.startError);
    // The error output is decoded before it is cut, so the 200 counts QString characters and the
    // cut cannot split a UTF-8 sequence.
    if (outcome.exitCode != 0)
        throw VPNError::command(
            vpnText(u"Не удалось установить VPN-службу. Разрешите установку один раз в системе. "_s +
                    QString::fromUtf8(outcome.standardError).left(approvalErrorChars)));
}
