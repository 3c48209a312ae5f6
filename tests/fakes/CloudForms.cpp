/*
 * Splits the query of a URL and the path of a cloud folder by searching for their separators, and
 * keeps no state between calls.
 */
#include "CloudForms.h"

#include <QByteArray>

namespace CloudForms {

std::optional<std::map<QString, QString>> query(const QUrl& url) {
    std::map<QString, QString> pairs;
    const QByteArray raw = url.query(QUrl::FullyEncoded).toUtf8();
    if (raw.isEmpty())
        return pairs;
    for (const QByteArray& pair : raw.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // Pluses become blanks before the percent decoding, so "a%2Bb+c" gives "a+b c"; the other
        // way round the encoded plus would be lost.
        const auto decode = [](QByteArray text) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        const QString name = decode(pair.left(equals < 0 ? pair.size() : equals));
        if (equals < 0 || pairs.count(name))
            return std::nullopt;
        pairs[name] = decode(pair.mid(equals + 1));
    }
    return pairs;
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace CloudForms
