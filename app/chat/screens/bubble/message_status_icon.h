#pragma once

#include "core/models/get_chat_messages_item.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <cstdint>

class QPainter;

namespace tandrell::chat::screens {

using core::models::GetChatMessagesItem;

// The delivery mark of one of the client's own messages.
enum class MessageStatusKind { pending, failed, sent, delivered, read };

// Where the mark stands: in a bubble, in the chats pane, or elsewhere.
enum class MessageStatusForm { bubble, chatList, plain };

// Whether the id is a temporary one that does not read as an integer.
bool isLikelyPendingId(const core::models::JsonValue& id);

// The mark for a message. `failed` is whether the engine lists the message as a failed send; a message
// still waiting for the server shows the clock.
MessageStatusKind messageStatusKind(const GetChatMessagesItem& message, std::int64_t currentClientId,
                                    bool failed);

// Side of the square the mark takes in a form (the clock is drawn smaller inside the same square).
int messageStatusIconSize(MessageStatusKind kind, MessageStatusForm form);
QColor messageStatusColor(MessageStatusKind kind);

// Draws the mark centred in `box`.
void paintMessageStatusIcon(QPainter& painter, const QRectF& box, MessageStatusKind kind);

}  // namespace tandrell::chat::screens
