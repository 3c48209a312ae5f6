#pragma once

#include <QString>

// The tab that shows a page of the portal: its heading and the destination its address comes from.
namespace ServicePageRoutes {

struct Page {
    QString key; // the model's destination
    QString title;
    QString subtitle;

    friend bool operator==(const Page&, const Page&) = default;
};

Page servicePage(qint64 tab);

} // namespace ServicePageRoutes
