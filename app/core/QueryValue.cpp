#include "QueryValue.h"

namespace {

bool keeps(char32_t c) {
    if (c < 0x80)
        return (c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'z');
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

int utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 bytes of `c` in percent form at `out`; returns where they end.
char16_t* percentEncoded(char32_t c, char16_t* out) {
    static constexpr char hex[] = "0123456789ABCDEF";
    static constexpr unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    const int length = utf8Length(c);
    for (int i = 0; i < length; ++i) {
        const int shift = 6 * (length - 1 - i);
        const auto byte =
            static_cast<unsigned char>(i == 0 ? lead[length] | (c >> shift) : 0x80 | ((c >> shift) & 0x3F));
        *out++ = u'%';
        *out++ = char16_t(hex[byte >> 4]);
        *out++ = char16_t(hex[byte & 15]);
    }
    return out;
}

// Calls `each(c, units)` for every character of `text` with the number of its UTF-16 units; false, and
// no more calls, at an unpaired surrogate.
template <typename Each>
bool eachCharacter(QStringView text, Each each) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            each(QChar::surrogateToUcs4(unit, text[i + 1].unicode()), 2);
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            return false;
        } else {
            each(char32_t(unit), 1);
        }
    }
    return true;
}

} // namespace

QString queryValue(const QString& text) {
    // Measured first, then written in place: a long name costs two passes and one allocation.
    qsizetype length = 0;
    const bool whole =
        eachCharacter(text, [&](char32_t c, int units) { length += keeps(c) ? units : 3 * utf8Length(c); });
    if (!whole)
        return {};
    QString encoded(length, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(encoded.data());
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    eachCharacter(text, [&](char32_t c, int units) {
        if (keeps(c)) {
            for (int i = 0; i < units; ++i)
                *out++ = *in++;
        } else {
            out = percentEncoded(c, out);
            in += units;
        }
    });
    return encoded;
}
