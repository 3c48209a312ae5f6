#pragma once

#include "Service.h"

#include <QString>
#include <optional>

// The optional origins.json of the configuration folder: every address the application itself contacts,
// for running against servers on this machine. Only loopback addresses are taken, so no file can send a
// session to another host; production has no such file and keeps the built-in origins.
namespace OriginFile {

inline constexpr auto fileName = "origins.json";

struct Outcome {
    std::optional<ServiceOrigins> origins; // none: no file, keep the built-in origins
    QString error;                         // not empty: the start stops with this message
};

// Reads `path`: absent gives no origins and no error; a file that is not exactly the expected object of
// loopback addresses gives an error naming the file and the reason.
Outcome load(const QString& path);

} // namespace OriginFile
