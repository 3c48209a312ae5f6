#pragma once

#include <QStringView>

// File names as the file systems of this desktop measure them: in bytes of UTF-8.
namespace FileNameBytes {

// The longest name the file systems take.
inline constexpr qsizetype limit = 255;

qsizetype size(QStringView text);

// The length of the longest start of `text` that ends between two user-perceived characters and takes
// at most `bytes`. Only that start is read, however long the text.
qsizetype fittingStart(QStringView text, qsizetype bytes);

} // namespace FileNameBytes
