/*
 * Turns a command map into a single JSON line and back, checking it in both directions. encode()
 * tests the action and, for a start, the values it needs before anything is sent. decode() is the
 * stricter side: it also refuses non-string values, unknown members and an oversized "selective"
 * text. The action and value rules are shared, so a change to them affects both ends.
 */
#include "VPNServiceWire.h"

#include "VPNError.h"
#include "VPNText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace VPNServiceWire {
namespace {

const QSet<QString> actions{u"start"_s, u"stop"_s, u"ping"_s, u"status"_s, u"logs"_s};
// A new member of the start request has to be listed here, or decode() refuses the whole request.
const QSet<QString> startKeys{u"action"_s, u"uri"_s, u"routing"_s, u"dnstt"_s, u"selective"_s};

bool isRouting(const QString& value) {
    return value == u"smart" || value == u"full";
}

bool isDnsttFlag(const QString& value) {
    return value == u"0" || value == u"1";
}

[[noreturn]] void badCommand() {
    throw VPNError::command(vpnText(u"Некорректная команда VPN-службы"_s));
}

[[noreturn]] void badRequest() {
    throw VPNError::command(vpnText(u"Недопустимый запрос службы"_s));
}

} // namespace

QByteArray encode(const Command& command) {
    const QString action = command.value(u"action"_s);
    if (!command.contains(u"action"_s) || !actions.contains(action))
        badCommand();
    if (action == u"start") {
        if (!command.value(u"uri"_s).startsWith(u"vless://") || !isRouting(command.value(u"routing"_s)) ||
            !isDnsttFlag(command.value(u"dnstt"_s, u"0"_s)))
            badCommand();
    }
    QJsonObject object;
    for (auto it = command.cbegin(); it != command.cend(); ++it)
        object.insert(it.key(), it.value());
    // Compact JSON has no line breaks and escapes those inside strings, so the newline appended
    // below is the one that ends the request.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Leaves room for the newline: 32,766 bytes of JSON pass and make a line of 32,767, while
    // 32,767 bytes throw.
    if (line.size() >= maxBytes - 1)
        throw VPNError::command(vpnText(u"Слишком длинная конфигурация VPN"_s));
    line.append('\n');
    return line;
}

Command decode(const QByteArray& line) {
    if (line.size() > maxBytes)
        badRequest();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError)
        throw VPNError::command(error.errorString());
    if (!document.isObject())
        badRequest();
    Command command;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Refused before the conversion, since toString() would turn a number or a nested object
        // into an empty string.
        if (!it.value().isString())
            badRequest();
        command.insert(it.key(), it.value().toString());
    }
    const QString action = command.value(u"action"_s);
    if (!command.contains(u"action"_s) || !actions.contains(action))
        badRequest();
    if (action != u"start") {
        // Actions other than start stand alone: {"action":"stop"} passes, and one more member
        // makes it a bad request.
        if (command.size() != 1)
            badRequest();
        return command;
    }
    if (!command.value(u"uri"_s).startsWith(u"vless://"))
        badRequest();
    for (auto it = command.cbegin(); it != command.cend(); ++it) {
        if (!startKeys.contains(it.key()))
            badRequest();
    }
    if (!command.contains(u"routing"_s))
        badRequest();
    if (command.contains(u"selective"_s) &&
        command.value(u"selective"_s).toUtf8().size() >= selectiveMaxBytes)
        badRequest();
    if (!isRouting(command.value(u"routing"_s)) || !isDnsttFlag(command.value(u"dnstt"_s, u"0"_s)))
        badRequest();
    return command;
}

} // namespace VPNServiceWire
