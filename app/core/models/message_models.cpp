// The one instantiation of the field-driven members of each message and presence model.
#include "core/models/chat_message_status.h"
#include "core/models/get_chat_messages_item.h"
#include "core/models/get_presence_info_item.h"
#include "core/models/model_codec.h"
#include "core/models/user_presence_info.h"

namespace tandrell::core::models {

template struct WireModel<GetChatMessagesItemMedia>;
template struct WireModel<GetChatMessagesItemMention>;
template struct WireModel<GetChatMessagesItemReadDeliveryInfo>;
template struct WireModel<MessageReactor>;
template struct WireModel<MessageReactionData>;
template struct WireModel<GetChatMessagesItem>;
template struct WireModel<ChatMessageStatus>;
template struct WireModel<GetPresenceInfoItem>;
template struct WireModel<UserPresenceInfo, false>;

}  // namespace tandrell::core::models
