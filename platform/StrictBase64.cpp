/*
 * Decodes base64 held as UTF-16 or as bytes, and gives nullopt when the length or a character
 * breaks the format. Both public overloads run one template, which settles length and padding
 * first, decodes the full groups of four, then the padded last group on its own. Empty text is
 * valid and gives an empty array.
 */
#include "StrictBase64.h"

#include <array>
#include <type_traits>

namespace {

// The value of each alphabet character, -1 for every other byte.
constexpr std::array<qint8, 256> sextets = [] {
    std::array<qint8, 256> table{};
    table.fill(-1);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[std::size_t(alphabet[i])] = qint8(i);
    return table;
}();

template <typename Char>
int sextet(Char c) {
    // Plain char may be signed, so a byte such as 0xC3 would otherwise become a negative index.
    const auto code = static_cast<std::make_unsigned_t<Char>>(c);
    if constexpr (sizeof(Char) == 1)
        return sextets[code];
    else
        return code < 128 ? sextets[code] : -1;
}

template <typename Char>
std::optional<QByteArray> decode(const Char* text, qsizetype size) {
    if (size % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (size >= 2 && text[size - 1] == Char('=') && text[size - 2] == Char('='))
        padding = 2;
    else if (size >= 1 && text[size - 1] == Char('='))
        padding = 1;

    QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
    char* write = out.data();
    const qsizetype whole = padding > 0 ? size - 4 : size;
    for (qsizetype i = 0; i < whole; i += 4) {
        const int a = sextet(text[i]), b = sextet(text[i + 1]), c = sextet(text[i + 2]),
                  d = sextet(text[i + 3]);
        // A -1 makes the whole OR negative, while valid values keep it within 0 to 63. A '=' ahead
        // of the counted padding is refused here too.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *write++ = char(group >> 16);
        *write++ = char((group >> 8) & 0xFF);
        *write++ = char(group & 0xFF);
    }
    if (padding > 0) {
        const qsizetype i = size - 4;
        const int a = sextet(text[i]), b = sextet(text[i + 1]), c = padding == 1 ? sextet(text[i + 2]) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        // "TWE=" gives 19, 22 and 4, so group is 0x4D6100 and the bytes 0x4D and 0x61 come out,
        // filling the 4 / 4 * 3 - 1 = 2 reserved.
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        *write++ = char(group >> 16);
        if (padding == 1)
            *write++ = char((group >> 8) & 0xFF);
    }
    return out;
}

} // namespace

std::optional<QByteArray> decodeStrictBase64(QStringView text) {
    return decode(text.utf16(), text.size());
}

std::optional<QByteArray> decodeStrictBase64(QByteArrayView text) {
    return decode(text.data(), text.size());
}
