/*
 * Chooses between two entry hosts by timing TCP connections to both on the same port. ports()
 * fetches the list of ports, or falls back on a cached copy. measure() keeps timings and exit
 * figures that ping() and label() read later, so it must run before they can show a number;
 * apply() takes fresh timings and rewrites a node's link when the second host is clearly faster.
 * lock_ guards the kept results and is not held during network work. block() rules the second host
 * out for a while.
 */
#include "EntryPick.h"

#include "Clock.h"
#include "HttpTransport.h"
#include "ServiceOrigin.h"
#include "VPNError.h"
#include "VPNParser.h"
#include "VPNText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>
#include <cerrno>
#include <cmath>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qsizetype maxListSize = 16383;
constexpr qint64 cacheAgeLimit = 604800;
constexpr int secondEntryMargin = 15;
constexpr qint64 blockSeconds = 1800;
// Limits the members looked at, valid or not, so bad ones use up the allowance too.
constexpr int maxExitMembers = 128;

QString timingText(std::optional<int> ms) {
    return ms ? QString::number(*ms) : QStringLiteral("-");
}

// A decimal port, "+" allowed in front, within 1..65535.
std::optional<int> portOf(const QString& name) {
    const QStringView digits = name.startsWith(u'+') ? QStringView(name).mid(1) : QStringView(name);
    // isDigit() also accepts digits of other scripts, hence the ASCII bound. The check refuses a
    // second sign as well, so "+-5" does not reach toInt().
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    // A number too large for int clears `ok`, so it is refused instead of wrapping into the range.
    bool ok = false;
    const int port = digits.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

} // namespace

EntryPick::Settings EntryPick::Settings::forPortal(const QUrl& origin, const QString& mainHost) {
    Settings settings;
    const QUrl first = ServiceOrigin::at(origin, QStringLiteral("/routing/entries.json"));
    // Differs from the first address in its port only. The order matters, as ports() stops at the
    // first acceptable list.
    QUrl second = first;
    second.setPort(2053);
    settings.entriesURLs = {first, second};
    settings.mainHost = mainHost;
    return settings;
}

EntryPick::EntryPick(HttpTransport& transport, EntriesCache& cache, const Clock& clock, Settings settings)
    : transport_(transport)
    , cache_(cache)
    , clock_(clock)
    , settings_(std::move(settings)) {
    if (!settings_.handshake) {
        // Captures the wait by value, not this object, so the function does not depend on where
        // the picker lives.
        settings_.handshake = [wait = settings_.handshakeWait](const QString& host, int port) {
            return handshake(host, port, wait);
        };
    }
}

// The second host must win by more than the margin: against a main time of 60, 44 is preferred (59
// < 60) and 45 is not. A second host without a time is never preferred, even when the main one has
// none either.
bool EntryPick::preferSecond(std::optional<int> main, std::optional<int> second) {
    if (!second)
        return false;
    if (!main)
        return true;
    return *second + secondEntryMargin < *main;
}

// No value means a malformed list; an empty set means a well-formed list that yielded no ports.
// ports() moves on to another source only for the first.
std::optional<std::set<int>> EntryPick::parsePorts(const QByteArray& data, const EntryPort& entryPort) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QJsonValue entries = document.object().value(QLatin1StringView("entries"));
    if (!document.isObject() || !entries.isArray())
        return std::nullopt;
    const QJsonArray list = entries.toArray();
    if (!std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isObject(); }))
        return std::nullopt;
    std::set<int> ports;
    if (!entryPort)
        return ports;
    // An entry without a usable port is skipped and does not fail the list. The set merges
    // duplicates and sorts, so its first element is the lowest port.
    for (const QJsonValue& entry : list)
        if (const std::optional<int> port = entryPort(entry.toObject()); port && *port >= 1 && *port <= 65535)
            ports.insert(*port);
    return ports;
}

QMap<int, int> EntryPick::parseExits(const QByteArray& data, const QString& key) {
    const QJsonValue member = QJsonDocument::fromJson(data).object().value(key);
    QMap<int, int> exits;
    if (!member.isObject())
        return exits;
    const QJsonObject object = member.toObject();
    int read = 0;
    // "443" and "+443" name the same port; the one read later replaces the other.
    for (auto it = object.begin(); it != object.end() && read < maxExitMembers; ++it, ++read) {
        const std::optional<int> port = portOf(it.key());
        const double value = it.value().toDouble(-1);
        // Only whole numbers from 0 to 4999 count, so 12.5 and 5000 are skipped without affecting
        // the other members.
        if (port && it.value().isDouble() && value == std::floor(value) && value >= 0 && value <= 4999)
            exits.insert(*port, int(value));
    }
    return exits;
}

