#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The opened history backup: a JSON array of at most 50,000 entries ["<chat>:<message>", payload object].
namespace ChatHistoryBackup {

// The entries as payload-cache entries; the first malformed entry fails the whole backup (ChatFailure).
QMap<QString, QByteArray> entries(const QByteArray& plaintext);

} // namespace ChatHistoryBackup
