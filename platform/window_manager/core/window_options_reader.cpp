/*
 * Checks and converts the loosely typed option map into a WindowOptions. Each member is looked up,
 * tested for its kind and range, and then copied, so the result does not depend on the map
 * afterwards. Absent and null members both stay unset, and a bad one throws, so callers get either
 * a complete result or none.
 */
#include "window_manager/window_options_reader.h"

#include <limits>
#include <string>

#include "window_manager/channel_contract.h"

namespace platform::window_manager {
namespace {

// Returns a pointer into the map, valid only while the map lives unchanged. A key holding null is
// treated like a missing key.
const ue::EncodableValue* member(const ue::EncodableMap& map, const char* key) {
    auto found = map.find(ue::EncodableValue(key));
    if (found == map.end() || found->second.isNull()) {
        return nullptr;
    }
    return &found->second;
}

bool isInteger(const ue::EncodableValue& value) {
    return std::holds_alternative<int32_t>(value) || std::holds_alternative<int64_t>(value);
}

// Sizes are logical pixels: negative or absurd values are a caller's mistake.
std::optional<int> readSize(const ue::EncodableMap& map, const char* key) {
    const ue::EncodableValue* value = member(map, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    constexpr int64_t kLargest = 1 << 16;
    // The kind is tested first, so longValue runs only on an integer. Zero and 65536 pass; -1 and
    // 65537 throw. This range also makes the cast to int below lossless.
    if (!isInteger(*value) || value->longValue() < 0 || value->longValue() > kLargest) {
        throw InvalidArgumentError(std::string("Expected a size for ") + key);
    }
    return int(value->longValue());
}

std::optional<bool> readBool(const ue::EncodableMap& map, const char* key) {
    const ue::EncodableValue* value = member(map, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!std::holds_alternative<bool>(*value)) {
        throw InvalidArgumentError(std::string("Expected bool ") + key);
    }
    return std::get<bool>(*value);
}

}  // namespace

uint32_t readColor(const ue::EncodableValue& value, const char* what) {
    // Both integer kinds are needed: 0x7F000000 fits an int32, but 0xFF000000, or 4278190080,
    // needs an int64. The range 0 to 4294967295 keeps the final cast exact.
    if (!isInteger(value) || value.longValue() < 0 ||
        value.longValue() > int64_t(std::numeric_limits<uint32_t>::max())) {
        throw InvalidArgumentError(std::string("Expected a 0xAARRGGBB colour for ") + what);
    }
    return uint32_t(value.longValue());
}

WindowOptions readWindowOptions(const ue::EncodableValue& arguments) {
    const auto* map = std::get_if<ue::EncodableMap>(&arguments);
    if (map == nullptr) {
        throw InvalidArgumentError("Expected a map of window options");
    }
    // Members are read in a fixed order, which decides the error reported when several are bad: a
    // wrong width is named before a wrong title. Keys not asked for here are ignored.
    WindowOptions options;
    options.width = readSize(*map, option::kWidth);
    options.height = readSize(*map, option::kHeight);
    options.minimumWidth = readSize(*map, option::kMinimumWidth);
    options.minimumHeight = readSize(*map, option::kMinimumHeight);
    // Center has no unset state, so a missing or null member becomes false.
    options.center = readBool(*map, option::kCenter).value_or(false);
    options.skipTaskbar = readBool(*map, option::kSkipTaskbar);
    if (const ue::EncodableValue* title = member(*map, option::kTitle)) {
        if (!std::holds_alternative<std::string>(*title)) {
            throw InvalidArgumentError(std::string("Expected text ") + option::kTitle);
        }
        options.title = std::get<std::string>(*title);
    }
    if (const ue::EncodableValue* color = member(*map, option::kBackgroundColor)) {
        options.backgroundColor = readColor(*color, option::kBackgroundColor);
    }
    return options;
}

}  // namespace platform::window_manager
