#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Readers for gateway messages. The lenient ones never throw: a missing or mistyped member gives the default.
namespace platform::gateway::fields {

QString text(const nlohmann::ordered_json& object, const char* key);
bool flag(const nlohmann::ordered_json& object, const char* key, bool fallback = false);
// The one reader of numbers: a member that holds exactly a T (an integer in T's range, or a real without a
// fraction inside it); anything else, out of range included, gives nothing. T is int, qint64 or quint64.
template <class T>
std::optional<T> number(const nlohmann::ordered_json& object, const char* key);
int integer(const nlohmann::ordered_json& object, const char* key, int fallback = 0);
// An id member as text (string ids, or numbers without them).
QString id(const nlohmann::ordered_json& object, const char* key);
const nlohmann::ordered_json& list(const nlohmann::ordered_json& object, const char* key);
// The member itself, or null when the object has none.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key);

// The id of what a "success" reply created ("data"."id"); warns and throws GatewayProtocolError when there is
// none.
quint64 createdId(const nlohmann::ordered_json& reply, const char* request);

}  // namespace platform::gateway::fields
