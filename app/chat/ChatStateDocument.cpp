// The device-state document as the vault stores it. Its history holds tens of thousands of entries: that
// member is written and read directly, since building it up as a JSON object, or reading it through one,
// costs several times the bytes themselves. The rest of the document goes through QJsonDocument.
#include "ChatDeviceState.h"
#include "JsonCursor.h"
#include "StrictBase64.h"

#include <QJsonDocument>
#include <algorithm>
#include <cstring>
#include <map>

namespace {

// A JSON string literal of `text`, as UTF-8.
QByteArray jsonString(const QString& text) {
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// At most six bytes per UTF-16 unit ("\u001f", or three of UTF-8), and the quotes: a bound the size pass
// finds without reading the key's characters.
qsizetype keyBound(const QString& key) {
    return key.size() * 6 + 2;
}

char* writeKey(char* at, const QString& key) {
    char* const start = at;
    *at++ = '"';
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x80 || u == u'"' || u == u'\\') {
            // Rare: escapes or UTF-8.
            const QByteArray literal = jsonString(key);
            return std::copy_n(literal.constData(), literal.size(), start);
        }
        *at++ = char(u);
    }
    *at++ = '"';
    return at;
}

qsizetype base64Size(qsizetype bytes) {
    return (bytes + 2) / 3 * 4;
}

char* writeBase64(char* at, QByteArrayView data) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const qsizetype whole = data.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3) {
        const quint32 group = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        *at++ = alphabet[group >> 18];
        *at++ = alphabet[(group >> 12) & 63];
        *at++ = alphabet[(group >> 6) & 63];
        *at++ = alphabet[group & 63];
    }
    const qsizetype left = data.size() - whole;
    if (left > 0) {
        const quint32 group = quint32(in[whole]) << 16 | (left == 2 ? quint32(in[whole + 1]) << 8 : 0);
        *at++ = alphabet[group >> 18];
        *at++ = alphabet[(group >> 12) & 63];
        *at++ = left == 2 ? alphabet[(group >> 6) & 63] : '=';
        *at++ = '=';
    }
    return at;
}

std::optional<QString> historyKey(JsonCursor& cursor) {
    if (const std::optional<QByteArrayView> plain = cursor.plainString())
        return QString::fromLatin1(*plain);
    return cursor.string();
}

std::optional<QByteArray> historyPayload(JsonCursor& cursor) {
    if (const std::optional<QByteArrayView> raw = cursor.unescapedString())
        return decodeStrictBase64(*raw);
    const std::optional<QString> text = cursor.string();
    return text ? decodeStrictBase64(*text) : std::nullopt;
}

// The history object: every value strict padded base64; a repeated key keeps its last value.
std::optional<QMap<QString, QByteArray>> readHistory(JsonCursor& cursor) {
    if (!cursor.eat('{'))
        return std::nullopt;
    std::map<QString, QByteArray> entries;
    if (!cursor.eat('}')) {
        do {
            std::optional<QString> key = historyKey(cursor);
            if (!key || !cursor.eat(':'))
                return std::nullopt;
            std::optional<QByteArray> payload = historyPayload(cursor);
            if (!payload)
                return std::nullopt;
            // The writer's order: each key lands at the end.
            entries.insert_or_assign(entries.end(), *std::move(key), *std::move(payload));
        } while (cursor.eat(','));
        if (!cursor.eat('}'))
            return std::nullopt;
    }
    return QMap<QString, QByteArray>(std::move(entries));
}

} // namespace

QByteArray ChatDeviceState::document() const {
    return framedDocument(0, 0);
}

QByteArray ChatDeviceState::framedDocument(qsizetype before, qsizetype after) const {
    ChatDeviceState rest = *this;
    rest.history.clear();
    QJsonObject head = rest.toJson();
    head.remove(QLatin1String("history"));
    QByteArray headText = QJsonDocument(head).toJson(QJsonDocument::Compact);
    headText.chop(1); // the closing brace

    // A bound of the size first, so the document is written once, in place, into a buffer that never
    // grows; the pages past its end are never touched.
    static constexpr QByteArrayView opening = ",\"history\":{";
    qsizetype bound = headText.size() + opening.size() + 2;
    for (auto it = history.cbegin(); it != history.cend(); ++it)
        bound += keyBound(it.key()) + base64Size(it.value().size()) + 4; // the comma, colon and quotes

    QByteArray out(before + bound + after, Qt::Uninitialized);
    char* at = std::copy_n(headText.constData(), headText.size(), out.data() + before);
    at = std::copy_n(opening.data(), opening.size(), at);
    for (auto it = history.cbegin(); it != history.cend(); ++it) {
        if (it != history.cbegin())
            *at++ = ',';
        at = writeKey(at, it.key());
        *at++ = ':';
        *at++ = '"';
        at = writeBase64(at, it.value());
        *at++ = '"';
    }
    *at++ = '}';
    *at++ = '}';
    Q_ASSERT(at <= out.constData() + before + bound);
    out.truncate(at - out.constData() + after);
    return out;
}

std::optional<ChatDeviceState> ChatDeviceState::fromDocument(QByteArrayView document) {
    // The members other than "history" are copied as they stand into a small document for QJsonDocument.
    JsonCursor cursor(document);
    if (!cursor.eat('{'))
        return std::nullopt;
    QByteArray head = "{";
    std::optional<QMap<QString, QByteArray>> history;
    if (!cursor.eat('}')) {
        do {
            const qsizetype member = cursor.position();
            const std::optional<QString> key = cursor.string();
            if (!key || !cursor.eat(':'))
                return std::nullopt;
            if (*key == u"history") {
                if (history)
                    return std::nullopt;
                history = readHistory(cursor);
                if (!history)
                    return std::nullopt;
                continue;
            }
            if (!cursor.skipValue())
                return std::nullopt;
            if (head.size() > 1)
                head += ',';
            head += document.sliced(member, cursor.position() - member);
        } while (cursor.eat(','));
        if (!cursor.eat('}'))
            return std::nullopt;
    }
    if (!cursor.atEnd() || !history)
        return std::nullopt;
    head += head.size() > 1 ? ",\"history\":{}}" : "\"history\":{}}";

    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(head, &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return std::nullopt;
    std::optional<ChatDeviceState> state = fromJson(parsed.object());
    if (state)
        state->history = *std::move(history);
    return state;
}
