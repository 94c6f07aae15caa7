#pragma once

#include "chat/engine/chat_state.h"
#include "chat/screens/conversation/thread_model.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tandrell::chat::screens {

// What decides a message's menu.
struct MessageMenuFacts {
    bool own = false;
    QString messageType;  // "text" or "media"
    bool hasAttachments = false;
    bool hasReactions = false;
    bool temporary = false;  // still under its temporary id
    bool failed = false;     // its send failed (temporary as well)
};

// One row of the message menu: its value, translation key and icon, or a divider.
struct MessageMenuItem {
    QString value;
    QString labelKey;
    QString iconPath;
    bool destructive = false;
    bool divider = false;
    bool operator==(const MessageMenuItem&) const = default;
};

// The rows for a message. Actions that need the server's id are left out while the message has a temporary
// id; a failed send offers retry and delete ("discard", no request) instead.
std::vector<MessageMenuItem> messageMenuItems(const MessageMenuFacts& facts);

MessageMenuFacts messageMenuFacts(const GetChatMessagesItem& message, std::int64_t clientId,
                                  const ChatState& state);

// Text messages, and media messages with at least one attachment.
bool canCopyMessage(const GetChatMessagesItem& message);

bool isOwnMessage(const GetChatMessagesItem& message, std::int64_t clientId);

}  // namespace tandrell::chat::screens
