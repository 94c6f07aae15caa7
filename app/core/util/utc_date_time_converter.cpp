#include "core/util/utc_date_time_converter.h"

namespace tandrell::core {

std::string UtcDateTimeConverter::toJson(const DateTime& date) {
    return date.toUtc().toIso8601();
}

DateTime UtcDateTimeConverter::fromJson(std::string_view text) {
    const auto parsed = DateTime::parseIso8601(text, DateTime::Unzoned::utc);
    if (!parsed) {
        // The text itself stays out of the message: it comes from outside.
        throw DateFormatException("Invalid ISO-8601 date-time text");
    }
    return parsed->toLocal();
}

}  // namespace tandrell::core
