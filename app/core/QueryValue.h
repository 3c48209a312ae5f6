#pragma once

#include <QString>

// A value for a URL query that every server reads alike: letters, marks and numbers of any script stay
// as they are, every other character (blanks, "/", "&", "=", "+", "#", "%", "?", "-", ".", "_", "~" and
// all punctuation) becomes its UTF-8 bytes in percent form. A text with an unpaired surrogate has no
// UTF-8 form and gives the empty text. The result goes into a URL as it is (QUrl::fromEncoded), since
// encoding it again would turn "%" into "%25".
QString queryValue(const QString& text);
