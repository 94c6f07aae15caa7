/*
 * Identifies a conversation participant by id and name with an optional picture; GetChatItem holds
 * one list for agents and one for clients.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/models/profile_picture_payload.h"
#include "core/models/wire_model.h"

namespace tandrell::core::models {

// One participant (agent or client) of a conversation.
struct GetChatParticipantInfo : WireModel<GetChatParticipantInfo> {
    std::int64_t id = 0;
    std::string name;
    std::optional<ProfilePicturePayload> profilePicture;

    static constexpr std::string_view kTypeName = "GetChatParticipantInfo";
    static constexpr auto describe() {
        using M = GetChatParticipantInfo;
        // A missing or null id fails rather than reading as 0, and so does text such as "5". A
        // missing picture is accepted.
        return std::tuple{required("id", &M::id), required("name", &M::name),
                          optional("profilePicture", &M::profilePicture)};
    }
    bool operator==(const GetChatParticipantInfo&) const = default;
};

extern template struct WireModel<GetChatParticipantInfo>;

}  // namespace tandrell::core::models
