#pragma once

#include "core/models/get_chat_item.h"
#include "core/models/get_chat_messages_item.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace tandrell::chat::screens {

// One person of a receipt list.
struct ParticipantStatus {
    QString key;  // kind, "_" and the participant id: "agent_12"
    QString name;
    QString avatarUrl;  // empty: none
    QString kind;       // "agent" or "client"
    bool operator==(const ParticipantStatus&) const = default;
};

struct MessageReceipts {
    std::vector<ParticipantStatus> read;
    std::vector<ParticipantStatus> delivered;  // delivered and not read
};

// Agents' receipts, then clients', each in its map's order; a read receipt never also counts as delivered.
// Only the signed-in client's own entry ("client_" + id) is left out; with client id 0 nothing is. A person
// the conversation does not list reads "Agent #7" or "Client #7".
MessageReceipts resolveReceipts(const core::models::GetChatMessagesItem& message,
                                const core::models::GetChatItem& conversation, std::int64_t clientId);

// Up to two initials: the first grapheme of the first two words, upper-cased; "?" for a blank name.
QString initialsOf(const QString& name);

// "1 attachment", "3 attachments".
QString attachmentCountText(std::size_t count);

// The sum of every reaction's count.
std::int64_t reactionTotal(const core::models::GetChatMessagesItem& message);

}  // namespace tandrell::chat::screens
