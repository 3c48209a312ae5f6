#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Replaces a file's content all at once: the data goes to a new temporary file beside the target,
// created with `mode` from its first byte (a secret is never readable by others, not even briefly),
// flushed to disk and renamed over the target. A reader sees the old content or the new, never a mix;
// a failure leaves the old file as it was.
namespace AtomicFile {

bool write(const QString& path, const QByteArray& data, mode_t mode, QString* error = nullptr);

} // namespace AtomicFile
