#pragma once

#include "FakeHttpServer.h"

#include <QList>
#include <QString>

class FakePortal;

// The portal's web pages that the application opens, in the web view or in the browser: the demo serves
// a small sample of each, titled as the page, in place of the portal's own.
namespace DemoPages {

struct Page {
    QString path;
    QString title;
};

// The pages at fixed addresses.
QList<Page> pages();

// The protection page the portal hands out for an option of the service cards ("connect", "keenetic").
inline const QString protectPath = QStringLiteral("/protect/enter");
QString protectTitle(const QString& option);

// The sample page of `title`: plain HTML, with no request of its own.
FakeResponse page(const QString& title);

// Serves every page, and answers the request for a protection page's link with that page.
void serve(FakePortal& portal);

} // namespace DemoPages
