#pragma once

#include "FakeHttpServer.h"

#include <QString>

// The demo portal's log: one line a request, "request METHOD URL STATUS", followed by the title of the
// page it got (page "Title") or by "no route" where the portal had no answer for it.
namespace DemoLog {

inline const QString unanswered = QStringLiteral("no route");

QString line(const FakeRequest& request, const FakeResponse& reply, bool routed);

// What a line shows of a page served under this title.
QString pageMark(const QString& title);

} // namespace DemoLog
