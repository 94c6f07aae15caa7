#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/models/get_chat_item_unread_map_item.h"
#include "core/models/get_chat_messages_item.h"
#include "core/models/get_chat_participant_info.h"
#include "core/models/ordered_map.h"
#include "core/models/profile_picture_payload.h"
#include "core/models/wire_model.h"
#include "core/util/date_time.h"

namespace tandrell::core::models {

// A conversation as the server lists it. Agents are "users" here: `userParticipants` holds agent ids.
struct GetChatItem : WireModel<GetChatItem> {
    std::int64_t id = 0;  // the real-time channel is "chat:" and this id
    std::string name;
    std::optional<ProfilePicturePayload> profilePicture;  // the conversation's own, used for groups
    OrderedMap<std::int64_t, GetChatItemUnreadMapItem> clientsUnreadMessageCountMap;
    OrderedMap<std::int64_t, GetChatItemUnreadMapItem> agentsUnreadMessageCountMap;
    // An entry without a value: that agent or client has no picture.
    OrderedMap<std::int64_t, std::optional<ProfilePicturePayload>> agentsProfilePictureMap;
    OrderedMap<std::int64_t, std::optional<ProfilePicturePayload>> clientsProfilePictureMap;
    DateTime createdAt;  // plain ISO-8601: keeps the zone of its text
    bool isGroup = false;
    std::int64_t unreadCount = 0;
    std::optional<GetChatMessagesItem> lastMessage;
    std::vector<std::string> clientFcmTokens;
    std::vector<std::int64_t> clientParticipants;
    std::vector<std::int64_t> userParticipants;  // in the server's order
    std::vector<GetChatParticipantInfo> clientParticipantsInfo;
    std::vector<GetChatParticipantInfo> userParticipantsInfo;
    bool isPinned = false;
    bool isMuted = false;

    // The picture to show: a group's own picture, otherwise the first agent's.
    std::optional<std::string> profilePictureUrl() const;

    static constexpr std::string_view kTypeName = "GetChatItem";
    static constexpr auto describe() {
        using M = GetChatItem;
        return std::tuple{required("id", &M::id),
                          required("name", &M::name),
                          optional("profilePicture", &M::profilePicture),
                          required("clientsUnreadMessageCountMap", &M::clientsUnreadMessageCountMap),
                          required("agentsUnreadMessageCountMap", &M::agentsUnreadMessageCountMap),
                          required("agentsProfilePictureMap", &M::agentsProfilePictureMap),
                          required("clientsProfilePictureMap", &M::clientsProfilePictureMap),
                          required("createdAt", &M::createdAt),
                          required("isGroup", &M::isGroup),
                          required("unreadCount", &M::unreadCount),
                          optional("lastMessage", &M::lastMessage),
                          defaulted<SecretCodec>("clientFcmTokens", &M::clientFcmTokens),
                          defaulted("clientParticipants", &M::clientParticipants),
                          defaulted("userParticipants", &M::userParticipants),
                          defaulted("clientParticipantsInfo", &M::clientParticipantsInfo),
                          defaulted("userParticipantsInfo", &M::userParticipantsInfo),
                          defaulted("isPinned", &M::isPinned),
                          defaulted("isMuted", &M::isMuted)};
    }
    bool operator==(const GetChatItem&) const = default;
};

extern template struct WireModel<GetChatItem>;

}  // namespace tandrell::core::models
