/*
 * Checks the date converter in both directions under several time zones. A table pairs an input
 * text with its UTC form and its local forms; further tests send dates through toJson() and back,
 * and feed in texts that must be refused. The zone is switched before the conversion under test,
 * because the local result depends on it.
 */
#include "core/util/utc_date_time_converter.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/util/tests/scoped_time_zone.h"

namespace tandrell::core {
namespace {

using testkit::ScopedTimeZone;

struct Expected {
    const char* zone;
    const char* localText;  // the local wall-clock time, as toIso8601 of a local date writes it
};

// One input text with the single instant it stands for and the wall-clock time of that instant in
// one or more zones.
struct ReadCase {
    const char* text;
    const char* utcText;  // the instant, written back by toJson
    std::vector<Expected> local;
};

// New York changes to daylight saving time on 2024-03-10 at 07:00 UTC and back on 2024-11-03 at 06:00 UTC.
const std::vector<ReadCase> kReadCases = {
    {"2024-03-01T10:00:00",
     "2024-03-01T10:00:00.000Z",
     {{"UTC", "2024-03-01T10:00:00.000"},
      {"America/New_York", "2024-03-01T05:00:00.000"},
      {"Asia/Kolkata", "2024-03-01T15:30:00.000"}}},
    {"2024-03-01T10:00:00Z",
     "2024-03-01T10:00:00.000Z",
     {{"UTC", "2024-03-01T10:00:00.000"},
      {"America/New_York", "2024-03-01T05:00:00.000"},
      {"Asia/Kolkata", "2024-03-01T15:30:00.000"}}},
    {"2024-03-01T12:00:00+02:00",
     "2024-03-01T10:00:00.000Z",
     {{"UTC", "2024-03-01T10:00:00.000"}, {"America/New_York", "2024-03-01T05:00:00.000"}}},
    {"2024-07-01T10:00:00.250",
     "2024-07-01T10:00:00.250Z",
     {{"UTC", "2024-07-01T10:00:00.250"},
      {"America/New_York", "2024-07-01T06:00:00.250"},
      {"Asia/Kolkata", "2024-07-01T15:30:00.250"}}},
    {"2024-03-10T06:59:59.999999Z",
     "2024-03-10T06:59:59.999999Z",
     {{"America/New_York", "2024-03-10T01:59:59.999999"}, {"UTC", "2024-03-10T06:59:59.999999"}}},
    {"2024-03-10T07:00:00",
     "2024-03-10T07:00:00.000Z",
     {{"America/New_York", "2024-03-10T03:00:00.000"}, {"Asia/Kolkata", "2024-03-10T12:30:00.000"}}},
    {"2024-11-03T05:30:00Z", "2024-11-03T05:30:00.000Z", {{"America/New_York", "2024-11-03T01:30:00.000"}}},
    {"2024-11-03T06:30:00Z", "2024-11-03T06:30:00.000Z", {{"America/New_York", "2024-11-03T01:30:00.000"}}},
};

// The two November rows are the hard case: 05:30 and 06:30 UTC both show 01:30 in New York, yet
// toJson() must still tell them apart. The local date therefore has to keep its instant, not just
// its clock reading.
TEST(UtcDateTimeConverterTest, ReadsTheInstantAndHandsItOutInLocalTime) {
    for (const auto& c : kReadCases) {
        for (const auto& e : c.local) {
            ScopedTimeZone zone(e.zone);
            const DateTime date = UtcDateTimeConverter::fromJson(c.text);
            EXPECT_FALSE(date.isUtc()) << c.text << " in " << e.zone;
            EXPECT_EQ(date.toIso8601(), e.localText) << c.text << " in " << e.zone;
            EXPECT_EQ(UtcDateTimeConverter::toJson(date), c.utcText) << c.text << " in " << e.zone;
        }
    }
}

TEST(UtcDateTimeConverterTest, WrittenDatesReadBackUnshifted) {
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Australia/Adelaide"}) {
        ScopedTimeZone scoped(zone);
        for (const auto date : {DateTime::now(), *DateTime::parseIso8601("2024-03-10T01:59:00"),
                                *DateTime::parseIso8601("2024-06-30T23:59:59.000001"),
                                DateTime::fromMicrosecondsSinceEpoch(123'456'789'012, true)}) {
            const std::string text = UtcDateTimeConverter::toJson(date);
            // The marker shows that the text names UTC; without it the round trip below would not
            // reveal a text written without a zone, as unzoned text is read as UTC too.
            ASSERT_EQ(text.back(), 'Z');
            // fromJson() hands out local time, so the original is brought to local time before the
            // two are compared.
            EXPECT_EQ(UtcDateTimeConverter::fromJson(text), date.toLocal()) << text << " in " << zone;
        }
    }
}

// For the last text, taking off an offset of -23:59 adds 23 hours and 59 minutes, which moves
// 23:59:59 on 31 December 32767 into the next year.
TEST(UtcDateTimeConverterTest, FailsOnTextThatIsNotADateWithoutEchoingIt) {
    // The last one names year 32768 once its offset is applied, which no reader could read back.
    for (const char* text : {"", "soon", "2024-02-30T10:00:00", "10:00:00", "+032767-12-31T23:59:59-23:59"}) {
        try {
            UtcDateTimeConverter::fromJson(text);
            ADD_FAILURE() << text;
        } catch (const DateFormatException& e) {
            // An empty text is found in every string, so the search for an echo is made just for
            // texts with content.
            if (*text) {
                EXPECT_EQ(std::string(e.what()).find(text), std::string::npos);
            }
        }
    }
}

}  // namespace
}  // namespace tandrell::core
