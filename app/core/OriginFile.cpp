/*
 * Turns a JSON file into ServiceOrigins, driven by one table that gives each member its key, its
 * kind of value and its setter. load() stops at the first problem: the file, the JSON, the members
 * in table order, unknown keys, and last the origins as a whole. The result is handed out only
 * after all of these pass, so a half-filled set never leaves.
 */
#include "OriginFile.h"

#include "SecureTransport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Each member of the file and where it goes.
enum class Kind { Origin, Address, Host };
// `set` checks nothing itself; load() calls it only after refusal() has found no objection.
struct Member {
    QString key;
    Kind kind;
    std::function<void(ServiceOrigins&, const QString&)> set;
};

// Built once, on the first call. A row added here becomes a required member of the file, since
// load() fails on a missing one.
const QList<Member>& members() {
    static const QList<Member> list{
        {u"portal"_s, Kind::Origin, [](ServiceOrigins& o, const QString& v) { o.portal = QUrl(v); }},
        {u"chat"_s, Kind::Origin, [](ServiceOrigins& o, const QString& v) { o.chat = QUrl(v); }},
        {u"oldPortalHost"_s, Kind::Host, [](ServiceOrigins& o, const QString& v) { o.oldPortalHost = v; }},
        {u"vpnServerHost"_s, Kind::Host, [](ServiceOrigins& o, const QString& v) { o.vpnServerHost = v; }},
        {u"connectivityCheck"_s, Kind::Address,
         [](ServiceOrigins& o, const QString& v) { o.connectivityCheck = QUrl(v); }},
        {u"searchCheck"_s, Kind::Address,
         [](ServiceOrigins& o, const QString& v) { o.searchCheck = QUrl(v); }},
        {u"botApiCheck"_s, Kind::Address,
         [](ServiceOrigins& o, const QString& v) { o.botApiCheck = QUrl(v); }},
    };
    return list;
}

// Why `value` cannot stand for this member; empty when it can.
QString refusal(const Member& member, const QString& value) {
    if (member.kind == Kind::Host)
        return isLoopbackHost(value) ? QString() : u"\"%1\" is not a loopback host"_s.arg(member.key);
    // Strict parsing refuses a malformed address instead of correcting it. Origin and Address are
    // treated alike here; what an origin may not carry is left to isValid() at the end of load().
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        !isLoopbackHost(url.host()))
        return u"\"%1\" is not an http(s) address on loopback"_s.arg(member.key);
    return {};
}

OriginFile::Outcome failed(const QString& path, const QString& reason) {
    // Both texts go into one arg() call, so a "%1" or "%2" inside the path is not taken for a
    // placeholder.
    return {std::nullopt, u"%1: %2"_s.arg(path, reason)};
}

} // namespace

namespace OriginFile {

Outcome load(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return failed(path, u"cannot be read (%1)"_s.arg(file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failed(path, u"is not JSON (%1)"_s.arg(parseError.errorString()));
    if (!document.isObject())
        return failed(path, u"is not a JSON object"_s);
    const QJsonObject object = document.object();

    QSet<QString> known;
    ServiceOrigins origins;
    for (const Member& member : members()) {
        known.insert(member.key);
        const QJsonValue value = object.value(member.key);
        // A missing key gives an undefined value, which is no string either, so one test covers
        // both cases.
        if (!value.isString())
            return failed(path, u"\"%1\" is missing or not a string"_s.arg(member.key));
        if (const QString why = refusal(member, value.toString()); !why.isEmpty())
            return failed(path, why);
        member.set(origins, value.toString());
    }
    // All members are present by now, so this finds extra keys; a misspelt member has already
    // failed as missing.
    for (const QString& key : object.keys())
        if (!known.contains(key))
            return failed(path, u"\"%1\" is not an address the application contacts"_s.arg(key));
    if (!origins.isValid())
        return failed(path, u"an origin carries a path, query or user information"_s);
    return {origins, {}};
}

} // namespace OriginFile
