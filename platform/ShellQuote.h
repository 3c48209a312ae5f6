#pragma once

#include <QString>

// A word for the POSIX shell that stays exactly `text`: single quotes around it, each single quote
// inside written as '\'' (close, escaped quote, reopen). Nothing inside single quotes is special.
QString shellQuoted(const QString& text);
