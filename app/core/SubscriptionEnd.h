#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

struct VPNSubscription;

// When a subscription ends, as the portal sends it: seconds since 1970, or milliseconds above
// 100,000,000,000. Every reader of an end time goes through here.
namespace SubscriptionEnd {

// The end in seconds since 1970; none for a missing, zero or negative end.
std::optional<double> seconds(std::optional<qint64> expiresAt);

// Whole days left at `now`, rounded up (one second left is one day); 0 once ended; none without an end.
std::optional<qint64> paidDaysLeft(const VPNSubscription& subscription, const QDateTime& now);

// A date in the user's locale, abbreviated and without a time ("5 мар. 2027").
QString shortDate(const QDate& date);

// The moment `seconds` after 1970 in `zone` (the user's own unless given), the date as shortDate and a
// short time ("5 мар. 2027, 14:05"). Seconds only: a time shown this way is never read as milliseconds.
QString shortDateTime(qint64 seconds, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace SubscriptionEnd
