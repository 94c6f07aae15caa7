#pragma once

#include <cstddef>
#include <string>

#include "core/models/json.h"

namespace tandrell::core::models {

// Any JSON value held by a model. Compares deeply: arrays in order, objects whatever their member order; a
// text never equals a number.
class JsonValue {
public:
    JsonValue() = default;
    JsonValue(Json value) : value_(std::move(value)) {}  // NOLINT: a JSON value is a JsonValue

    const Json& json() const { return value_; }
    bool isNull() const { return value_.is_null(); }

    bool operator==(const JsonValue& other) const { return deepEqual(value_, other.value_); }

    static bool deepEqual(const Json& a, const Json& b);
    static std::size_t deepHash(const Json& value);
    // Texts without quotes, lists "[a, b]", maps "{k: v}", reals with a digit after the point.
    static void appendText(const Json& value, std::string& out);

private:
    static bool sameMembers(const Json& a, const Json& b);

    Json value_;
};

}  // namespace tandrell::core::models
