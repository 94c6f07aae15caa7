#pragma once

#include "core/models/json.h"
#include "core/models/profile_picture_payload.h"
#include "core/models/push_message_token.h"
#include "core/models/wire_model.h"
#include "core/util/date_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tandrell::accounts {

using Json = core::models::Json;

// The signed-in session. The two tokens are never part of the stored JSON (the secure store keeps them);
// the text form shows only whether each is present. Missing or null members take their defaults; a member
// of the wrong kind, or a "clientId" outside the 64-bit range, fails the read with
// core::models::JsonReadException. "createdAt" is written with its zone and read as the same instant.
struct AuthState : core::models::WireModel<AuthState> {
    bool isLoggedIn = false;
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
    bool isEmailVerified = false;
    std::optional<std::int64_t> clientId;
    std::optional<std::string> clientName;
    std::optional<std::string> clientEmail;
    std::optional<core::models::ProfilePicturePayload> profilePicture;
    std::optional<core::DateTime> createdAt;
    std::vector<core::models::PushMessageToken> localPushMessageTokens;
    bool isDeveloper = false;

    static constexpr std::string_view kTypeName = "AuthState";
    static constexpr auto describe() {
        using namespace core::models;
        using M = AuthState;
        return std::tuple{defaulted("isLoggedIn", &M::isLoggedIn),
                          transient<SecretCodec>("accessToken", &M::accessToken),
                          transient<SecretCodec>("refreshToken", &M::refreshToken),
                          defaulted("isEmailVerified", &M::isEmailVerified),
                          optional("clientId", &M::clientId),
                          optional("clientName", &M::clientName),
                          optional("clientEmail", &M::clientEmail),
                          optional("profilePicture", &M::profilePicture),
                          optional<ZonedDateCodec>("createdAt", &M::createdAt),
                          defaulted("localPushMessageTokens", &M::localPushMessageTokens),
                          defaulted("isDeveloper", &M::isDeveloper)};
    }
    bool operator==(const AuthState&) const = default;
};

struct AuthStateCodec {
    static Json toJson(const AuthState& state) { return state.toJson(); }
    static AuthState fromJson(const Json& json) { return AuthState::fromJson(json); }
};

}  // namespace tandrell::accounts

extern template struct tandrell::core::models::WireModel<tandrell::accounts::AuthState>;
