#include "StrictBase64.h"

namespace {

int sextet(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

} // namespace

std::optional<QByteArray> decodeStrictBase64(QStringView text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (text.endsWith(u"=="))
        padding = 2;
    else if (text.endsWith(u'='))
        padding = 1;

    const qsizetype groups = text.size() / 4;
    QByteArray out(groups * 3 - padding, Qt::Uninitialized);
    char* write = out.data();
    for (qsizetype i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const qsizetype dataChars = last ? 4 - padding : 4;
        quint32 group = 0;
        for (qsizetype j = 0; j < 4; ++j) {
            int value = 0;
            if (j < dataChars) {
                value = sextet(text[i + j].unicode());
                if (value < 0)
                    return std::nullopt;
            }
            group = (group << 6) | quint32(value);
        }
        *write++ = char(group >> 16);
        if (dataChars > 2)
            *write++ = char((group >> 8) & 0xFF);
        if (dataChars > 3)
            *write++ = char(group & 0xFF);
    }
    return out;
}
