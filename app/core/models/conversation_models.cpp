// The one instantiation of the field-driven members of each conversation model.
#include "core/models/get_chat_item.h"
#include "core/models/model_codec.h"

namespace tandrell::core::models {

template struct WireModel<ProfilePicturePayload>;
template struct WireModel<GetChatItemUnreadMapItem>;
template struct WireModel<GetChatParticipantInfo>;
template struct WireModel<GetChatItem>;

std::optional<std::string> GetChatItem::profilePictureUrl() const {
    // A group without a picture yields no value; it does not fall back to a participant's.
    if (isGroup) {
        return profilePicture ? std::optional(profilePicture->fileUrl) : std::nullopt;
    }
    // Must precede front(), which is undefined on an empty vector.
    if (userParticipants.empty()) {
        return std::nullopt;
    }
    // With userParticipants {7, 9} only agent 7 is looked up. Both a missing entry and an entry
    // without a value mean no picture.
    const auto* picture = agentsProfilePictureMap.find(userParticipants.front());
    if (picture == nullptr || !picture->has_value()) {
        return std::nullopt;
    }
    return (*picture)->fileUrl;
}

}  // namespace tandrell::core::models
