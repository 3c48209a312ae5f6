#include "LinkUrl.h"

#include <QStringDecoder>
#include <algorithm>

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

// Components are short: a plain loop beats the general search.
bool hasEscape(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c == u'%'; });
}

qsizetype find(QStringView text, char16_t c) {
    const auto it = std::find(text.begin(), text.end(), QChar(c));
    return it == text.end() ? -1 : it - text.begin();
}

qsizetype findLast(QStringView text, char16_t c) {
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (text[i] == c)
            return i;
    return -1;
}

int hexValue(char16_t c) {
    if (isAsciiDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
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
    int value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

std::optional<LinkPart> decodedPart(QStringView text) {
    if (!hasEscape(text))
        return LinkPart(text);
    std::optional<QString> decoded = percentDecoded(text);
    if (!decoded)
        return std::nullopt;
    return LinkPart(std::move(*decoded));
}

} // namespace

qsizetype schemeSeparator(QStringView text) {
    // Looking for the colon alone is far quicker than a search for the three characters.
    for (qsizetype colon = text.indexOf(u':'); colon >= 0; colon = text.indexOf(u':', colon + 1))
        if (text.mid(colon + 1, 2) == u"//")
            return colon;
    return -1;
}

std::optional<QString> percentDecoded(QStringView text) {
    if (!hasEscape(text))
        return text.toString();
    QVarLengthArray<char, 256> bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'%') {
            const int high = i + 2 < text.size() ? hexValue(text[i + 1].unicode()) : -1;
            const int low = high >= 0 ? hexValue(text[i + 2].unicode()) : -1;
            if (low < 0)
                return std::nullopt;
            bytes.append(char(high << 4 | low));
            i += 2;
        } else if (c < 0x80) {
            bytes.append(char(c));
        } else {
            // Other characters go through UTF-8 up to the next escape, so they join the decoded bytes.
            qsizetype end = i;
            while (end < text.size() && text[end] != u'%')
                ++end;
            const QByteArray utf8 = text.mid(i, end - i).toUtf8();
            bytes.append(utf8.constData(), utf8.size());
            i = end - 1;
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(QByteArrayView(bytes.constData(), bytes.size()));
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<LinkParts> LinkParts::parse(QStringView link) {
    const qsizetype schemeEnd = schemeSeparator(link);
    if (schemeEnd <= 0 || !isValidScheme(link.left(schemeEnd)))
        return std::nullopt;

    LinkParts url;
    url.scheme = link.left(schemeEnd);
    const QStringView rest = link.mid(schemeEnd + 3);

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

    if (const qsizetype hash = find(tail, u'#'); hash >= 0) {
        url.fragment = decodedPart(tail.mid(hash + 1));
        if (!url.fragment)
            return std::nullopt;
        tail = tail.left(hash);
    }
    if (const qsizetype question = find(tail, u'?'); question >= 0) {
        const QStringView query = tail.mid(question + 1);
        tail = tail.left(question);
        for (QStringView item : query.tokenize(u'&')) {
            const qsizetype equals = find(item, u'=');
            std::optional<LinkPart> name = decodedPart(equals >= 0 ? item.left(equals) : item);
            if (!name)
                return std::nullopt;
            std::optional<LinkPart> value;
            if (equals >= 0) {
                value = decodedPart(item.mid(equals + 1));
                if (!value)
                    return std::nullopt;
            }
            url.queryItems.append(QueryItem{std::move(*name), std::move(value)});
        }
    }
    // The path is not used, but a malformed escape there still breaks the link.
    if (hasEscape(tail) && !percentDecoded(tail))
        return std::nullopt;

    QStringView hostPort = authority;
    if (const qsizetype at = findLast(authority, u'@'); at >= 0) {
        const QStringView userInfo = authority.left(at);
        hostPort = authority.mid(at + 1);
        for (QChar c : userInfo)
            if (!isAuthorityChar(c.unicode(), true))
                return std::nullopt;
        const qsizetype colon = find(userInfo, u':');
        url.user = decodedPart(colon >= 0 ? userInfo.left(colon) : userInfo);
        if (!url.user)
            return std::nullopt;
        if (colon >= 0) {
            url.password = decodedPart(userInfo.mid(colon + 1));
            if (!url.password)
                return std::nullopt;
        }
    }

    QStringView portText;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = find(hostPort, u']');
        if (close < 0)
            return std::nullopt;
        const QStringView address = hostPort.mid(1, close - 1);
        if (!address.contains(u':') ||
            !allOf(address, [](char16_t c) { return isHexDigit(c) || c == u':' || c == u'.'; }))
            return std::nullopt;
        url.host = LinkPart(address);
        const QStringView after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return std::nullopt;
            portText = after.mid(1);
        }
    } else {
        QStringView name = hostPort;
        if (const qsizetype colon = findLast(hostPort, u':'); colon >= 0) {
            name = hostPort.left(colon);
            portText = hostPort.mid(colon + 1);
        }
        for (QChar c : name)
            if (!isAuthorityChar(c.unicode(), false))
                return std::nullopt;
        std::optional<LinkPart> host = decodedPart(name);
        if (!host)
            return std::nullopt;
        url.host = std::move(*host);
    }

    bool portOk = true;
    url.port = parsePort(portText, portOk);
    if (!portOk)
        return std::nullopt;
    return url;
}

std::optional<LinkUrl> LinkUrl::parse(const QString& link) {
    const std::optional<LinkParts> parts = LinkParts::parse(link);
    if (!parts)
        return std::nullopt;
    const auto text = [](const std::optional<LinkPart>& part) {
        return part ? std::optional<QString>(part->toString()) : std::nullopt;
    };
    LinkUrl url;
    url.scheme = parts->scheme.toString();
    url.user = text(parts->user);
    url.password = text(parts->password);
    url.host = parts->host.toString();
    url.port = parts->port;
    for (const LinkParts::QueryItem& item : parts->queryItems)
        url.queryItems.append(QueryItem{item.name.toString(), text(item.value)});
    url.fragment = text(parts->fragment);
    return url;
}
