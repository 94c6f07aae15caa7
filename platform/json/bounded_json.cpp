#include "platform/json/bounded_json.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::json {
namespace {

// Fails when brackets outside strings nest deeper than kMaxDepth; the parser then never builds such a value.
void checkDepth(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) {
                throw ParseError("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels at byte " +
                                 std::to_string(at));
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

}  // namespace

nlohmann::ordered_json parse(std::string_view text) {
    checkDepth(text);
    try {
        return nlohmann::ordered_json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& error) {
        throw ParseError("invalid JSON at byte " + std::to_string(error.byte));
    }
}

bool withinDepth(const nlohmann::ordered_json& value, int limit) {
    std::vector<std::pair<const nlohmann::ordered_json*, int>> pending{{&value, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) {
            continue;
        }
        if (depth + 1 > limit) {
            return false;
        }
        for (const auto& child : *node) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

}  // namespace platform::json
