#include "EngineJson.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace EngineJson {
namespace {

void appendEscapedCodeUnit(QByteArray& out, char16_t unit) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    out += hex[(unit >> 12) & 0xF];
    out += hex[(unit >> 8) & 0xF];
    out += hex[(unit >> 4) & 0xF];
    out += hex[unit & 0xF];
}

void appendString(QByteArray& out, const QString& text) {
    out += '"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'/':
            out += "\\/";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                appendEscapedCodeUnit(out, c);
            } else if (QChar::isHighSurrogate(c) && i + 1 < size &&
                       QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                out += QStringView(text).mid(i, 2).toUtf8();
                ++i;
            } else if (QChar::isSurrogate(c)) {
                // A lone surrogate has no UTF-8 form; the escape keeps the bytes valid UTF-8.
                appendEscapedCodeUnit(out, c);
            } else {
                out += QStringView(&text.constData()[i], 1).toUtf8();
            }
        }
    }
    out += '"';
}

void appendNumber(QByteArray& out, const QJsonValue& value) {
    // Integers stored exactly (even past 2^53) come back from toInteger() with either fallback.
    const qint64 whole = value.toInteger(0);
    if (whole == value.toInteger(1)) {
        out += QByteArray::number(whole);
        return;
    }
    const double number = value.toDouble();
    // JSON has no spelling for infinity or NaN; neither can come from JSON text or from the generator.
    if (!std::isfinite(number))
        out += "null";
    else
        out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
}

// Depth -1 writes compactly: no line breaks, no indentation.
void appendIndent(QByteArray& out, int depth) {
    if (depth < 0)
        return;
    out += '\n';
    out += QByteArray(depth * 2, ' ');
}

int deeper(int depth) {
    return depth < 0 ? depth : depth + 1;
}

void appendValue(QByteArray& out, const QJsonValue& value, int depth);

void appendObject(QByteArray& out, const QJsonObject& object, int depth) {
    if (object.isEmpty()) {
        out += "{}";
        return;
    }
    QStringList keys = object.keys();
    // QString's operator< compares UTF-16 code units, the order the engine documents use.
    std::sort(keys.begin(), keys.end());
    out += '{';
    for (qsizetype i = 0; i < keys.size(); ++i) {
        appendIndent(out, deeper(depth));
        appendString(out, keys.at(i));
        out += depth < 0 ? ":" : ": ";
        appendValue(out, object.value(keys.at(i)), deeper(depth));
        if (i + 1 < keys.size())
            out += ',';
    }
    appendIndent(out, depth);
    out += '}';
}

void appendArray(QByteArray& out, const QJsonArray& array, int depth) {
    if (array.isEmpty()) {
        out += "[]";
        return;
    }
    out += '[';
    for (qsizetype i = 0; i < array.size(); ++i) {
        appendIndent(out, deeper(depth));
        appendValue(out, array.at(i), deeper(depth));
        if (i + 1 < array.size())
            out += ',';
    }
    appendIndent(out, depth);
    out += ']';
}

void appendValue(QByteArray& out, const QJsonValue& value, int depth) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        appendNumber(out, value);
        break;
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Array:
        appendArray(out, value.toArray(), depth);
        break;
    case QJsonValue::Object:
        appendObject(out, value.toObject(), depth);
        break;
    }
}

} // namespace

QByteArray write(const QJsonObject& document) {
    QByteArray out;
    appendObject(out, document, 0);
    out += '\n';
    return out;
}

QByteArray writeCompact(const QJsonValue& value) {
    QByteArray out;
    appendValue(out, value, -1);
    return out;
}

} // namespace EngineJson
