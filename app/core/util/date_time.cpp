/*
 * Converts between instants counted in microseconds since 1970 and calendar fields, ISO-8601 text
 * and log text. Parsing runs a Reader over the text into a CivilTime, checks the fields, turns
 * them into an instant and lastly checks the year of that instant; writing goes the other way,
 * through civil() into formatDate. UTC fields are computed with std::chrono, whereas local ones go
 * through mktime and localtime_r and so depend on the process time zone. Instants are divided into
 * seconds rounding down, so that those before 1970 keep a microsecond part from 0 to 999999.
 */
#include "core/util/date_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

namespace tandrell::core {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Rounds down where "/" rounds towards zero: -1 / 1000000 is 0 with remainder -1, so the result
// becomes -1. The divisor must be positive, since the remainder takes its sign from the value
// alone.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if (value % divisor < 0) {
        --quotient;
    }
    return quotient;
}

// Needs fields that passed isValidCivil, as the day count of an impossible date is unspecified.
// 2024-03-01T10:00:00 is day 19783, so 19783 * 86400 + 36000 = 1709287200.
std::int64_t utcSeconds(const CivilTime& c) {
    using namespace std::chrono;
    const sys_days days{year{c.year} / month{static_cast<unsigned>(c.month)} /
                        day{static_cast<unsigned>(c.day)}};
    return std::int64_t{days.time_since_epoch().count()} * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

CivilTime fromTm(const std::tm& tm, int microsecond) {
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, microsecond};
}

// The limit of std::chrono::year, which reaches from -32767 to 32767.
constexpr int kMaxYear = 32767;

bool inYearRange(int year) {
    return year >= -kMaxYear && year <= kMaxYear;
}

bool isValidCivil(const CivilTime& c) {
    using namespace std::chrono;
    // The ranges are checked before the date is built, because chrono's types hold unspecified
    // values for numbers they cannot represent. ok() then refuses days the month lacks, such as
    // 2024-02-30.
    if (!inYearRange(c.year) || c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31) {
        return false;
    }
    const year_month_day date{year{c.year}, month{static_cast<unsigned>(c.month)},
                              day{static_cast<unsigned>(c.day)}};
    return date.ok() && c.hour >= 0 && c.hour < 24 && c.minute >= 0 && c.minute < 60 && c.second >= 0 &&
           c.second < 60 && c.microsecond >= 0 && c.microsecond < kMicrosPerSecond;
}

// The calendar year of the instant lies in range both in UTC and in local time.
bool yearsInRange(std::int64_t micros) {
    const auto whole = static_cast<std::time_t>(floorDiv(micros, kMicrosPerSecond));
    std::tm tm{};
    if (gmtime_r(&whole, &tm) == nullptr || !inYearRange(tm.tm_year + 1900)) {
        return false;
    }
    // East of Greenwich the local year can be one ahead: the last second of 32767 in UTC already
    // belongs to 32768 in India.
    return localtime_r(&whole, &tm) != nullptr && inYearRange(tm.tm_year + 1900);
}

