/*
 * Holds the client's profile as a value and maps it to JSON through describe(). Id, name, email
 * and the verification flag must be present, while the picture, creation date, language and
 * country may be absent and isDeveloper falls back to false.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/models/profile_picture_payload.h"
#include "core/models/wire_model.h"
#include "core/util/date_time.h"

namespace tandrell::core::models {

// The signed-in client's profile.
struct GetClientResponse : WireModel<GetClientResponse> {
    std::int64_t id = 0;
    std::string name;
    std::string email;
    // Required, unlike isDeveloper: a profile without this flag fails to read instead of passing
    // as unverified.
    bool isEmailVerified = false;
    std::optional<ProfilePicturePayload> profilePicture;
    // Optional here, so callers must test it before use, unlike the required createdAt of a
    // message.
    std::optional<DateTime> createdAt;
    std::optional<std::string> language;
    std::optional<std::string> country;
    bool isDeveloper = false;

    static constexpr std::string_view kTypeName = "GetClientResponse";
    static constexpr auto describe() {
        using M = GetClientResponse;
        return std::tuple{required("id", &M::id),
                          required("name", &M::name),
                          required("email", &M::email),
                          required("isEmailVerified", &M::isEmailVerified),
                          optional("profilePicture", &M::profilePicture),
                          optional<UtcDateCodec>("createdAt", &M::createdAt),
                          optional("language", &M::language),
                          optional("country", &M::country),
                          defaulted("isDeveloper", &M::isDeveloper)};
    }
    bool operator==(const GetClientResponse&) const = default;
};

extern template struct WireModel<GetClientResponse>;

}  // namespace tandrell::core::models
