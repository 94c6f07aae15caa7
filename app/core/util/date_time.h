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

    DateTime() = default;
    static DateTime fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc = false);
    static DateTime now();
    // Local wall-clock fields, or UTC fields when isUtc.
    static std::optional<DateTime> fromCivil(const CivilTime& civil, bool isUtc);

    // ISO-8601 date-time text: date, optional time after "T" or a blank, optional fraction, optional "Z" or
    // numeric offset. Zoned text gives a UTC date at that instant; unzoned text follows `unzoned`.
    static std::optional<DateTime> parseIso8601(std::string_view text, Unzoned unzoned = Unzoned::local);

    std::int64_t microsecondsSinceEpoch() const { return micros_; }
    bool isUtc() const { return utc_; }
    DateTime toUtc() const { return {micros_, true}; }
    DateTime toLocal() const { return {micros_, false}; }
    CivilTime civil() const;
    // Offset from UTC in seconds in force at this instant (0 for UTC dates).
    long utcOffsetSeconds() const;

    // "2024-03-01T10:00:00.000", microseconds only when not zero, "Z" only for UTC dates.
    std::string toIso8601() const;
    // "2024-03-01 10:00:00.000", "Z" appended for UTC dates; for log lines.
    std::string toString() const;

    bool operator==(const DateTime&) const = default;

private:
    DateTime(std::int64_t micros, bool utc) : micros_(micros), utc_(utc) {}

    std::int64_t micros_ = 0;
    bool utc_ = true;
};

}  // namespace tandrell::core
