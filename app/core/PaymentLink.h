#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// A payment page the portal hands back, checked before anything opens it: the scheme as sent is exactly
// "https" (a parsed URL lowercases its scheme, so the text itself is compared), the address parses
// strictly, names a host, and carries no user name or password, which could make the page pose as another
// site. Any host is allowed: payment providers live on their own domains.
namespace PaymentLink {

// The address to open, or nothing when `text` fails the check.
std::optional<QUrl> checked(const QString& text);

} // namespace PaymentLink
