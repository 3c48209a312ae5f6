/*
 * Turns Qt JSON values into text with one fixed spelling. write() and writeCompact() both start a
 * recursive writer, appendValue(), which picks a function by the value's type and is called again
 * by appendObject() and appendArray() for what they contain. All of them append to one byte array
 * owned by the entry function. The depth passed down is the nesting level of indented output, or
 * -1 for compact output at every level.
 */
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

// A lone surrogate has no UTF-8 form; it is written as an escape so the bytes stay valid UTF-8.
bool isLoneSurrogate(const QString& text, qsizetype i) {
    const char16_t c = text.at(i).unicode();
    // A half is judged by its neighbour: in D83D DE00 neither half is lone, while D83D at the end
    // of the text is.
    if (QChar::isHighSurrogate(c))
        return i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode());
    if (QChar::isLowSurrogate(c))
        return i == 0 || !QChar::isHighSurrogate(text.at(i - 1).unicode());
    return false;
}

// Copies plain stretches in one piece and breaks them only at characters that need an escape. For
// a"b the quote at index 1 flushes "a" and moves `run` to 2, the escape is written, and the last
// flush adds "b".
void appendString(QByteArray& out, const QString& text) {
    out += '"';
    const qsizetype size = text.size();
    qsizetype run = 0; // start of the characters written as they are
    // Writes the characters before `end` and steps over `end` itself, which the caller writes as
    // an escape. Converting a whole stretch keeps both halves of a surrogate pair in the same
    // toUtf8() call.
    const auto flush = [&](qsizetype end) {
        if (end > run)
            out += QStringView(text).mid(run, end - run).toUtf8();
        run = end + 1;
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        const char* escape = nullptr;
        switch (c) {
        case u'"':
            escape = "\\\"";
            break;
        case u'\\':
            escape = "\\\\";
            break;
        case u'/':
            escape = "\\/";
            break;
        case u'\b':
            escape = "\\b";
            break;
        case u'\f':
            escape = "\\f";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        default:
            if (c >= 0x20 && !(QChar::isSurrogate(c) && isLoneSurrogate(text, i)))
                continue;
        }
        flush(i);
        if (escape)
            out += escape;
        else
            appendEscapedCodeUnit(out, c);
    }
    flush(size);
    out += '"';
}

void appendNumber(QByteArray& out, const QJsonValue& value) {
    // Integers stored exactly (even past 2^53) come back from toInteger() with either fallback.
    const qint64 whole = value.toInteger(0);
    // Two fallbacks tell a real 0 or 1 from a failed conversion: 1.5 gives 0 and then 1, which
    // differ, so it is written as a double.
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
    // The break comes before an item, not after it, so a comma stays at the end of the previous
    // line.
    out += '\n';
    out += QByteArray(depth * 2, ' ');
}

// Keeps compact mode in nested values; a plain + 1 would turn -1 into 0 and start indenting.
int deeper(int depth) {
    return depth < 0 ? depth : depth + 1;
}

// Declared early because objects, arrays and values call one another.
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
    // The closing brace uses the object's own depth, one level less than its members.
    appendIndent(out, depth);
    out += '}';
}

// Elements keep their order, unlike object keys, because order is part of an array's value.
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
    // An undefined value has no JSON spelling; null keeps the output well formed.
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

// Takes any value, so an array can be the outermost one, and adds no final line break.
QByteArray writeCompact(const QJsonValue& value) {
    QByteArray out;
    appendValue(out, value, -1);
    return out;
}

} // namespace EngineJson
