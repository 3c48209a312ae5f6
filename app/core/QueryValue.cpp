#include "QueryValue.h"

namespace {

bool keeps(char32_t c) {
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

} // namespace

QString queryValue(const QString& text) {
    QString encoded;
    encoded.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        qsizetype length = 1;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            length = 2;
        } else if (unit.isSurrogate()) {
            return {};
        }
        const QString one = text.mid(i, length);
        i += length - 1;
        if (keeps(c)) {
            encoded += one;
            continue;
        }
        for (const char byte : one.toUtf8()) {
            static constexpr char hex[] = "0123456789ABCDEF";
            const auto b = static_cast<unsigned char>(byte);
            encoded += u'%';
            encoded += QLatin1Char(hex[b >> 4]);
            encoded += QLatin1Char(hex[b & 15]);
        }
    }
    return encoded;
}
