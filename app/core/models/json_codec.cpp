/*
 * Turns a JSON member name into an integer map key, taking the whole name or throwing.
 */
#include "core/models/json_codec.h"

#include <charconv>

namespace tandrell::core::models {

std::int64_t MapKey<std::int64_t>::read(const std::string& name) {
    std::int64_t key = 0;
    const char* begin = name.data();
    const char* end = name.data() + name.size();
    // from_chars accepts a leading minus but not a plus, so the plus is skipped by hand.
    if (begin != end && *begin == '+') {
        ++begin;  // "+12" names 12 too, but "+-12" does not parse
        if (begin != end && *begin == '-') {
            // Emptying the range forces the throw below.
            begin = end;
        }
    }
    const auto result = std::from_chars(begin, end, key);
    // Refuses "", "12a" (parsing stops before the end) and 9223372036854775808 (out of range).
    if (begin == end || result.ec != std::errc() || result.ptr != end) {
        throw JsonReadException("decimal integer member names", "another member name");
    }
    return key;
}

}  // namespace tandrell::core::models
