/*
 * Turns it's into 'it'\''s'; an empty text becomes '', still one word.
 */
#include "ShellQuote.h"

QString shellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}
