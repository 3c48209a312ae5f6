/*
 * Fills one HTML template with a title and routes the result for each fixed page and for the
 * protection page. A protection link takes two steps: the portal answers the request with a URL on
 * its own origin, and opening that URL reaches the handler, which reads the option back from the
 * query to choose the title.
 */
#include "DemoPages.h"

#include "FakePortal.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace DemoPages {

QList<Page> pages() {
    return {
        {u"/kino"_s, u"VelmoraКино"_s},
        {u"/ai"_s, u"Velmora AI"_s},
        {u"/account"_s, u"Личный кабинет"_s},
        {u"/account/vpn"_s, u"VPN в личном кабинете"_s},
        {u"/privacy"_s, u"Политика конфиденциальности"_s},
        {u"/soglasie"_s, u"Согласие на обработку персональных данных"_s},
        {u"/offer"_s, u"Оферта"_s},
        {u"/refund"_s, u"Возврат и отмена"_s},
    };
}

// An unknown or missing option gets the general title, so the protection page opens in any case.
QString protectTitle(const QString& option) {
    if (option == u"connect")
        return u"Подключение другого устройства"_s;
    if (option == u"keenetic")
        return u"Маршруты роутера Keenetic"_s;
    return u"Защита"_s;
}

FakeResponse page(const QString& title) {
    // The empty icon keeps the browser from asking for /favicon.ico.
    static const QString html = uR"(<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<title>%1</title>
<style>
body { margin: 0; padding: 40px 20px; background: #f6f7fb; color: #1f213b;
       font: 16px/1.5 system-ui, sans-serif; }
main { max-width: 640px; margin: 0 auto; padding: 28px 32px; background: white; border-radius: 22px; }
h1 { margin: 0 0 10px; font-size: 26px; }
p { margin: 0; color: #6b6d80; }
</style>
</head>
<body>
<main>
<h1>%1</h1>
<p>Это образец страницы «%1» из демо VelmoraHub.</p>
</main>
</body>
</html>
)"_s;
    FakeResponse response;
    // One arg() call fills all three places. The title is escaped first, so "A & B" shows as
    // written and a "<" cannot end the title element early, where the demo log reads it.
    response.body = html.arg(title.toHtmlEscaped()).toUtf8();
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    return response;
}

void serve(FakePortal& portal) {
    for (const Page& p : pages())
        portal.server.route(p.path, page(p.title));
    // Built for each request, unlike the fixed pages, because the title depends on the query.
    portal.server.route(protectPath, [](const FakeRequest& request) {
        return page(protectTitle(QUrlQuery(request.url).queryItemValue(u"open"_s)));
    });
    const QString origin = portal.server.origin();
    portal.answerProtectLink([origin](const QJsonObject& body) {
        // Option "keenetic" with subscription 7 gives /protect/enter?open=keenetic&subscription=7.
        // A missing subscription becomes 0, and a missing option stays empty and leads to the
        // general title.
        QUrl url(origin + protectPath);
        url.setQuery(
            QUrlQuery{{u"open"_s, body.value(u"open"_s).toString()},
                      {u"subscription"_s, QString::number(body.value(u"subscription_id"_s).toInteger())}});
        return FakeResponse::json({{"ok", true}, {"url", url.toString(QUrl::FullyEncoded)}});
    });
}

} // namespace DemoPages
