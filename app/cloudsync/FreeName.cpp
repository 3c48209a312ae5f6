/*
 * Tries numbered names against the caller's test until one is free.
 */
#include "FreeName.h"

using namespace Qt::StringLiterals;

QString freeName(const QString& name, const std::function<bool(const QString& candidate)>& taken) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.tar.gz" becomes "a.tar (2).gz", while ".profile" has its dot at 0 and becomes ".profile
    // (2)".
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    QString candidate = name;
    for (int n = 2; taken(candidate); ++n)
        candidate = base + u" ("_s + QString::number(n) + u")"_s + extension;
    return candidate;
}
