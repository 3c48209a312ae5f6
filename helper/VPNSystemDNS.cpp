/*
 * Directs systemd-resolved to the tunnel's resolver for as long as the object lives. The
 * constructor checks that resolved runs, waits for the tunnel interface, then sets the server and
 * the domains on that link; the destructor reverts the link if both steps succeeded. A constructor
 * that throws gets no destructor call, so it undoes a half-made entry itself.
 */
#include "VPNSystemDNS.h"

#include "ChildProcess.h"
#include "VPNError.h"

#include <QFileInfo>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

using namespace Qt::StringLiterals;

namespace {

// resolvectl talks to resolved over D-Bus; it answers at once unless the system bus hangs.
constexpr std::chrono::seconds resolvectlLimit{10};

} // namespace

QString VPNSystemDNS::interfaceWithAddress(const QString& address) {
    in_addr wanted{};
    // Addresses are compared in binary form; text that is not a dotted IPv4 address gives an empty
    // name.
    if (inet_pton(AF_INET, address.toLatin1().constData(), &wanted) != 1)
        return {};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    QString name;
    for (ifaddrs* item = list; item; item = item->ifa_next) {
        if (item->ifa_addr && item->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr == wanted.s_addr) {
            name = QString::fromLocal8Bit(item->ifa_name);
            break;
        }
    }
    freeifaddrs(list);
    return name;
}

VPNSystemDNS::VPNSystemDNS(const System& system, const QString& service, const QStringList& matchDomains)
    : resolvectlPath_(system.resolvectl) {
    if (!QFileInfo::exists(system.resolvedRuntime + u"/io.systemd.Resolve"_s)) {
        system.log(u"dns entry "_s + service +
                   u" skipped: systemd-resolved is not running; the engine's own DNS serves the tunnel"_s);
        // registered_ stays false here, so the destructor leaves the system alone.
        return;
    }
    link_ = system.tunnelInterface();
    // The look above counts as the first, so at most 30 more follow, each after a 100 ms pause: 3
    // seconds of pauses in all.
    for (int look = 1; link_.isEmpty() && look < interfaceLooks; ++look) {
        system.pause(interfaceLookPause);
        link_ = system.tunnelInterface();
    }
    if (link_.isEmpty())
        throw VPNError::command(u"Не удалось открыть настройки DNS системы"_s);
    QStringList domains;
    // The tilde makes a routing domain: lookups below it go to this link, but it is not appended
    // to short names. "example.com" becomes "~example.com", and "~." covers every name.
    for (const QString& domain : matchDomains)
        domains << (domain.isEmpty() ? u"~."_s : u'~' + domain);
    // If setting the server fails, the domains are not tried; the revert below clears whatever
    // either step left on the link.
    if (!resolvectl({u"dns"_s, link_, QString::fromLatin1(serverAddress)}) ||
        !resolvectl(QStringList{u"domain"_s, link_} + domains)) {
        resolvectl({u"revert"_s, link_});
        throw VPNError::command(u"Не удалось включить DNS туннеля в системе"_s);
    }
    registered_ = true;
}

VPNSystemDNS::~VPNSystemDNS() {
    if (registered_)
        resolvectl({u"revert"_s, link_});
}

bool VPNSystemDNS::resolvectl(const QStringList& arguments) const {
    try {
        const std::optional<ExitStatus> status =
            ChildProcess::run(resolvectlPath_, arguments, resolvectlLimit);
        // A run that yields no exit status counts as a failure, like a non-successful one.
        return status && status->success();
    } catch (const VPNError&) {
        // The destructor comes through here too, and an exception leaving it would end the
        // program, so the error becomes a plain false.
        return false;
    }
}
