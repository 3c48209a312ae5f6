#pragma once

#include "Published.h"
#include "TextRules.h"

#include <QString>

// A typed field stays editable while its text is sent, so a send that succeeds empties the field only
// when it still holds the text that went; what the user typed during the request stays.
namespace SentDraft {

// Whether `draft`, read as a send reads it (without white space at either end), is still `sent`.
inline bool unchanged(const QString& draft, const QString& sent) {
    return TextRules::trimmed(draft) == sent;
}

inline void clear(Published<QString>& draft, const QString& sent) {
    if (unchanged(draft(), sent))
        draft.set({});
}

} // namespace SentDraft
