#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/util/date_time.h"

namespace tandrell::core {

class DateFormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server's dates: written as UTC ISO-8601 text; read as the instant the text names (unzoned text is
// UTC) and handed out in local time.
class UtcDateTimeConverter {
public:
    static std::string toJson(const DateTime& date);
    // Throws DateFormatException for text that is not ISO-8601 date-time text.
    static DateTime fromJson(std::string_view text);
};

}  // namespace tandrell::core
