#pragma once

#include <QString>

// The complete set of portal JSON endpoints the application may call with the user's session, and the
// narrower test for AI media files. Pure; callable from any thread.
namespace NativeAPIPaths {

// `path` is the absolute path with its query; `method` one of "GET", "POST", "PATCH", "DELETE".
bool allowed(const QString& path, const QString& method);

// A path of an AI media file (and the starting point of a redirect a media download may follow).
bool media(const QString& path);

// A decimal integer above 0 within 64 bits: optional sign, then ASCII digits (leading zeros allowed).
bool isPositiveNumber(QStringView text);

} // namespace NativeAPIPaths
