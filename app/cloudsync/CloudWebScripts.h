#pragma once

#include <QJsonObject>
#include <QString>

// The texts of the scripts the cloud web app's bridge puts into its pages. Plain functions, so the
// exact texts can be checked without a browser engine.
namespace CloudWebScripts {

// `window.VelmoraApp`, whose members post their messages to the "vcApp" handler.
QString bridge(const QString& version);
// Gives the page's root element the class "hub".
QString hubClass();
// Runs `script` as soon as the document has its root element: at document creation the browser
// engine has none yet.
QString onRootElement(const QString& script);
// Replaces `VelmoraApp.sync` with `state` and tells the page.
QString syncPush(const QJsonObject& state);
// A message bubble at the foot of the page for 2600 ms; the text reaches the page unchanged.
QString toast(const QString& text);
// Asks the page to show a cloud section.
QString tab(const QString& section);
// A text as a double-quoted script literal, escaped by the JSON serializer.
QString literal(const QString& text);

} // namespace CloudWebScripts
