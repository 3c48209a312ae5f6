#pragma once

#include <QStringView>

// File names as the file systems of this desktop measure them: in bytes of UTF-8.
namespace FileNameBytes {

// The longest name the file systems take.
inline constexpr qsizetype limit = 255;

qsizetype size(QStringView text);

// The file systems take `name`: at most `limit` bytes. Only that much of it is read, however long it is.
bool fits(QStringView name);

// Where a path of names joined by "/" stops being one the file systems can hold: the end of its first
// name that does not fit, or -1 when each one does. Past the limit a name is only scanned for its end.
qsizetype unfitEnd(QStringView path);

// The length of the longest start of `text` that ends between two user-perceived characters and takes
// at most `bytes`. Only that start is read, however long the text.
qsizetype fittingStart(QStringView text, qsizetype bytes);

} // namespace FileNameBytes
