/*
 * Turns the portal's settings reply into a record that the caller gets whole or not at all.
 * parse() works in a fixed order: body size, JSON shape and field types, the reply's own ok flag,
 * then the addresses; the first stage that fails decides the error code. The decoding helpers
 * report failure as an empty optional, and parse() turns that into an exception. verifiedURL()
 * holds the address rules for both the links and the update.
 */
#include "DesktopSettings.h"

#include "JsonFieldReader.h"
#include "Service.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

using Code = DesktopSettings::ParseError::Code;

// The values fill Links by position, in its declaration order. All five have one type, so
// reordering the members would swap links without a compile error.
std::optional<DesktopSettings::Links> decodeLinks(const QJsonObject& object) {
    JsonFieldReader r(object);
    DesktopSettings::Links links{r.optionalString(u"account"_s), r.optionalString(u"buy"_s),
                                 r.optionalString(u"ai"_s), r.optionalString(u"kino"_s),
                                 r.optionalString(u"bot"_s)};
    return r.failed() ? std::nullopt : std::optional(links);
}

std::optional<DesktopSettings> decode(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A top-level array parses without an error, so the shape is tested as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    JsonFieldReader r(doc.object(), JsonFieldReader::Keys::SnakeToCamel);
    DesktopSettings s;
    s.ok = r.boolean(u"ok"_s);
    s.latestVersion = r.optionalString(u"latestVersion"_s);
    s.minimumVersion = r.optionalString(u"minimumVersion"_s);
    s.updateUrl = r.optionalString(u"updateUrl"_s);
    s.updateSha256 = r.optionalString(u"updateSha256"_s);
    s.notice = r.optionalString(u"notice"_s);
    s.maintenance = r.optionalBoolean(u"maintenance"_s);
    s.showAi = r.optionalBoolean(u"showAi"_s);
    s.showKino = r.optionalBoolean(u"showKino"_s);
    // Without a links object the field stays empty, which parse() accepts. A links object that
    // cannot be read refuses the whole record, not just the links.
    if (const auto links = r.optionalObject(u"links"_s)) {
        s.links = decodeLinks(*links);
        if (!s.links)
            return std::nullopt;
    }
    return r.failed() ? std::nullopt : std::optional(s);
}

} // namespace

const char* DesktopSettings::ParseError::what() const noexcept {
    switch (code_) {
    case Code::DataLengthExceedsMaximum:
        return "settings reply too large";
    case Code::CannotDecode:
        return "settings reply not readable";
    case Code::BadServerResponse:
        return "settings reply not ok";
    case Code::BadURL:
        return "settings reply has a refused address";
    }
    // Reached only by a value outside the enumeration. With no default label above, compilers can
    // warn when a new code has no text.
    return "settings reply refused";
}

// Rules common to all kinds come first, then the host and path for the kind. Paths are compared
// exactly: "/account" passes for "account" and "buy", while "/account/" does not.
std::optional<QUrl> DesktopSettings::verifiedURL(const std::optional<QString>& text, const QString& kind) {
    if (!text || text->size() > maxLinkCharacters)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    // A port that is written out is refused even when it is 443, because port() gives -1 only when
    // the address names none.
    if (!url.isValid() || url.scheme().toLower() != u"https" || !url.userName().isEmpty() ||
        !url.password().isEmpty() || url.port() != -1 || url.hasFragment() || url.host().isEmpty() ||
        url.hasQuery())
        return std::nullopt;

    const QString host = url.host().toLower();
    const QString path = url.path();
    const ServiceOrigins& origins = Service::origins();
    // The bot is the one kind on another host, so it must be settled before the portal host test
    // below. Its path keeps its letter case; only the host is compared in lower case.
    if (kind == u"bot")
        return host == origins.telegramHost.toLower() && path == u'/' + origins.botUsername
                   ? std::optional(url)
                   : std::nullopt;
    // Links point at the production portal over HTTPS; the portal origin's own port (a test's) is not part of
    // it.
    if (host != Service::portalHost())
        return std::nullopt;
    // The Debian package is the update; a document still naming the disk image stays acceptable whole.
    if (kind == u"update")
        return path.startsWith(u"/downloads/") && (path.endsWith(u".deb") || path.endsWith(u".dmg"))
                   ? std::optional(url)
                   : std::nullopt;
    static const QHash<QString, QString> paths = {{u"account"_s, u"/account"_s},
                                                  {u"buy"_s, u"/account"_s},
                                                  {u"ai"_s, u"/ai"_s},
                                                  {u"kino"_s, u"/kino"_s}};
    // A kind missing from the table finds nothing and is refused; the end test must stay ahead of
    // the dereference.
    const auto expected = paths.constFind(kind);
    return expected != paths.cend() && path == *expected ? std::optional(url) : std::nullopt;
}

DesktopSettings DesktopSettings::parse(const QByteArray& body) {
    if (body.size() > maxBodyBytes)
        throw ParseError(Code::DataLengthExceedsMaximum);
    const auto settings = decode(body);
    if (!settings)
        throw ParseError(Code::CannotDecode);
    if (!settings->ok)
        throw ParseError(Code::BadServerResponse);
    if (settings->links) {
        const std::pair<const std::optional<QString>*, QString> links[] = {
            {&settings->links->account, u"account"_s},
            {&settings->links->buy, u"buy"_s},
            {&settings->links->ai, u"ai"_s},
            {&settings->links->kino, u"kino"_s},
            {&settings->links->bot, u"bot"_s}};
        // An absent link is skipped, but one present as empty text is not a valid address and
        // refuses the record. The update address below differs: empty there means no update.
        for (const auto& [value, kind] : links)
            if (*value && !verifiedURL(*value, kind))
                throw ParseError(Code::BadURL);
    }
    if (settings->updateUrl && !settings->updateUrl->isEmpty()) {
        // The pattern is anchored at both ends, so 63 or 65 digits fail. An update address is
        // accepted only together with such a digest.
        static const QRegularExpression digest(QRegularExpression::anchoredPattern(u"[a-fA-F0-9]{64}"_s));
        if (!verifiedURL(settings->updateUrl, u"update"_s) || !settings->updateSha256 ||
            !digest.match(*settings->updateSha256).hasMatch())
            throw ParseError(Code::BadURL);
    }
    return *settings;
}
