/*
 * Reads single members out of a JSON object by key and expected type. The typed readers look a key
 * up through `member`, which folds a missing key into null, and report a wrong type with
 * `failRead`. Their checks run inside `inMember`, which adds the key to the exception on its way
 * out.
 */
#include "calls/json_read.h"

namespace tandrell::calls::json_read {
namespace {
// One static null, so that `member` can return a reference even when the key is absent.
const Json& nullJson() {
    static const Json value;
    return value;
}
}  // namespace

const Json& object(const Json& json) {
    if (!json.is_object()) {
        core::models::failRead("object", json);
    }
    return json;
}

const Json& member(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullJson() : *found;
}

std::string requiredText(const Json& object, std::string_view key) {
    return inMember(key, [&] {
        const Json& value = member(object, key);
        if (!value.is_string()) {
            core::models::failRead("string", value);
        }
        return value.get<std::string>();
    });
}

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
    return inMember(key, [&]() -> std::optional<std::string> {
        const Json& value = member(object, key);
        // Only absence and null give an empty result; a number here still fails.
        if (value.is_null()) {
            return std::nullopt;
        }
        if (!value.is_string()) {
            core::models::failRead("string", value);
        }
        return value.get<std::string>();
    });
}

bool requiredBool(const Json& object, std::string_view key) {
    return inMember(key, [&] {
        const Json& value = member(object, key);
        if (!value.is_boolean()) {
            core::models::failRead("bool", value);
        }
        return value.get<bool>();
    });
}

bool boolOr(const Json& object, std::string_view key, bool fallback) {
    const Json& value = member(object, key);
    if (value.is_null()) {
        return fallback;
    }
    // A present value of the wrong type fails rather than falling back: "yes" throws even when
    // `fallback` is true.
    return requiredBool(object, key);
}

Json textOrNull(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace tandrell::calls::json_read
