#include "accounts/auth_state.h"

#include "core/models/json_read_exception.h"

#include <functional>
#include <sstream>

namespace tandrell::accounts {

namespace {

using core::models::JsonReadException;

const char* kindOf(const Json& value) {
    return value.type_name();
}

// The member, or nothing when it is missing or null.
const Json* member(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

[[noreturn]] void wrongKind(const char* key, const char* expected, const Json& found) {
    JsonReadException error(expected, kindOf(found));
    error.enterKey(key);
    error.setModelType("AuthState");
    throw error;
}

bool readBool(const Json& json, const char* key) {
    const Json* value = member(json, key);
    if (value == nullptr) {
        return false;
    }
    if (!value->is_boolean()) {
        wrongKind(key, "boolean", *value);
    }
    return value->get<bool>();
}

std::optional<std::string> readText(const Json& json, const char* key) {
    const Json* value = member(json, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongKind(key, "string", *value);
    }
    return value->get<std::string>();
}

std::optional<std::int64_t> readInteger(const Json& json, const char* key) {
    const Json* value = member(json, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (!value->is_number()) {
        wrongKind(key, "number", *value);
    }
    return static_cast<std::int64_t>(value->get<double>());
}

template <class M>
M readModel(const Json& value, const char* key) {
    try {
        return M::fromJson(value);
    } catch (JsonReadException& error) {
        error.enterKey(key);
        throw;
    }
}

std::string optionalText(const std::optional<std::string>& value) {
    return value ? *value : "null";
}

}  // namespace

Json AuthState::toJson() const {
    Json tokens = Json::array();
    for (const auto& token : localPushMessageTokens) {
        tokens.push_back(token.toJson());
    }
    return Json{{"isLoggedIn", isLoggedIn},
                {"isEmailVerified", isEmailVerified},
                {"clientId", clientId ? Json(*clientId) : Json()},
                {"clientName", clientName ? Json(*clientName) : Json()},
                {"clientEmail", clientEmail ? Json(*clientEmail) : Json()},
                {"profilePicture", profilePicture ? profilePicture->toJson() : Json()},
                {"createdAt", createdAt ? Json(createdAt->toIso8601()) : Json()},
                {"localPushMessageTokens", std::move(tokens)},
                {"isDeveloper", isDeveloper}};
}

AuthState AuthState::fromJson(const Json& json) {
    if (!json.is_object()) {
        JsonReadException error("object", kindOf(json));
        error.setModelType("AuthState");
        throw error;
    }
    AuthState state;
    state.isLoggedIn = readBool(json, "isLoggedIn");
    state.isEmailVerified = readBool(json, "isEmailVerified");
    state.clientId = readInteger(json, "clientId");
    state.clientName = readText(json, "clientName");
    state.clientEmail = readText(json, "clientEmail");
    if (const Json* picture = member(json, "profilePicture")) {
        state.profilePicture = readModel<core::models::ProfilePicturePayload>(*picture, "profilePicture");
    }
    if (const auto created = readText(json, "createdAt")) {
        state.createdAt = core::DateTime::parseIso8601(*created);
        if (!state.createdAt) {
            wrongKind("createdAt", "ISO-8601 date", json.at("createdAt"));
        }
    }
    if (const Json* tokens = member(json, "localPushMessageTokens")) {
        if (!tokens->is_array()) {
            wrongKind("localPushMessageTokens", "array", *tokens);
        }
        for (const Json& token : *tokens) {
            state.localPushMessageTokens.push_back(
                readModel<core::models::PushMessageToken>(token, "localPushMessageTokens"));
        }
    }
    state.isDeveloper = readBool(json, "isDeveloper");
    return state;
}

std::string AuthState::toString() const {
    std::ostringstream out;
    out << std::boolalpha << "AuthState(isLoggedIn: " << isLoggedIn
        << ", accessToken: " << (accessToken ? "<present>" : "null")
        << ", refreshToken: " << (refreshToken ? "<present>" : "null")
        << ", isEmailVerified: " << isEmailVerified
        << ", clientId: " << (clientId ? std::to_string(*clientId) : "null")
        << ", clientName: " << optionalText(clientName) << ", clientEmail: " << optionalText(clientEmail)
        << ", profilePicture: " << (profilePicture ? profilePicture->toString() : "null")
        << ", createdAt: " << (createdAt ? createdAt->toString() : "null") << ", localPushMessageTokens: [";
    for (std::size_t i = 0; i < localPushMessageTokens.size(); ++i) {
        out << (i == 0 ? "" : ", ") << localPushMessageTokens[i].toString();
    }
    out << "], isDeveloper: " << isDeveloper << ")";
    return out.str();
}

std::size_t AuthState::hash() const {
    std::size_t seed = std::hash<std::string>{}("AuthState");
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    const std::hash<std::string> text;
    mix(std::hash<bool>{}(isLoggedIn));
    mix(accessToken ? text(*accessToken) : 0);
    mix(refreshToken ? text(*refreshToken) : 0);
    mix(std::hash<bool>{}(isEmailVerified));
    mix(clientId ? std::hash<std::int64_t>{}(*clientId) : 0);
    mix(clientName ? text(*clientName) : 0);
    mix(clientEmail ? text(*clientEmail) : 0);
    mix(profilePicture ? profilePicture->hash() : 0);
    mix(createdAt ? std::hash<std::int64_t>{}(createdAt->microsecondsSinceEpoch()) : 0);
    for (const auto& token : localPushMessageTokens) {
        mix(token.hash());
    }
    mix(std::hash<bool>{}(isDeveloper));
    return seed;
}

}  // namespace tandrell::accounts
