#include "HelperInstallScript.h"

#include "ShellQuote.h"
#include "SystemPaths.h"

using namespace Qt::StringLiterals;

namespace HelperInstallLayout {

QString helper(const HelperDaemon& daemon) {
    return daemon.folder() + u"/VelmoraVPNHelper"_s;
}

QString log(const HelperDaemon& daemon) {
    return daemon.folder() + u"/helper.log"_s;
}

} // namespace HelperInstallLayout

QStringList helperInstallScript(const HelperDaemon& daemon, const HelperInstallSources& sources, uid_t uid) {
    const QString label = QString::fromLatin1(SystemPaths::helperLabel);
    const QString older = QString::fromLatin1(SystemPaths::olderHelperLabel);
    const QString folder = daemon.folder();
    const QString rules = folder + u"/rules"_s;
    const QString helper = HelperInstallLayout::helper(daemon);
    const QString log = HelperInstallLayout::log(daemon);
    const auto q = shellQuoted;
    const auto install = [&](const char* mode, const QString& from, const QString& to) {
        return u"/usr/bin/install -o root -g root -m "_s + QLatin1String(mode) + u' ' + q(from) + u' ' +
               q(to);
    };
    const auto rootOnlyFolder = [&](const QString& path) {
        return QStringList{u"/bin/mkdir -p "_s + q(path), u"/bin/chown root:root "_s + q(path),
                           u"/bin/chmod 700 "_s + q(path)};
    };

    QStringList lines{u"set -eu"_s, daemon.stopLine(label, helper), daemon.stopLine(older, helper)};
    lines << rootOnlyFolder(folder);
    lines << install("755", sources.helper, helper)
          << install("755", sources.engine, folder + u"/sing-box"_s);
    lines << rootOnlyFolder(rules);
    lines << install("644", sources.geosite, rules + u"/geosite-ru.srs"_s)
          << install("644", sources.geoip, rules + u"/geoip-ru.srs"_s);
    // -D: the unit folder exists on a real system, not in a fresh test root.
    lines << u"/usr/bin/install -D -o root -g root -m 644 "_s + q(sources.unitFile) + u' ' +
                 q(daemon.unitPath(label));
    lines << u"/usr/bin/touch "_s + q(log) << u"/bin/chown root:root "_s + q(log)
          << u"/bin/chmod 600 "_s + q(log);
    lines << u"/bin/rm -f "_s + q(daemon.unitPath(older));
    lines << daemon.startLines(label, helper, uid, log);
    return lines;
}
