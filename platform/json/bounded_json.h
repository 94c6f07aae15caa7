#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>

namespace platform::json {

// JSON that comes from outside (servers, peers, files on disk, stored state) is read only through here, so
// that no value deeper than kMaxDepth ever exists in the process: copying, comparing or printing a value
// recurses once per level.
inline constexpr int kMaxDepth = 128;

// The text is not JSON, or is nested deeper than kMaxDepth. The message names the position, never the text.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses `text` as one JSON document, keeping member order. Takes time linear in the text, however many
// members an object has; a member name given twice keeps its first place and its last value.
nlohmann::ordered_json parse(std::string_view text);

// The nesting depth of `value` is at most `limit` (a scalar has depth 0); walks iteratively.
bool withinDepth(const nlohmann::ordered_json& value, int limit = kMaxDepth);

}  // namespace platform::json