// A small cursor over the text; every reader returns false on a mismatch.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    bool accept(char c) {
        if (!atEnd() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool acceptAny(std::string_view set, char* which = nullptr) {
        if (!atEnd() && set.find(text_[pos_]) != std::string_view::npos) {
            if (which) {
                *which = text_[pos_];
            }
            ++pos_;
            return true;
        }
        return false;
    }
    // Takes exactly `count` digits and writes `out` only on success. A failure leaves pos_ behind
    // the digits already read, so callers must give up rather than try another form.
    bool digits(int count, int& out) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (atEnd() || text_[pos_] < '0' || text_[pos_] > '9') {
                return false;
            }
            value = value * 10 + (text_[pos_++] - '0');
        }
        out = value;
        return true;
    }
    bool nextIsDigit() const { return !atEnd() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
    // One or more digits of a fraction of a second; digits past the sixth are dropped.
    bool fraction(int& micros) {
        if (!nextIsDigit()) {
            return false;
        }
        int value = 0;
        int used = 0;
        // Dropped digits are still consumed, or the zone behind them could not be read.
        // ".123456789" gives 123456; ".5" gives 5, which the loop below pads to 500000.
        while (nextIsDigit()) {
            if (used < 6) {
                value = value * 10 + (text_[pos_] - '0');
                ++used;
            }
            ++pos_;
        }
        for (; used < 6; ++used) {
            value *= 10;
        }
        micros = value;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A signed year has six digits and an unsigned one four, matching what formatDate writes outside
// and inside 0 to 9999.
bool readYear(Reader& in, int& year) {
    char sign = 0;
    if (in.acceptAny("+-", &sign)) {
        if (!in.digits(6, year)) {
            return false;
        }
        if (sign == '-') {
            year = -year;
        }
        return true;
    }
    return in.digits(4, year);
}

// Missing minutes and seconds keep the 0 they start with. A separator once read demands digits
// behind it, so "10:" and "10:00:00." fail.
bool readTime(Reader& in, CivilTime& c) {
    if (!in.digits(2, c.hour)) {
        return false;
    }
    if (!in.accept(':')) {
        return true;
    }
    if (!in.digits(2, c.minute)) {
        return false;
    }
    if (!in.accept(':')) {
        return true;
    }
    if (!in.digits(2, c.second)) {
        return false;
    }
    if (in.acceptAny(".,")) {
        return in.fraction(c.microsecond);
    }
    return true;
}

// `numeric` tells "+00:00" from "Z".
bool readOffset(Reader& in, std::optional<int>& offsetMinutes, bool& numeric) {
    if (in.acceptAny("Zz")) {
        offsetMinutes = 0;
        return true;
    }
    numeric = true;
    char sign = 0;
    if (!in.acceptAny("+-", &sign)) {
        // No zone counts as success with offsetMinutes left empty. Anything else standing here is
        // caught by the caller's atEnd() check.
        return true;
    }
    int hours = 0;
    int minutes = 0;
    if (!in.digits(2, hours)) {
        return false;
    }
    // Admits "+05:30", "+0530" and "+05".
    if (in.accept(':') || in.nextIsDigit()) {
        if (!in.digits(2, minutes)) {
            return false;
        }
    }
    if (hours > 23 || minutes > 59) {
        return false;
    }
    // The sign covers hours and minutes together: "-0530" gives -(5 * 60 + 30) = -330.
    offsetMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
    return true;
}

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc) {
    return {micros, isUtc};
}

DateTime DateTime::now() {
    using namespace std::chrono;
    return {duration_cast<microseconds>(system_clock::now().time_since_epoch()).count(), false};
}

std::optional<DateTime> DateTime::fromCivil(const CivilTime& civil, bool isUtc) {
    if (!isValidCivil(civil)) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    if (isUtc) {
        seconds = utcSeconds(civil);
    } else {
        std::tm tm{};
        tm.tm_year = civil.year - 1900;
        tm.tm_mon = civil.month - 1;
        tm.tm_mday = civil.day;
        tm.tm_hour = civil.hour;
        tm.tm_min = civil.minute;
        tm.tm_sec = civil.second;
        // Lets mktime find out whether daylight saving time is in force; a fixed value would shift
        // the times of the other season.
        tm.tm_isdst = -1;
        tm.tm_wday = -1;  // left alone by mktime when it fails
        const std::time_t local = std::mktime(&tm);
        // -1 is also the valid instant one second before 1970, so the result alone cannot signal
        // failure. On success mktime sets tm_wday to 0 to 6.
        if (local == static_cast<std::time_t>(-1) && tm.tm_wday == -1) {
            return std::nullopt;
        }
        seconds = local;
    }
    return DateTime{seconds * kMicrosPerSecond + civil.microsecond, isUtc};
}

std::optional<DateTime> DateTime::parseIso8601(std::string_view text, Unzoned unzoned, Offset offset) {
    Reader in(text);
    CivilTime c;
    if (!readYear(in, c.year) || !in.accept('-') || !in.digits(2, c.month) || !in.accept('-') ||
        !in.digits(2, c.day)) {
        return std::nullopt;
    }
    std::optional<int> offsetMinutes;
    bool numericOffset = false;
    if (in.acceptAny("Tt ")) {
        if (!readTime(in, c) || !readOffset(in, offsetMinutes, numericOffset)) {
            return std::nullopt;
        }
    }
    if (!in.atEnd() || !isValidCivil(c)) {
        return std::nullopt;
    }
    std::optional<DateTime> date;
    if (!offsetMinutes) {
        date = fromCivil(c, unzoned == Unzoned::utc);
    } else {
        // An offset says how far the text is ahead of UTC and is therefore subtracted: 12:00 at
        // +02:00 is 10:00 UTC. Text with "Z" stays UTC even under Offset::local.
        const std::int64_t seconds = utcSeconds(c) - std::int64_t{*offsetMinutes} * 60;
        date =
            DateTime{seconds * kMicrosPerSecond + c.microsecond, !(numericOffset && offset == Offset::local)};
    }
    // The offset can carry a year in range out of it ("+032767-12-31T23:59:59-23:59").
    if (!date || !yearsInRange(date->micros_)) {
        return std::nullopt;
    }
    return date;
}

CivilTime DateTime::civil() const {
    const std::int64_t seconds = floorDiv(micros_, kMicrosPerSecond);
    // For micros_ = -1, seconds is -1 and this is 999999, giving 23:59:59.999999 on the last day
    // of 1969.
    const int micros = static_cast<int>(micros_ - seconds * kMicrosPerSecond);
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (utc_ ? gmtime_r(&whole, &tm) == nullptr : localtime_r(&whole, &tm) == nullptr) {
        // UTC fields stand in when the local conversion fails, as civil() has no way to report an
        // error.
        gmtime_r(&whole, &tm);
    }
    return fromTm(tm, micros);
}

long DateTime::utcOffsetSeconds() const {
    if (utc_) {
        return 0;
    }
    const std::time_t whole = static_cast<std::time_t>(floorDiv(micros_, kMicrosPerSecond));
    std::tm tm{};
    return localtime_r(&whole, &tm) ? tm.tm_gmtoff : 0;
}

namespace {

std::string formatDate(const CivilTime& c, char separator, bool withMicros, bool utc) {
    char text[64];
    int length = 0;
    if (c.year >= 0 && c.year <= 9999) {
        length = std::snprintf(text, sizeof text, "%04d", c.year);
    } else {
        // The sign is written apart from the digits so that six of them remain: year -5 becomes
        // "-000005".
        length =
            std::snprintf(text, sizeof text, "%c%06d", c.year < 0 ? '-' : '+', c.year < 0 ? -c.year : c.year);
    }
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                            "-%02d-%02d%c%02d:%02d:%02d.%03d", c.month, c.day, separator, c.hour, c.minute,
                            c.second, c.microsecond / 1000);
    // 7000 microseconds end as ".007", and 123456 as ".123456", or ".123" without withMicros.
    if (withMicros && c.microsecond % 1000 != 0) {
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%03d",
                                c.microsecond % 1000);
    }
    std::string result(text, static_cast<std::size_t>(length));
    if (utc) {
        result += 'Z';
    }
    return result;
}

}  // namespace

std::string DateTime::toIso8601() const {
    return formatDate(civil(), 'T', true, utc_);
}

std::string DateTime::toZonedIso8601() const {
    const long offset = utcOffsetSeconds();
    if (utc_ || offset % 60 != 0) {
        return toUtc().toIso8601();
    }
    // Without its sign, -16200 seconds gives 270 minutes and thus "-04:30"; a negative value would
    // put minus signs into the fields.
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return toIso8601() + zone;
}

std::string DateTime::toString() const {
    return formatDate(civil(), ' ', false, utc_);
}

}  // namespace tandrell::core
