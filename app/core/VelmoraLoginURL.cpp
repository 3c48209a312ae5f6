/*
 * Recognises portal login links in text and turns the application's own deep links into the same
 * form. Both paths end in parse(), so a link from either meets the same checks on host, path and
 * token length.
 */
#include "VelmoraLoginURL.h"

#include "Service.h"
#include "TextRules.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace VelmoraLoginURL {
namespace {

const QString tokenClass = u"[A-Za-z0-9_-]"_s;

bool isToken(const QString& piece) {
    // Anchored at both ends, so the entire piece must be a token.
    static const QRegularExpression rx(QRegularExpression::anchoredPattern(
        tokenClass + u"{%1,%2}"_s.arg(minTokenLength).arg(maxTokenLength)));
    return rx.match(piece).hasMatch();
}

bool hasExtras(const QUrl& url) {
    return !url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment();
}

} // namespace

QString host() {
    return Service::portalHost();
}

std::optional<QUrl> parse(const QString& text) {
    const QString trimmed = TextRules::trimmed(text);
    // Not anchored, so a link may stand inside a longer text; escaping makes the dots of the
    // origin match only dots.
    const QRegularExpression rx(QRegularExpression::escape(Service::portalOrigin()) + u"/login/"_s +
                                    tokenClass + u"{%1,%2}"_s.arg(minTokenLength).arg(maxTokenLength),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = rx.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;

    const QUrl url(match.captured(), QUrl::StrictMode);
    // The pattern compares text only; here the parsed URL must also belong to the portal.
    if (!url.isValid() || !Service::isPortalUrl(url) || hasExtras(url))
        return std::nullopt;
    const QStringList pieces = url.path().split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() != 2 || pieces[0] != u"login" || pieces[1].size() < minTokenLength ||
        pieces[1].size() > maxTokenLength)
        return std::nullopt;
    return url;
}

std::optional<QUrl> parseDeepLink(const QUrl& url) {
    // The fixed word "login" stands in the host's place, which leaves the token as the only path
    // piece.
    if (!url.isValid() || url.scheme().toLower() != u"velmoravpn" || url.host().toLower() != u"login" ||
        hasExtras(url) || url.port() != -1)
        return std::nullopt;
    const QStringList pieces = url.path().split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() != 1 || !isToken(pieces[0]))
        return std::nullopt;
    return parse(Service::portalOrigin() + u"/login/"_s + pieces[0]);
}

} // namespace VelmoraLoginURL
