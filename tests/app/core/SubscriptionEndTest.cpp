// Moments for the user: a date with its short time, in a given zone and locale.
#include "SubscriptionEnd.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The process's default locale for one test.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

} // namespace

TEST(SubscriptionEnd, ShortDateTimeIsTheMomentInTheZoneGiven) {
    const LocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    struct Case {
        qint64 seconds;
        int offsetHours;
        QString text;
    };
    // 1,700,000,000 is 14 November 2023, 22:13:20 UTC.
    const Case cases[] = {
        {1'700'000'000, 0, u"14 нояб. 2023, 22:13"_s},
        {1'700'000'000, 3, u"15 нояб. 2023, 01:13"_s},
        {1'700'000'000, -5, u"14 нояб. 2023, 17:13"_s},
        // A missing time is the start of 1970, in the zone's own time.
        {0, 3, u"1 янв. 1970, 03:00"_s},
        {0, -5, u"31 дек. 1969, 19:00"_s},
        // Never read as milliseconds.
        {100'000'000'001, 0, u"16 нояб. 5138, 09:46"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubscriptionEnd::shortDateTime(c.seconds, QTimeZone(c.offsetHours * 3600)), c.text)
            << c.seconds << " " << c.offsetHours;
}

TEST(SubscriptionEnd, ShortDateTimeFollowsTheLocale) {
    const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SubscriptionEnd::shortDateTime(1'700'000'000, QTimeZone(3 * 3600)), u"15 Nov 2023, 1:13 AM"_s);
}