// Times the TCP connect alone: the name is resolved before the clock starts, and no data is sent.
std::optional<int> EntryPick::handshake(const QString& host, int port, std::chrono::milliseconds wait) {
    if (host.isEmpty())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0 ||
        !found)
        return std::nullopt;
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
    // Nothing is ever written, so SIGPIPE cannot arise.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // Holds the address of `fd`, not heap memory, and its deleter closes the descriptor on every
    // return below. `fd` is declared first, so it outlives this.
    const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* f) { ::close(*f); });
    const auto start = std::chrono::steady_clock::now();
    // A non-blocking connect normally reports EINPROGRESS. If it succeeds at once, the poll below
    // finds the socket writable straight away.
    if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS)
        return std::nullopt;
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, int(wait.count())) != 1)
        return std::nullopt;
    // A socket becomes writable after a failed connect too; only SO_ERROR tells a refusal from a
    // connection.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return std::nullopt;
    // Cut to whole milliseconds, so a very near host can give 0. Callers must test the optional,
    // not the number.
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                   .count());
}

// Takes the quicker of two attempts in a row, so one delayed or failed attempt does not decide the
// result.
std::optional<int> EntryPick::best(const QString& host, int port) const {
    const std::optional<int> first = settings_.handshake(host, port);
    const std::optional<int> second = settings_.handshake(host, port);
    if (first && second)
        return std::min(*first, *second);
    return first ? first : second;
}

std::optional<QByteArray> EntryPick::fetch(const QUrl& url) const {
    HttpRequest request;
    request.url = url;
    request.headers = {{"User-Agent", "VelmoraVPN-macOS"}};
    request.idleTimeout = settings_.requestTimeout;
    request.redirectPolicy = HttpTransport::followSecure();
    const HttpResult result = transport_.sendAndWait(request, settings_.replyWait);
    if (!result.ok() || result.status != 200 || result.body.size() > maxListSize)
        return std::nullopt;
    return result.body;
}

std::optional<std::set<int>> EntryPick::ports() {
    for (const QUrl& url : settings_.entriesURLs) {
        const std::optional<QByteArray> body = fetch(url);
        if (!body)
            continue;
        if (std::optional<std::set<int>> accepted = parsePorts(*body, settings_.entryPort)) {
            // Stored only after parsing succeeded, so a broken reply cannot replace a good cached
            // list.
            cache_.store(*body, clock_.now());
            return accepted;
        }
    }
    // The cache is consulted only when no address gave an acceptable list. A copy 604799 seconds
    // old is still used, one of 604800 is not.
    const std::optional<QDateTime> at = cache_.entriesAt();
    if (!at || at->secsTo(clock_.now()) >= cacheAgeLimit)
        return std::nullopt;
    const std::optional<QByteArray> stored = cache_.entriesJSON();
    return stored ? parsePorts(*stored, settings_.entryPort) : std::nullopt;
}

void EntryPick::measure() {
    const std::set<int> entries = ports().value_or(std::set<int>{});
    // Read after ports(), which may just have stored a newer body; the exit figures come from that
    // same body.
    const std::optional<QByteArray> stored = cache_.entriesJSON();
    const int timingPort = entries.empty() ? settings_.fallbackPort : *entries.begin();
    const std::optional<int> main = best(settings_.mainHost, timingPort);
    // Without known ports the second host is not timed at all, and a missing time makes
    // preferSecond() choose the main one.
    const std::optional<int> second = entries.empty() ? std::nullopt : best(settings_.ourEntry, timingPort);

    // Locked only once the slow timing is done, so ping() does not wait for the network. The five
    // fields change together, so a reader never sees two measurements mixed.
    std::lock_guard guard(lock_);
    mainMs_ = main;
    secondMs_ = second;
    knownPorts_ = entries;
    exits_ = stored ? parseExits(*stored, QStringLiteral("exits")) : QMap<int, int>{};
    exitsNsk_ = stored ? parseExits(*stored, QStringLiteral("exits_nsk")) : QMap<int, int>{};
}

