#pragma once

#include "chat/engine/chat_state.h"
#include "core/models/json.h"

#include <cstdint>
#include <optional>

namespace tandrell::chat::screens {

// A message id as an integer: integers as they are, other numbers truncated towards zero, texts parsed as
// decimal integers; none for anything else or a text that does not parse.
std::optional<std::int64_t> parseMessageId(const core::models::Json& value);

// The newest message of the open thread whose id converts to `id`.
std::optional<GetChatMessagesItem> findMessageByIntId(const ChatState& state, std::int64_t id);

}  // namespace tandrell::chat::screens
