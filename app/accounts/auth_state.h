#pragma once

#include "core/models/json.h"
#include "core/models/profile_picture_payload.h"
#include "core/models/push_message_token.h"
#include "core/util/date_time.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandrell::accounts {

using Json = core::models::Json;

// The signed-in session. The two tokens are never part of the stored JSON.
struct AuthState {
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

    // Every member but the tokens; absent values as null.
    Json toJson() const;
    // Missing or null members take their defaults; a member of the wrong kind throws
    // core::models::JsonReadException.
    static AuthState fromJson(const Json& json);
    // "AuthState(isLoggedIn: true, accessToken: <present>, ...)"; tokens only as present or absent.
    std::string toString() const;
    std::size_t hash() const;

    bool operator==(const AuthState&) const = default;
};

struct AuthStateCodec {
    static Json toJson(const AuthState& state) { return state.toJson(); }
    static AuthState fromJson(const Json& json) { return AuthState::fromJson(json); }
};

}  // namespace tandrell::accounts
