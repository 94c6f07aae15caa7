#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tandrell::core {

// Calendar fields of a date in the zone it is held in.
struct CivilTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
};

// An instant with microsecond precision, held either as UTC or as local time. Two dates are equal when they
// denote the same instant and are held the same way.
class DateTime {
public:
    // How text without "Z" or an offset is read.
    enum class Unzoned { local, utc };
    // How text with a numeric offset is held: as UTC (the standard reading), or as local time at that
    // instant (text this client wrote from a local date with toZonedIso8601).
    enum class Offset { utc, local };

    DateTime() = default;
    static DateTime fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc = false);
    static DateTime now();
    // Local wall-clock fields, or UTC fields when isUtc.
    static std::optional<DateTime> fromCivil(const CivilTime& civil, bool isUtc);

    // ISO-8601 date-time text: date, optional time after "T" or a blank, optional fraction, optional "Z" or
    // numeric offset. "Z" gives a UTC date at that instant, an offset follows `offset`, unzoned text follows
    // `unzoned`. Only dates whose year lies within ±32767 both in UTC and in local time are read, so that
    // every writer below can write what was read and every reading reads it back.
    static std::optional<DateTime> parseIso8601(std::string_view text, Unzoned unzoned = Unzoned::local,
                                                Offset offset = Offset::utc);

    std::int64_t microsecondsSinceEpoch() const { return micros_; }
    bool isUtc() const { return utc_; }
    DateTime toUtc() const { return {micros_, true}; }
    DateTime toLocal() const { return {micros_, false}; }
    CivilTime civil() const;
    // Offset from UTC in seconds in force at this instant (0 for UTC dates).
    long utcOffsetSeconds() const;

    // "2024-03-01T10:00:00.000", microseconds only when not zero, "Z" only for UTC dates.
    std::string toIso8601() const;
    // The same naming its zone: "Z" for UTC dates, the offset in force for local ones
    // ("2024-11-03T01:30:00.000-04:00"), so that the text denotes one instant even in a repeated hour. A
    // local offset that is no whole number of minutes (historic mean solar time) is written as UTC.
    std::string toZonedIso8601() const;
    // "2024-03-01 10:00:00.000", "Z" appended for UTC dates; for log lines.
    std::string toString() const;

    bool operator==(const DateTime&) const = default;

private:
    DateTime(std::int64_t micros, bool utc) : micros_(micros), utc_(utc) {}

    std::int64_t micros_ = 0;
    bool utc_ = true;
};

}  // namespace tandrell::core
