#pragma once

#include "chat/engine/chat_state.h"

#include <QtCore/QString>

#include <vector>

namespace tandrell::chat::screens {

// The conversations whose name, last message or any participant's name contains `query` (already trimmed),
// ignoring case, in their order; all of them for an empty query.
std::vector<GetChatItem> filterConversations(std::vector<GetChatItem> sorted, const QString& query);

}  // namespace tandrell::chat::screens
