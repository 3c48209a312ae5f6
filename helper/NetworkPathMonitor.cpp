/*
 * Sums up the active network interfaces in a short text and reports it again after link or address
 * changes. start() binds the netlink socket, reports once and launches the thread; run() then
 * sleeps until the kernel sends a message or the destructor signals the eventfd. Messages serve
 * only as a wake-up, so the same text can be reported several times in a row and the handler must
 * cope with that.
 */
#include "NetworkPathMonitor.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Fixes the order of the kinds in the text. They arrive from a QSet, whose order is arbitrary, and
// without this the same network could yield different texts and look like a change.
const QStringList kindOrder{u"wifi"_s, u"ethernet"_s, u"cellular"_s, u"other"_s};

QString kindOf(const QString& name) {
    const QString sys = u"/sys/class/net/"_s + name;
    // Tested before the type file, because Wi-Fi interfaces usually report type 1 there as well
    // and would pass for ethernet.
    if (QFileInfo::exists(sys + u"/wireless"_s) || QFileInfo::exists(sys + u"/phy80211"_s))
        return u"wifi"_s;
    if (name.startsWith(u"wwan"))
        return u"cellular"_s;
    QFile type(sys + u"/type"_s);
    if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "1")
        return u"ethernet"_s;
    return u"other"_s;
}

// An address that carries traffic beyond the machine (link-local IPv6 does not).
bool routable(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return true;
    if (address->sa_family != AF_INET6)
        return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return !IN6_IS_ADDR_LINKLOCAL(&v6);
}

} // namespace

QString NetworkPathMonitor::pathText(bool satisfied, const QStringList& kinds) {
    QStringList used;
    for (const QString& kind : kindOrder) {
        // A kind outside kindOrder is dropped; with no kinds the text ends at the slash, as in
        // "unsatisfied/".
        if (kinds.contains(kind))
            used << kind;
    }
    return (satisfied ? u"satisfied/"_s : u"unsatisfied/"_s) + used.join(u'+');
}

QString NetworkPathMonitor::currentPath() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return pathText(false, {});
    // getifaddrs() lists an interface once per address, so one with IPv4 and IPv6 comes up twice;
    // the set keeps its kind once.
    QSet<QString> kinds;
    for (ifaddrs* item = list; item; item = item->ifa_next) {
        const unsigned flags = item->ifa_flags;
        // An entry may have no address at all, so that test comes first. IFF_UP alone means only
        // that the interface is enabled; an unplugged cable clears IFF_RUNNING.
        if (!item->ifa_addr || (flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING) ||
            !routable(item->ifa_addr))
            continue;
        kinds.insert(kindOf(QString::fromLocal8Bit(item->ifa_name)));
    }
    freeifaddrs(list);
    return pathText(!kinds.isEmpty(), QStringList(kinds.cbegin(), kinds.cend()));
}

NetworkPathMonitor::NetworkPathMonitor(std::function<void(const QString&)> onPath)
    : onPath_(std::move(onPath)) {}

NetworkPathMonitor::~NetworkPathMonitor() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // run() never reads the eventfd, so it stays readable and the signal is not lost if the
        // thread is inside the handler just now. The descriptors are closed only after the join,
        // since the thread polls them.
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (netlink_ >= 0)
        ::close(netlink_);
    if (wake_ >= 0)
        ::close(wake_);
}

bool NetworkPathMonitor::start() {
    // Non-blocking mode is what ends the draining loop in run(): on a blocking socket, recv()
    // would wait there for the next message.
    netlink_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Whichever descriptor did open stays in its member, and the destructor closes it.
    if (netlink_ < 0 || wake_ < 0)
        return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(netlink_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return false;
    // The first text on this thread, so the caller's start-up is over once start() returns; the socket is
    // bound already, so no change in between goes unseen.
    onPath_(currentPath());
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), "vvpn.path");
    return true;
}

void NetworkPathMonitor::run() {
    for (;;) {
        pollfd items[2] = {{netlink_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(items, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the messages, so shutdown does not wait for another look at the
        // interfaces.
        if (items[1].revents)
            return;
        // Only that something changed matters: drain the messages, then look at the system afresh.
        char buffer[8192];
        // A message cut off by the buffer does no harm, as its content is unused. A receive error
        // such as a queue overflow also ends the loop, and the fresh look below makes up for lost
        // messages.
        while (::recv(netlink_, buffer, sizeof buffer, 0) > 0) {
        }
        onPath_(currentPath());
    }
}
