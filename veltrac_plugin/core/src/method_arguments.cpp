/*
 * Reads typed values out of a call's argument map and turns real pixel values into integers. The
 * getters share one lookup that yields null for whatever cannot be found, so a missing map and a
 * missing key lead to the same default. Range checks come before the casts from real to integer,
 * because in C++ such a cast is undefined when the value does not fit.
 */
#include "veltrac/method_arguments.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltrac_plugin {
namespace {

// A double holds each 32-bit integer exactly, so comparisons with these bounds are exact.
constexpr double kIntMin = std::numeric_limits<int32_t>::min();
constexpr double kIntMax = std::numeric_limits<int32_t>::max();

const ue::EncodableValue* find(const ue::EncodableValue* arguments, std::string_view key) {
    if (arguments == nullptr) {
        return nullptr;
    }
    const auto* map = std::get_if<ue::EncodableMap>(arguments);
    if (map == nullptr) {
        return nullptr;
    }
    // The map is keyed by values, not plain strings, so the name is wrapped. The pointer returned
    // points into the arguments and lasts only as long as they do.
    const auto it = map->find(ue::EncodableValue(std::string(key)));
    return it == map->end() ? nullptr : &it->second;
}

bool inIntRange(double value) {
    return std::isfinite(value) && value >= kIntMin && value <= kIntMax;
}

}  // namespace

double getDoubleArg(const ue::EncodableValue* arguments, std::string_view key, double fallback) {
    const ue::EncodableValue* value = find(arguments, key);
    double result = fallback;
    if (value == nullptr) {
        return fallback;
    }
    // A value of another type matches no branch and leaves the fallback in place.
    if (const auto* d = std::get_if<double>(value)) {
        result = *d;
    } else if (const auto* i = std::get_if<int32_t>(value)) {
        result = *i;
    } else if (const auto* l = std::get_if<int64_t>(value)) {
        result = static_cast<double>(*l);
    }
    // A pixel value past the 32-bit range aims past the edge of any desktop: keep it at that edge.
    return std::isnan(result) ? fallback : std::clamp(result, kIntMin, kIntMax);
}

int getIntArg(const ue::EncodableValue* arguments, std::string_view key, int fallback) {
    const ue::EncodableValue* value = find(arguments, key);
    if (value == nullptr) {
        return fallback;
    }
    if (const auto* i = std::get_if<int32_t>(value)) {
        return *i;
    }
    if (const auto* l = std::get_if<int64_t>(value)) {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*l)));  // the low 32 bits
    }
    if (const auto* d = std::get_if<double>(value)) {
        // 2.9 reads as 2 and -2.9 as -2, while 3e9 is past the range and reads as the fallback.
        return inIntRange(*d) ? static_cast<int>(std::trunc(*d)) : fallback;
    }
    return fallback;
}

std::string getStringArg(const ue::EncodableValue* arguments, std::string_view key) {
    const ue::EncodableValue* value = find(arguments, key);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string();
}

std::vector<std::string> getStringListArg(const ue::EncodableValue* arguments, std::string_view key) {
    std::vector<std::string> items;
    const ue::EncodableValue* value = find(arguments, key);
    const auto* list = value ? std::get_if<ue::EncodableList>(value) : nullptr;
    if (list == nullptr) {
        return items;
    }
    for (const ue::EncodableValue& item : *list) {
        // Items of another type are left out and the rest keep their order.
        if (const auto* text = std::get_if<std::string>(&item)) {
            items.push_back(*text);
        }
    }
    return items;
}

int toPixel(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 1e12 becomes 2147483647, and -7.9 becomes -7.
    return static_cast<int>(std::trunc(std::clamp(value, kIntMin, kIntMax)));
}

}  // namespace veltrac_plugin
