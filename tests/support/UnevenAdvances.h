#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

// The characters a code may hold that `font` draws wider or narrower than a digit. In a code every
// character takes the same width, so codes line up and nothing shifts as one is typed.
inline QString unevenAdvances(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal digit = metrics.horizontalAdvance(u'0');
    QString uneven;
    for (const QChar c : QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-"))
        if (metrics.horizontalAdvance(c) != digit)
            uneven += c;
    return uneven;
}
