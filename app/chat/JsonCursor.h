#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// Reads JSON text (RFC 8259) token by token, for documents too large to build up as JSON objects first.
// Every reader skips the white space before its token and, on failure, leaves the position unspecified.
class JsonCursor {
public:
    explicit JsonCursor(QByteArrayView text)
        : text_(text) {}

    qsizetype position() const { return at_; }
    // Only white space remains.
    bool atEnd();
    // Consumes `c` when it is the next token.
    bool eat(char c);
    // A string literal, decoded; nothing for a malformed one (a raw control character, a bad escape,
    // invalid UTF-8).
    std::optional<QString> string();
    // A string literal's raw bytes when it holds printable ASCII only, no escape; otherwise nothing and
    // the position unmoved (string() reads it then).
    std::optional<QByteArrayView> plainString();
    // The same for any string literal without a backslash, its bytes unchecked: for a caller whose own
    // check refuses raw control characters and non-ASCII bytes (strict base64, say).
    std::optional<QByteArrayView> unescapedString();
    // Any value, checked only so far as to find where it ends: a caller parses what it keeps.
    bool skipValue();

private:
    void skipSpace();
    bool escape(QString& out);

    QByteArrayView text_;
    qsizetype at_ = 0;
};
