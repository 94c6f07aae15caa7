/*
 * Checks the parts of a decoded reply before callers read them. dataOf unwraps the body, and the
 * require functions then test the kind of a value and throw ResultShapeError naming the key path,
 * such as "result data.token must be a text" for key "data" and member "token".
 */
#include "core/api/result_shape.h"

namespace tandrell::core {

ResultShapeError::ResultShapeError(const std::string& key, const std::string& expected)
    : std::runtime_error("result " + key + " must be " + expected) {}

// The reference points into the response, or to a static null, so the response must outlive its
// use.
const Json& dataOf(const platform::http::Response& response) {
    static const Json kNull;
    if (!response.data.is_object()) {
        throw ResultShapeError("body", "a JSON object");
    }
    const auto it = response.data.find("data");
    return it == response.data.end() ? kNull : *it;
}

const Json& requireObject(const Json& value, const std::string& key) {
    if (!value.is_object()) {
        throw ResultShapeError(key, "a JSON object");
    }
    return value;
}

const Json& requireArray(const Json& value, const std::string& key) {
    if (!value.is_array()) {
        throw ResultShapeError(key, "a JSON array");
    }
    return value;
}

std::int64_t requireInteger(const Json& value, const std::string& key) {
    if (!value.is_number_integer()) {
        throw ResultShapeError(key, "an integer");
    }
    return value.get<std::int64_t>();
}

std::string requireTextMember(const Json& value, const std::string& key, const char* member) {
    const Json& object = requireObject(value, key);
    const auto it = object.find(member);
    if (it == object.end() || !it->is_string()) {
        throw ResultShapeError(key + "." + member, "a text");
    }
    return it->get<std::string>();
}

// A missing member and an explicit null both give nullopt; another kind, such as a number, still
// throws.
std::optional<std::string> optionalTextMember(const Json& value, const std::string& key, const char* member) {
    const Json& object = requireObject(value, key);
    const auto it = object.find(member);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw ResultShapeError(key + "." + member, "a text or nothing");
    }
    return it->get<std::string>();
}

}  // namespace tandrell::core
