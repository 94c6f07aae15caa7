#pragma once

#include "core/models/json.h"

#include <optional>
#include <string>
#include <string_view>

// Member readers for the hand-written JSON forms of the call side; failures are
// core::models::JsonReadException naming the key.
namespace tandrell::calls::json_read {

using core::models::Json;

const Json& object(const Json& json);
std::string requiredText(const Json& object, std::string_view key);
std::optional<std::string> optionalText(const Json& object, std::string_view key);
bool requiredBool(const Json& object, std::string_view key);
// Missing or null read as `fallback`.
bool boolOr(const Json& object, std::string_view key, bool fallback);
// The member, or null when missing.
const Json& member(const Json& object, std::string_view key);
// Runs `read` on a member, naming its key when it fails.
template <class Read>
auto inMember(std::string_view key, Read&& read) -> decltype(read());

Json textOrNull(const std::optional<std::string>& value);

}  // namespace tandrell::calls::json_read

#include "core/models/json_read_exception.h"

template <class Read>
auto tandrell::calls::json_read::inMember(std::string_view key, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (core::models::JsonReadException& error) {
        error.enterKey(key);
        throw;
    }
}
