#pragma once

#include "FakeCabinet.h"

#include <QJsonArray>
#include <QJsonObject>

// The sample account's cabinet on the portal's cabinet routes: subscriptions with plans and payments,
// protection, traffic, the devices signed in with one new sign-in to confirm, and support tickets with a
// thread long enough to page back. Confirming the sign-in and ending a session stick; buying protection
// costs what the protection page shows.
namespace DemoCabinet {

// The ticket whose thread has an older page, and the cursor of that page.
constexpr qint64 pagedTicket = 1042;
constexpr qint64 olderPage = 8;

// The overview's payments, which the cabinet lists beside the subscriptions.
QJsonArray payments();

// Serves every cabinet route but the overview, which the account serves; times count back from `now`.
void serve(FakeCabinet& cabinet, FakeHttpServer& server, qint64 now);

} // namespace DemoCabinet
