#pragma once

#include <QString>
#include <QUrl>
#include <map>
#include <optional>

// How the fake cloud's routes read what a request names.
namespace CloudForms {

// The query as a server that decodes forms reads it: pairs split at "&" and the first "=", "+" a blank.
// Nothing when a pair has no "=" or a name comes twice.
std::optional<std::map<QString, QString>> query(const QUrl& url);

// The folder of a cloud path: all before its last "/"; empty at the top.
QString parentOf(const QString& path);

} // namespace CloudForms