// Takes no lock itself: callers hold lock_ while it reads blockedUntil_. Before the first block()
// the time is invalid, which counts as not blocked.
bool EntryPick::blockedNow() const {
    return blockedUntil_.isValid() && clock_.now() < blockedUntil_;
}

// Every refusal returns the node as it came, so the caller can use the result without checking for
// failure.
VPNNode EntryPick::apply(const VPNNode& node) {
    {
        std::lock_guard guard(lock_);
        // Cleared before any early return, so lastAlt() does not repeat the answer of an earlier
        // call.
        lastAlt_ = false;
        if (blockedNow())
            return node;
    }
    if (node.proto != u"vless" || node.host != settings_.mainHost || node.serverName.isEmpty())
        return node;
    const std::optional<std::set<int>> known = ports();
    if (!known || !known->contains(node.port))
        return node;

    // Timed now and on the node's own port; the figures kept by measure() may belong to another
    // port.
    const std::optional<int> main = best(settings_.mainHost, node.port);
    const std::optional<int> second = best(settings_.ourEntry, node.port);
    qInfo("VelmoraVPN entry: msk=%s nsk=%s", qPrintable(timingText(main)), qPrintable(timingText(second)));
    if (!preferSecond(main, second))
        return node;

    const QString port = QString::number(node.port);
    QString link = node.id;
    // Matches the whole "@host:port", so the same host name elsewhere in the link, such as in a
    // parameter, is left alone.
    link.replace(u'@' + settings_.mainHost + u':' + port, u'@' + settings_.ourEntry + u':' + port);
    if (link == node.id)
        return node;
    QList<VPNNode> parsed;
    try {
        parsed = VPNParser::parse(link.toUtf8());
    } catch (const VPNError&) {
        return node;
    }
    if (parsed.isEmpty())
        return node;
    const VPNNode& rewritten = parsed.first();
    // Only the address may have moved. If the server name, or the xhttp host, came out different
    // after parsing, the original node is kept.
    if (rewritten.host != settings_.ourEntry || rewritten.serverName != node.serverName ||
        (rewritten.transport == u"xhttp" && rewritten.transportHost != node.transportHost))
        return node;
    std::lock_guard guard(lock_);
    lastAlt_ = true;
    return rewritten;
}

// Estimates from stored figures without touching the network. With main 60, second 40 and exits 30
// and 25, the second route gives 40 + 25 = 65; the main route would give 60 + 30 = 90.
std::optional<int> EntryPick::ping(const VPNNode& node) const {
    std::lock_guard guard(lock_);
    if (!node.whitelistBundle.isEmpty() || node.host != settings_.mainHost || !exits_.contains(node.port))
        return std::nullopt;
    const int exit = exits_.value(node.port);
    // Repeats the conditions of apply(), so the number fits the route it would choose on these
    // timings. preferSecond() is true only with a second time present, which the dereference below
    // relies on. A port missing from exitsNsk_ uses the main exit figure.
    if (!blockedNow() && preferSecond(mainMs_, secondMs_) && node.proto == u"vless" &&
        !node.serverName.isEmpty() && knownPorts_.contains(node.port))
        return *secondMs_ + exitsNsk_.value(node.port, exit);
    return mainMs_ ? std::optional<int>(*mainMs_ + exit) : std::nullopt;
}

// Without an estimate the bare name is returned, untranslated.
QString EntryPick::label(const VPNNode& node) const {
    const std::optional<int> ms = ping(node);
    if (!ms)
        return node.name;
    // Translated whole; the table's fragments (" мс") still find their place in it.
    return vpnText(node.name + QStringLiteral("  ·  ") + QString::number(*ms) + QStringLiteral(" мс"));
}

// Calling it again restarts the full 1800 seconds from now. Both apply() and ping() then keep to
// the main host until the time has passed.
void EntryPick::block() {
    std::lock_guard guard(lock_);
    blockedUntil_ = clock_.now().addSecs(blockSeconds);
    lastAlt_ = false;
}

// Tells whether the latest apply() moved its node to the second host; block() resets it as well.
bool EntryPick::lastAlt() const {
    std::lock_guard guard(lock_);
    return lastAlt_;
}

// May be an invalid time, which means block() has not been called, or a time already past.
QDateTime EntryPick::blockedUntil() const {
    std::lock_guard guard(lock_);
    return blockedUntil_;
}
