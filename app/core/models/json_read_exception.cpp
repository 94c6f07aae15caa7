/*
 * Builds the message of a failed JSON read while the exception unwinds. The point of failure
 * supplies the expected and found kinds, each enclosing level puts its segment in front of the
 * path, and the enclosing model sets its name. Every such change rebuilds message_, which what()
 * hands out by pointer.
 */
#include "core/models/json_read_exception.h"

#include "core/models/json.h"

namespace tandrell::core::models {

JsonReadException::JsonReadException(std::string expected, std::string found)
    : std::runtime_error("JSON read failed"), expected_(std::move(expected)), found_(std::move(found)) {
    compose();
}

void JsonReadException::enterKey(std::string_view key) {
    prepend(std::string(key));
}

// Invalid UTF-8 in the name is replaced, since a dump that throws here would displace the read
// error being reported.
void JsonReadException::enterMapEntry(std::string_view name) {
    // Escaped so that a member name from outside cannot break the log line.
    prepend("[" + Json(std::string(name)).dump(-1, ' ', true, Json::error_handler_t::replace) + "]");
}

void JsonReadException::enterIndex(std::size_t index) {
    prepend("[" + std::to_string(index) + "]");
}

void JsonReadException::prepend(const std::string& segment) {
    // Only a key needs a dot before it: "name" under index 2 becomes "[2].name", and under key
    // "reactors" then "reactors[2].name".
    if (!path_.empty() && path_.front() != '[') {
        path_.insert(0, ".");
    }
    path_.insert(0, segment);
    compose();
}

void JsonReadException::setModelType(std::string_view type) {
    // A later call replaces the name, so an outer model overwrites that of a nested one.
    modelType_ = type;
    compose();
}

std::string foundKind(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "boolean";
        case Json::value_t::string:
            return "text";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "number";
        case Json::value_t::array:
            return "array";
        case Json::value_t::object:
            return "object";
        default:
            return "another kind";
    }
}

void failRead(std::string_view expected, const Json& found) {
    throw JsonReadException(std::string(expected), foundKind(found));
}

void JsonReadException::compose() {
    message_ = "Cannot read ";
    message_ += modelType_.empty() ? "JSON" : modelType_;
    if (!path_.empty()) {
        message_ += " at " + path_;
    }
    message_ += ": expected " + expected_ + ", found " + found_;
}

}  // namespace tandrell::core::models
