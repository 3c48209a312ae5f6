#include "DemoLog.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace DemoLog {

namespace {

// The title of an HTML reply, empty for anything else.
QString pageTitle(const FakeResponse& reply) {
    bool html = false;
    for (const auto& [name, value] : reply.headers)
        html |= name.compare("Content-Type", Qt::CaseInsensitive) == 0 && value.startsWith("text/html");
    if (!html)
        return {};
    static const QRegularExpression title(u"<title>([^<]*)</title>"_s);
    return title.match(QString::fromUtf8(reply.body)).captured(1).trimmed();
}

} // namespace

QString pageMark(const QString& title) {
    return u"page \""_s + title + u'"';
}

QString line(const FakeRequest& request, const FakeResponse& reply, bool routed) {
    // One arg call: a chained one would read a "%2F" of the URL as a place for the status.
    QString text =
        u"request %1 %2 %3"_s.arg(QString::fromLatin1(request.method),
                                  request.url.toString(QUrl::FullyEncoded), QString::number(reply.status));
    if (!routed)
        return text + u' ' + unanswered;
    if (const QString title = pageTitle(reply); !title.isEmpty())
        text += u' ' + pageMark(title);
    return text;
}

} // namespace DemoLog
