#include "LinkUrl.h"

#include <QStringDecoder>

namespace {

bool isAsciiAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(char16_t c) {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isUnreserved(char16_t c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelim(char16_t c) {
    return c == u'!' || c == u'$' || c == u'&' || c == u'\'' || c == u'(' || c == u')' || c == u'*' ||
           c == u'+' || c == u',' || c == u';' || c == u'=';
}

// Characters of user information and host names, "%" of an escape included (escapes are checked when
// decoding).
bool isAuthorityChar(char16_t c, bool colonAllowed) {
    return isUnreserved(c) || isSubDelim(c) || c == u'%' || (colonAllowed && c == u':');
}

bool allOf(QStringView text, bool (*allowed)(char16_t)) {
    for (QChar c : text)
        if (!allowed(c.unicode()))
            return false;
    return true;
}

bool isValidScheme(QStringView scheme) {
    if (scheme.isEmpty() || !isAsciiAlpha(scheme[0].unicode()))
        return false;
    for (QChar c : scheme) {
        const char16_t u = c.unicode();
        if (!isAsciiAlpha(u) && !isAsciiDigit(u) && u != u'+' && u != u'-' && u != u'.')
            return false;
    }
    return true;
}

std::optional<int> parsePort(QStringView digits, bool& ok) {
    ok = true;
    if (digits.isEmpty())
        return std::nullopt;
    if (!allOf(digits, isAsciiDigit)) {
        ok = false;
        return std::nullopt;
    }
    if (digits.size() > 9) // beyond any port; keep it out of range without overflowing
        return 1'000'000'000;
    return digits.toInt();
}

} // namespace

std::optional<QString> percentDecoded(QStringView text) {
    if (!text.contains(u'%'))
        return text.toString();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'%') {
            // Runs of literal characters go through UTF-8 so they join the decoded bytes.
            qsizetype end = i;
            while (end < text.size() && text[end] != u'%')
                ++end;
            bytes += text.mid(i, end - i).toUtf8();
            i = end - 1;
            continue;
        }
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1].unicode()) || !isHexDigit(text[i + 2].unicode()))
            return std::nullopt;
        bytes.append(char(QStringView(text.mid(i + 1, 2)).toUShort(nullptr, 16)));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<LinkUrl> LinkUrl::parse(const QString& link) {
    const qsizetype schemeEnd = link.indexOf(u"://");
    if (schemeEnd <= 0 || !isValidScheme(QStringView(link).left(schemeEnd)))
        return std::nullopt;

    LinkUrl url;
    url.scheme = link.left(schemeEnd);
    QStringView rest = QStringView(link).mid(schemeEnd + 3);

    qsizetype authorityEnd = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (c == u'/' || c == u'?' || c == u'#') {
            authorityEnd = i;
            break;
        }
    }
    const QStringView authority = rest.left(authorityEnd);
    QStringView tail = rest.mid(authorityEnd);

    if (const qsizetype hash = tail.indexOf(u'#'); hash >= 0) {
        const auto fragment = percentDecoded(tail.mid(hash + 1));
        if (!fragment)
            return std::nullopt;
        url.fragment = *fragment;
        tail = tail.left(hash);
    }
    if (const qsizetype question = tail.indexOf(u'?'); question >= 0) {
        const QStringView query = tail.mid(question + 1);
        tail = tail.left(question);
        for (QStringView item : query.tokenize(u'&')) {
            QueryItem parsed;
            const qsizetype equals = item.indexOf(u'=');
            const auto name = percentDecoded(equals >= 0 ? item.left(equals) : item);
            if (!name)
                return std::nullopt;
            parsed.name = *name;
            if (equals >= 0) {
                const auto value = percentDecoded(item.mid(equals + 1));
                if (!value)
                    return std::nullopt;
                parsed.value = *value;
            }
            url.queryItems.append(std::move(parsed));
        }
    }
    if (!percentDecoded(tail)) // the path is not used, but a malformed escape there still breaks the link
        return std::nullopt;

    QStringView hostPort = authority;
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        const QStringView userInfo = authority.left(at);
        hostPort = authority.mid(at + 1);
        for (QChar c : userInfo)
            if (!isAuthorityChar(c.unicode(), true))
                return std::nullopt;
        const qsizetype colon = userInfo.indexOf(u':');
        const auto user = percentDecoded(colon >= 0 ? userInfo.left(colon) : userInfo);
        if (!user)
            return std::nullopt;
        url.user = *user;
        if (colon >= 0) {
            const auto password = percentDecoded(userInfo.mid(colon + 1));
            if (!password)
                return std::nullopt;
            url.password = *password;
        }
    }

    QStringView portText;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QStringView address = hostPort.mid(1, close - 1);
        if (!address.contains(u':') ||
            !allOf(address, [](char16_t c) { return isHexDigit(c) || c == u':' || c == u'.'; }))
            return std::nullopt;
        url.host = address.toString();
        const QStringView after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return std::nullopt;
            portText = after.mid(1);
        }
    } else {
        QStringView name = hostPort;
        if (const qsizetype colon = hostPort.lastIndexOf(u':'); colon >= 0) {
            name = hostPort.left(colon);
            portText = hostPort.mid(colon + 1);
        }
        for (QChar c : name)
            if (!isAuthorityChar(c.unicode(), false))
                return std::nullopt;
        const auto host = percentDecoded(name);
        if (!host)
            return std::nullopt;
        url.host = *host;
    }

    bool portOk = true;
    url.port = parsePort(portText, portOk);
    if (!portOk)
        return std::nullopt;
    return url;
}
