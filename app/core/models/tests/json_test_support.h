#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/models/json.h"
#include "core/models/json_read_exception.h"
#include "platform/json/bounded_json.h"

namespace tandrell::core::models::testkit {

// As the client reads outside text.
inline Json parse(const std::string& text) {
    return platform::json::parse(text);
}

// The read error of `read`, or an empty text when it did not fail.
inline std::string readError(const std::function<void()>& read) {
    try {
        read();
    } catch (const JsonReadException& e) {
        return e.what();
    }
    return "";
}

// A copy of `json` with `key` removed, or set to `value` when given.
inline Json withMember(Json json, const std::string& key, const Json* value = nullptr) {
    if (value) {
        json[key] = *value;
    } else {
        json.erase(key);
    }
    return json;
}

}  // namespace tandrell::core::models::testkit
