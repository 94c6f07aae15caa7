/*
 * Checks the writing of dates from LDML patterns, with instants given in UTC and expected texts in
 * Berlin time. The first test runs a table of patterns in US English around clock changes and
 * midnight; the second compares day, month and day-half names with what QLocale itself gives. Both
 * depend on the process time zone, since localAt() converts to local time.
 */
#include "platform/ui/ldml_date_format.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// Local time at an instant given in UTC (the test runs under TZ=Europe/Berlin).
QDateTime localAt(const char* utc) {
    // The trailing Z makes the parsed value UTC; without it the text would be read as local time
    // and the conversion would change nothing.
    return QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODateWithMs).toLocalTime();
}

TEST(LdmlDateFormat, WritesEachFieldInTheLocalZoneAcrossAClockChange) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // At 22:30 UTC on 31 March Berlin is already at 00:30 on 1 April, so both hour and date roll
    // over. At 12:30 local, K (0 to 11) gives 0 and k (1 to 24) gives 12. Two quotes in a row
    // print one, and an unclosed quote runs to the end.
    const struct {
        const char* utc;
        const char* pattern;
        const char* expected;
    } cases[] = {
        // Berlin moves from +01:00 to +02:00 at 01:00 UTC on 31 March 2024, and back on 27 October.
        {"2024-03-31T00:59:00.000Z", "HH:mm", "01:59"},
        {"2024-03-31T01:00:00.000Z", "HH:mm", "03:00"},
        {"2024-10-27T00:30:00.000Z", "H:mm a", "2:30 AM"},
        {"2024-10-27T01:30:00.000Z", "H:mm a", "2:30 AM"},  // the repeated hour
        {"2024-03-31T12:05:09.042Z", "h:mm a", "2:05 PM"},
        {"2024-03-31T22:30:00.000Z", "h:mm a", "12:30 AM"},
        {"2024-03-31T22:30:00.000Z", "dd/MM/yy", "01/04/24"},
        {"2024-03-31T22:30:00.000Z", "d.M.y", "1.4.2024"},
        {"2024-03-31T10:30:00.000Z", "EEE", "Sun"},
        {"2024-03-31T10:30:00.000Z", "EEEE, MMMM d", "Sunday, March 31"},
        {"2024-03-31T10:30:00.000Z", "MMM yyyy", "Mar 2024"},
        {"2024-03-31T10:30:00.000Z", "K:mm k:mm", "0:30 12:30"},
        {"2024-03-31T10:30:05.042Z", "HH:mm:ss.SSS", "12:30:05.042"},
        {"2024-03-31T10:30:00.000Z", "'at' h 'o''clock'", "at 12 o'clock"},
        {"2024-03-31T10:30:00.000Z", "''h''", "'12'"},
        {"2024-03-31T10:30:00.000Z", "h:mm 'unclosed", "12:30 unclosed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLdmlDate(QString::fromLatin1(c.pattern), localAt(c.utc), english),
                  QString::fromLatin1(c.expected))
            << c.utc << " " << c.pattern;
    }
}

TEST(LdmlDateFormat, NamesFollowTheLocale) {
    const QDateTime afternoon = localAt("2024-03-31T13:00:00.000Z");
    // Expected names come from the same QLocale, so differing locale data between Qt installations
    // does not break the test. Qt numbers Sunday as day 7.
    for (const QLocale& locale :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Spanish, QLocale::Spain),
          QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        EXPECT_EQ(formatLdmlDate(QStringLiteral("EEE"), afternoon, locale),
                  locale.dayName(7, QLocale::ShortFormat));
        EXPECT_EQ(formatLdmlDate(QStringLiteral("MMMM"), afternoon, locale),
                  locale.monthName(3, QLocale::LongFormat));
        EXPECT_EQ(formatLdmlDate(QStringLiteral("a"), afternoon, locale), locale.pmText());
        // 13:00 UTC is 15:00 in Berlin; six hours earlier is 09:00, which falls in the morning
        // half.
        EXPECT_EQ(formatLdmlDate(QStringLiteral("a"), afternoon.addSecs(-6 * 3600), locale), locale.amText());
    }
    EXPECT_EQ(formatLdmlDate(QStringLiteral("EEEE"), afternoon, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("Sonntag"));
}

}  // namespace
}  // namespace platform::ui
