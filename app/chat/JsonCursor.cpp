/*
 * Walks through JSON text with a single offset, at_, which each successful read moves past the
 * token it took. The caller supplies the grammar by chaining eat() with the string readers and
 * skipValue(). The two view readers take strings that need no decoding and return slices of the
 * text itself, valid only as long as that text; string() handles escapes and UTF-8 and returns its
 * own copy.
 */
#include "JsonCursor.h"

#include <QStringDecoder>
#include <cstring>

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void JsonCursor::skipSpace() {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        ++at_;
    }
}

bool JsonCursor::atEnd() {
    skipSpace();
    return at_ == text_.size();
}

// On a mismatch only white space has been passed, so a caller can try one character after another,
// such as ',' and then '}'.
bool JsonCursor::eat(char c) {
    skipSpace();
    if (at_ == text_.size() || text_[at_] != c)
        return false;
    ++at_;
    return true;
}

std::optional<QByteArrayView> JsonCursor::plainString() {
    skipSpace();
    if (at_ == text_.size() || text_[at_] != '"')
        return std::nullopt;
    for (qsizetype end = at_ + 1; end < text_.size(); ++end) {
        const unsigned char c = static_cast<unsigned char>(text_[end]);
        if (c == '"') {
            // For "abc" with at_ at 0, the closing quote is at 4: the body is the 3 bytes from 1,
            // and at_ becomes 5.
            const QByteArrayView body = text_.sliced(at_ + 1, end - at_ - 1);
            at_ = end + 1;
            return body;
        }
        if (c == '\\' || c < 0x20 || c >= 0x80)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArrayView> JsonCursor::unescapedString() {
    skipSpace();
    if (at_ == text_.size() || text_[at_] != '"')
        return std::nullopt;
    const char* begin = text_.data() + at_ + 1;
    const void* quote = std::memchr(begin, '"', size_t(text_.data() + text_.size() - begin));
    if (!quote)
        return std::nullopt;
    const QByteArrayView body(begin, static_cast<const char*>(quote) - begin);
    if (std::memchr(body.data(), '\\', size_t(body.size())))
        return std::nullopt;
    at_ += body.size() + 2;
    return body;
}

std::optional<QString> JsonCursor::string() {
    if (!eat('"'))
        return std::nullopt;
    QString out;
    // Stateless, since each run between escapes is decoded by itself: a UTF-8 sequence may not
    // begin before an escape and end after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while (true) {
        const qsizetype run = at_;
        bool ascii = true;
        while (at_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ascii = ascii && c < 0x80;
            ++at_;
        }
        // The text ended before a closing quote.
        if (at_ == text_.size())
            return std::nullopt;
        const QByteArrayView raw = text_.sliced(run, at_ - run);
        if (ascii) {
            out += QLatin1StringView(raw);
        } else {
            out += utf8(raw);
            if (utf8.hasError())
                return std::nullopt;
        }
        const char c = text_[at_++];
        if (c == '"')
            return out;
        // A raw control character also stops the run and is refused here, being neither quote nor
        // backslash.
        if (c != '\\' || !escape(out))
            return std::nullopt;
    }
}

bool JsonCursor::escape(QString& out) {
    if (at_ == text_.size())
        return false;
    const char c = text_[at_++];
    switch (c) {
    case '"':
    case '\\':
    case '/':
        out += QLatin1Char(c);
        return true;
    case 'b':
        out += u'\b';
        return true;
    case 'f':
        out += u'\f';
        return true;
    case 'n':
        out += u'\n';
        return true;
    case 'r':
        out += u'\r';
        return true;
    case 't':
        out += u'\t';
        return true;
    case 'u': {
        // Checked up front, so the loop can read four digits without testing for the end.
        if (text_.size() - at_ < 4)
            return false;
        char16_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(text_[at_++]);
            if (digit < 0)
                return false;
            // Each digit shifts in four bits: 00e9 goes 0, 0, 0x0e, 0xe9. One escape yields one
            // UTF-16 unit, so a character beyond U+FFFF arrives as two escapes in a row.
            code = char16_t(code << 4 | digit);
        }
        out += QChar(code);
        return true;
    }
    default:
        return false;
    }
}

bool JsonCursor::skipValue() {
    skipSpace();
    if (at_ == text_.size())
        return false;
    const char first = text_[at_];
    if (first == '"')
        return string().has_value();
    if (first == '{' || first == '[') {
        // Braces and brackets share one counter and are not matched by kind: {"a":[1]} goes 1, 2,
        // 1, 0 and ends at the last brace.
        qsizetype depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            // Strings are read whole, so a bracket inside one does not change the depth.
            if (c == '"') {
                if (!string())
                    return false;
                continue;
            }
            ++at_;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }
    // A number or a word runs up to the next delimiter and is not checked, so 1x passes. An empty
    // run, as when a comma stands where the value should be, fails.
    const qsizetype start = at_;
    while (at_ < text_.size() && !std::strchr(" \t\n\r,:{}[]\"", text_[at_]))
        ++at_;
    return at_ > start;
}
