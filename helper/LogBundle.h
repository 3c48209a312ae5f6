#pragma once

#include "HelperPaths.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The logs reply: a status line and the ends of the helper's logs, with identifiers blanked,
// compressed as raw DEFLATE and base64-encoded.
namespace LogBundle {

// How much of each file the bundle carries.
inline constexpr qint64 previousServiceLogBytes = 60'000;
inline constexpr qint64 serviceLogBytes = 200'000;
inline constexpr qint64 tunnelLogBytes = 700'000;

// "== status: running=…, since=…, path=…\n"; `since` is shown only while the engine runs.
QString statusLine(bool running, const QDateTime& since, const QString& path);

// Blanks every UUID-shaped text and every "vless://" link with "***".
QString redact(const QString& text);

// Raw DEFLATE (no zlib header, no checksum); nothing when compression fails.
std::optional<QByteArray> deflateRaw(const QByteArray& bytes);

// The bundle text; empty when it would not fit the logs reply or compression failed.
QString make(const QString& statusLine, const HelperPaths& paths);

} // namespace LogBundle
