#include "platform/gateway/json_fields.h"

#include "platform/gateway/jsep.h"

namespace platform::gateway::fields {

QString text(const nlohmann::ordered_json& object, const char* key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool flag(const nlohmann::ordered_json& object, const char* key, bool fallback) {
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

int integer(const nlohmann::ordered_json& object, const char* key, int fallback) {
    return optionalInteger(object, key).value_or(fallback);
}

std::optional<int> optionalInteger(const nlohmann::ordered_json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<int>();
}

QString id(const nlohmann::ordered_json& object, const char* key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() ? idText(*it) : QString();
}

const nlohmann::ordered_json& list(const nlohmann::ordered_json& object, const char* key) {
    static const nlohmann::ordered_json empty = nlohmann::ordered_json::array();
    if (!object.is_object())
        return empty;
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

}  // namespace platform::gateway::fields
