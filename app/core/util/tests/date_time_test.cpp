/*
 * Tests how DateTime reads ISO-8601 text, writes it back and tells instants apart from the way
 * they are held. Tests whose result depends on local time first set the process time zone with a
 * ScopedTimeZone, since mktime and localtime_r consult it. Several run through a table of cases
 * and name the failing text in the message. Several also parse what was written, so that writers
 * and reader must agree.
 */
#include "core/util/date_time.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/util/tests/scoped_time_zone.h"

namespace tandrell::core {
namespace {

using testkit::ScopedTimeZone;

constexpr std::int64_t kTenOClockMarch1 = 1709287200LL * 1'000'000;  // 2024-03-01T10:00:00Z

TEST(DateTimeTest, ParsesZonedTextAsThatUtcInstant) {
    // A zone other than UTC shows that text with "Z" or an offset does not depend on local time.
    ScopedTimeZone zone("Asia/Kolkata");
    struct Case {
        const char* text;
        std::int64_t micros;
    };
    // 12:00 at +02:00 and 04:30 at -0530 are both 10:00 UTC. Digits past the sixth are dropped,
    // not rounded, and a comma may replace the point. In the last case second -1 plus 999999
    // microseconds makes -1.
    const std::vector<Case> cases = {
        {"2024-03-01T10:00:00Z", kTenOClockMarch1},
        {"2024-03-01t10:00:00z", kTenOClockMarch1},
        {"2024-03-01 10:00:00.5Z", kTenOClockMarch1 + 500'000},
        {"2024-03-01T12:00:00+02:00", kTenOClockMarch1},
        {"2024-03-01T04:30:00-0530", kTenOClockMarch1},
        {"2024-03-01T11:00+01", kTenOClockMarch1},
        {"2024-03-01T10:00:00.123456789Z", kTenOClockMarch1 + 123'456},
        {"2024-03-01T10:00:00,000001Z", kTenOClockMarch1 + 1},
        {"1969-12-31T23:59:59.999999Z", -1},
    };
    for (const auto& c : cases) {
        const auto date = DateTime::parseIso8601(c.text);
        ASSERT_TRUE(date) << c.text;
        EXPECT_TRUE(date->isUtc()) << c.text;
        EXPECT_EQ(date->microsecondsSinceEpoch(), c.micros) << c.text;
    }
}

TEST(DateTimeTest, UnzonedTextFollowsTheRequestedReading) {
    ScopedTimeZone zone("Asia/Kolkata");
    // India is 5:30 ahead of UTC, so 15:30 there is the reference instant.
    const auto local = DateTime::parseIso8601("2024-03-01T15:30:00");
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->isUtc());
    EXPECT_EQ(local->microsecondsSinceEpoch(), kTenOClockMarch1);

    const auto utc = DateTime::parseIso8601("2024-03-01T10:00:00", DateTime::Unzoned::utc);
    ASSERT_TRUE(utc);
    EXPECT_TRUE(utc->isUtc());
    EXPECT_EQ(utc->microsecondsSinceEpoch(), kTenOClockMarch1);

    // A date without a time means midnight, ten hours before the reference.
    const auto dateOnly = DateTime::parseIso8601("2024-03-01", DateTime::Unzoned::utc);
    ASSERT_TRUE(dateOnly);
    EXPECT_EQ(dateOnly->microsecondsSinceEpoch(), kTenOClockMarch1 - 10LL * 3600 * 1'000'000);
}

TEST(DateTimeTest, RejectsTextThatIsNotIsoDateTime) {
    // Some texts fail while being read, such as "+99999-01-01" with only five year digits. Others
    // have impossible fields, such as "2023-02-29" outside a leap year, or leave text over: in
    // "2024-03-01Z" the "Z" is not read, because a zone may only follow a time.
    for (const char* text :
         {"", "yesterday", "2024-3-01", "2024-13-01T00:00:00", "2024-02-30T00:00:00", "2023-02-29",
          "2024-03-01T24:00:00", "2024-03-01T10:60", "2024-03-01T10:00:61", "2024-03-01T10:00:00.",
          "2024-03-01T10:00:00Zjunk", "2024-03-01T10:00:00+2", "2024-03-01T10:00:00+24:00", "2024-03-01T",
          "2024-03-01Z", " 2024-03-01", "2024-03-01T10:0", "+99999-01-01", "1709287200"}) {
        EXPECT_FALSE(DateTime::parseIso8601(text)) << text;
        EXPECT_FALSE(DateTime::parseIso8601(text, DateTime::Unzoned::utc)) << text;
    }
}

// The year is checked on the instant, after the offset, and in local time too: whatever reads can be written
// by every writer and read back.
TEST(DateTimeTest, ReadsOnlyYearsThatEveryWriterCanWrite) {
    struct Case {
        const char* zone;
        const char* text;
        bool reads;
    };
    // An offset can move the year: 23:59:59 at -23:59 falls on the next day in UTC and so in
    // 32768, whereas 00:00:00 at -23:59 is still 23:59 of the same day. So can the zone: the last
    // UTC second of 32767 is 05:29:59 on the next day in India, and the last one in New York is
    // already 32768 in UTC.
    const std::vector<Case> cases = {
        {"UTC", "+032767-12-31T23:59:59Z", true},
        {"UTC", "+032767-12-31T23:59:59-23:59", false},
        {"UTC", "+032767-12-31T00:00:00-23:59", true},
        {"UTC", "-032767-01-01T00:00:00Z", true},
        {"UTC", "-032767-01-01T00:00:00+00:01", false},
        {"UTC", "+032768-01-01T23:58:59.000Z", false},
        {"Asia/Kolkata", "+032767-12-31T23:59:59Z", false},
        {"America/New_York", "+032767-12-31T12:00:00", true},
        {"America/New_York", "+032767-12-31T23:59:59", false},
        {"Asia/Kolkata", "-032767-01-01T00:00:00", false},
    };
    for (const auto& c : cases) {
        // Stays in force for the whole round, as the writers below must use the zone the text was
        // read in.
        ScopedTimeZone zone(c.zone);
        const auto date = DateTime::parseIso8601(c.text);
        ASSERT_EQ(date.has_value(), c.reads) << c.zone << " " << c.text;
        if (!date) {
            continue;
        }
        // toUtc() and toLocal() keep the instant, so each accepted text is also written in the
        // form it was not read in.
        for (const DateTime& held : {date->toUtc(), date->toLocal()}) {
            EXPECT_TRUE(DateTime::parseIso8601(held.toIso8601())) << c.text << " as " << held.toIso8601();
            EXPECT_TRUE(DateTime::parseIso8601(held.toZonedIso8601(), DateTime::Unzoned::local,
                                               DateTime::Offset::local))
                << c.text << " as " << held.toZonedIso8601();
        }
    }
}

// New York repeats 01:00-01:59 local on 2024-11-03 (05:00-06:59 UTC).
TEST(DateTimeTest, ZonedTextNamesOneInstantEvenInARepeatedHour) {
    ScopedTimeZone zone("America/New_York");
    constexpr std::int64_t kFirstHalfPastOne = 1730611800LL * 1'000'000;  // 2024-11-03T05:30:00Z
    constexpr std::int64_t kHour = 3600LL * 1'000'000;
    struct Case {
        DateTime date;
        const char* zoned;
    };
    // The first two rows show the same wall clock an hour apart; only -04:00 before the change and
    // -05:00 after it tell them apart.
    const std::vector<Case> cases = {
        {DateTime::fromMicrosecondsSinceEpoch(kFirstHalfPastOne, false), "2024-11-03T01:30:00.000-04:00"},
        {DateTime::fromMicrosecondsSinceEpoch(kFirstHalfPastOne + kHour, false),
         "2024-11-03T01:30:00.000-05:00"},
        {DateTime::fromMicrosecondsSinceEpoch(kFirstHalfPastOne + 45, false),
         "2024-11-03T01:30:00.000045-04:00"},
        {DateTime::fromMicrosecondsSinceEpoch(kFirstHalfPastOne, true), "2024-11-03T05:30:00.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.date.toZonedIso8601(), c.zoned);
        // Offset::local brings the date back held as local, which equality demands. The "Z" row
        // stays UTC, as its zone is not numeric.
        const auto back = DateTime::parseIso8601(c.zoned, DateTime::Unzoned::local, DateTime::Offset::local);
        ASSERT_TRUE(back) << c.zoned;
        EXPECT_EQ(*back, c.date) << c.zoned << " reads back as the same instant, held the same way";
        const auto standard = DateTime::parseIso8601(c.zoned);
        ASSERT_TRUE(standard);
        EXPECT_EQ(*standard, c.date.toUtc()) << "the standard reading gives the instant in UTC";
    }
    // The wall-clock text alone cannot tell the two half past ones apart.
    const auto unzoned = DateTime::parseIso8601("2024-11-03T01:30:00.000");
    // The instant is left unchecked, because mktime may pick either one when tm_isdst is -1.
    ASSERT_TRUE(unzoned);
    EXPECT_FALSE(unzoned->isUtc());
}

TEST(DateTimeTest, ZonedTextOfAnOffsetInOddSecondsIsUtc) {
    ScopedTimeZone zone("Europe/Amsterdam");  // +00:19:32 until 1937
    const auto old = DateTime::parseIso8601("1920-06-01T12:00:00");
    ASSERT_TRUE(old);
    // Secures the premise: with an offset in whole minutes the text would rightly not end in "Z".
    ASSERT_NE(old->utcOffsetSeconds() % 60, 0);
    const std::string text = old->toZonedIso8601();
    EXPECT_EQ(text.back(), 'Z') << text;
    // Compares microseconds, not dates, since the text comes back as UTC while the old date is
    // local.
    EXPECT_EQ(DateTime::parseIso8601(text)->microsecondsSinceEpoch(), old->microsecondsSinceEpoch());
}

TEST(DateTimeTest, WritesIsoTextAndTextForm) {
    ScopedTimeZone zone("Asia/Kolkata");
    struct Case {
        DateTime date;
        const char* iso;
        const char* text;
    };
    // The ISO text shows six fraction digits if the last three are not all zero; the log text
    // stops at three, so 123456 becomes ".123". The third row is local and thus reads 15:30
    // without "Z".
    const std::vector<Case> cases = {
        {DateTime::fromMicrosecondsSinceEpoch(kTenOClockMarch1, true), "2024-03-01T10:00:00.000Z",
         "2024-03-01 10:00:00.000Z"},
        {DateTime::fromMicrosecondsSinceEpoch(kTenOClockMarch1 + 123'456, true),
         "2024-03-01T10:00:00.123456Z", "2024-03-01 10:00:00.123Z"},
        {DateTime::fromMicrosecondsSinceEpoch(kTenOClockMarch1 + 7'000, false), "2024-03-01T15:30:00.007",
         "2024-03-01 15:30:00.007"},
        {DateTime::fromMicrosecondsSinceEpoch(-1, true), "1969-12-31T23:59:59.999999Z",
         "1969-12-31 23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.date.toIso8601(), c.iso);
        EXPECT_EQ(c.date.toString(), c.text);
        // The default readings suffice here: "Z" gives UTC and unzoned text gives local time.
        const auto back = DateTime::parseIso8601(c.date.toIso8601());
        ASSERT_TRUE(back) << c.iso;
        EXPECT_EQ(*back, c.date) << c.iso;
    }
}

TEST(DateTimeTest, EqualityNeedsTheSameInstantAndTheSameZoneFlag) {
    const auto utc = DateTime::fromMicrosecondsSinceEpoch(5, true);
    EXPECT_EQ(utc, DateTime::fromMicrosecondsSinceEpoch(5, true));
    // toLocal() changes only the flag, which alone makes the two unequal.
    EXPECT_NE(utc, utc.toLocal());
    EXPECT_NE(utc, DateTime::fromMicrosecondsSinceEpoch(6, true));
    EXPECT_EQ(utc.toLocal().toUtc(), utc);
}

TEST(DateTimeTest, LocalOffsetIsTheOneInForceAtTheInstant) {
    ScopedTimeZone zone("America/New_York");
    const auto winter = *DateTime::parseIso8601("2024-01-15T12:00:00Z");
    const auto summer = *DateTime::parseIso8601("2024-07-15T12:00:00Z");
    // The offset depends on the date held, not on the day of the test run: -18000 seconds in
    // January, -14400 in July.
    EXPECT_EQ(winter.toLocal().utcOffsetSeconds(), -5 * 3600);
    EXPECT_EQ(summer.toLocal().utcOffsetSeconds(), -4 * 3600);
    EXPECT_EQ(summer.utcOffsetSeconds(), 0);
    // 12:00 UTC less the four hours of summer time.
    EXPECT_EQ(summer.toLocal().civil().hour, 8);
}

}  // namespace
}  // namespace tandrell::core
