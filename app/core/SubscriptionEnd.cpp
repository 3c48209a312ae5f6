/*
 * Turns raw end times into seconds, days left and locale text; seconds() settles the unit before
 * paidDaysLeft counts.
 */
#include "SubscriptionEnd.h"

#include "VPNOverview.h"

#include <QLocale>
#include <cmath>

using namespace Qt::StringLiterals;

namespace SubscriptionEnd {

std::optional<double> seconds(std::optional<qint64> expiresAt) {
    if (!expiresAt || *expiresAt <= 0)
        return std::nullopt;
    const double end = double(*expiresAt);
    // 1,800,000,000,000 becomes 1,800,000,000; a value of exactly 100,000,000,000 still counts as
    // seconds. Dividing as double keeps the milliseconds as a fraction.
    return *expiresAt > 100'000'000'000 ? end / 1000 : end;
}

std::optional<qint64> paidDaysLeft(const VPNSubscription& subscription, const QDateTime& now) {
    const std::optional<double> end = seconds(subscription.expiresAt);
    if (!end)
        return std::nullopt;
    const double left = *end - double(now.toMSecsSinceEpoch()) / 1000;
    if (left <= 0)
        return 0;
    // 86,401 seconds left give 2 days, 86,400 give 1.
    return qint64(std::ceil(left / 86400));
}

QString shortDate(const QDate& date) {
    return QLocale().toString(date, u"d MMM yyyy"_s);
}

QString shortDateTime(qint64 seconds, const QTimeZone& zone) {
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds, zone);
    return shortDate(moment.date()) + u", "_s + QLocale().toString(moment.time(), QLocale::ShortFormat);
}

} // namespace SubscriptionEnd
