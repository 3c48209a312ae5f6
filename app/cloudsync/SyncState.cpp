#include "SyncState.h"

#include "SyncPaths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace SyncStateFile {
namespace {

// JSON numbers are doubles: an integer field must hold a whole number within 64 bits.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::trunc(number) || std::abs(number) >= 9.2e18)
        return std::nullopt;
    return qint64(number);
}

// A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8.
void appendString(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    const auto plain = [](char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; };
    if (std::all_of(utf8.begin(), utf8.end(), plain)) { // most paths: taken whole
        out += utf8;
        out += '"';
        return;
    }
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[u >> 4];
            out += "0123456789abcdef"[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// A SHA-256 as 64 lower-case hexadecimal digits; empty otherwise.
QByteArray readHash(const QJsonValue& value) {
    const QByteArray hex = value.toString().toLatin1();
    const bool whole = hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                       });
    return whole ? hex : QByteArray();
}

// A number in the shortest form that reads back as the same value.
template <typename Number>
void appendNumber(QByteArray& out, Number value) {
    char buffer[32];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr - buffer);
}

} // namespace

std::optional<SyncState> decode(const QByteArray& content, qint64 writtenAt) {
    const QJsonDocument document = QJsonDocument::fromJson(content);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    SyncState state;
    state.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonObject fields = it.value().toObject();
        const QJsonValue dir = fields.value(QLatin1StringView("dir"));
        const std::optional<qint64> size = wholeNumber(fields.value(QLatin1StringView("size")));
        const std::optional<qint64> rmtime = wholeNumber(fields.value(QLatin1StringView("rmtime")));
        const QJsonValue lmtime = fields.value(QLatin1StringView("lmtime"));
        if (!dir.isBool() || !size || !rmtime || !lmtime.isDouble())
            return std::nullopt;
        SyncEntry entry{dir.toBool(),
                        *size,
                        *rmtime,
                        lmtime.toDouble(),
                        fields.value(QLatin1StringView("inode")).toString().toULongLong(),
                        readHash(fields.value(QLatin1StringView("hash"))),
                        fields.value(QLatin1StringView("rmtimeExact")).toDouble(),
                        fields.value(QLatin1StringView("ctime")).toString().toLongLong()};
        if (!entry.dir && entry.ctime == 0) {
            const QJsonValue knownAt = fields.value(QLatin1StringView("knownAt"));
            entry.knownAt = knownAt.isUndefined() ? writtenAt : knownAt.toString().toLongLong();
        }
        state.insert(SyncPaths::key(it.key()), std::move(entry));
    }
    return state;
}

QByteArray encode(const SyncState& state) {
    // Written by hand: a QJsonObject keeps its keys sorted and inserts one at a time, which grows with
    // the square of a state of many thousand entries; and without an allocation per number, since a pass
    // may bring every entry up to date at once.
    QByteArray out;
    out.reserve(state.size() * 256 + 2); // a file's entry with its hash and times, and its path
    out += '{';
    bool first = true;
    for (auto it = state.begin(); it != state.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, it.key());
        out += R"(:{"dir":)";
        out += it->dir ? "true" : "false";
        out += R"(,"size":)";
        appendNumber(out, it->size);
        out += R"(,"rmtime":)";
        appendNumber(out, it->rmtime);
        out += R"(,"lmtime":)";
        appendNumber(out, it->lmtime);
        if (it->inode != 0) {
            out += R"(,"inode":")";
            appendNumber(out, it->inode);
            out += '"';
        }
        if (it->ctime != 0) {
            out += R"(,"ctime":")";
            appendNumber(out, it->ctime);
            out += '"';
        } else if (it->knownAt != 0) {
            out += R"(,"knownAt":")";
            appendNumber(out, it->knownAt);
            out += '"';
        }
        if (!it->hash.isEmpty()) {
            out += R"(,"hash":")";
            out += it->hash;
            out += '"';
        }
        if (it->rmtimeExact != 0) {
            out += R"(,"rmtimeExact":)";
            appendNumber(out, it->rmtimeExact);
        }
        out += '}';
    }
    out += '}';
    return out;
}

} // namespace SyncStateFile
