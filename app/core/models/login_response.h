/*
 * Lists the four members of a sign-in result once, as a tuple that WireModel walks to read, write,
 * print and hash them.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/models/wire_model.h"

namespace tandrell::core::models {

// The result of signing in. The text form masks both tokens.
struct LoginResponse : WireModel<LoginResponse> {
    std::int64_t id = 0;
    std::string accessToken;
    std::string refreshToken;
    bool isEmailVerified = false;

    static constexpr std::string_view kTypeName = "LoginResponse";
    static constexpr auto describe() {
        using M = LoginResponse;
        // An absent or null member fails the read, so the initial values above matter only for
        // objects built in code.
        return std::tuple{required("id", &M::id), required<SecretCodec>("accessToken", &M::accessToken),
                          required<SecretCodec>("refreshToken", &M::refreshToken),
                          required("isEmailVerified", &M::isEmailVerified)};
    }
    bool operator==(const LoginResponse&) const = default;
};

extern template struct WireModel<LoginResponse>;

}  // namespace tandrell::core::models
