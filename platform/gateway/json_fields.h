#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// Lenient readers for gateway messages: a missing or mistyped member gives the default.
namespace platform::gateway::fields {

QString text(const nlohmann::ordered_json& object, const char* key);
bool flag(const nlohmann::ordered_json& object, const char* key, bool fallback = false);
int integer(const nlohmann::ordered_json& object, const char* key, int fallback = 0);
std::optional<int> optionalInteger(const nlohmann::ordered_json& object, const char* key);
// An id member as text (string ids, or numbers without them).
QString id(const nlohmann::ordered_json& object, const char* key);
const nlohmann::ordered_json& list(const nlohmann::ordered_json& object, const char* key);

}  // namespace platform::gateway::fields
