/*
 * Tests the raw text before the first colon, then the parsed URL, and returns that URL only when
 * both pass.
 */
#include "PaymentLink.h"

namespace PaymentLink {

std::optional<QUrl> checked(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0 || QStringView(text).first(colon) != u"https")
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userName().isEmpty() ||
        !url.password().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace PaymentLink
