/*
 * Tries the snippet's sources in a fixed order: a text message returns first, even with blank
 * content, so attachments count only for the other types.
 */
#include "chat/screens/conversation/reply_preview.h"

namespace tandrell::chat::screens {

QString messageSnippet(const core::models::GetChatMessagesItem& message) {
    if (message.messageType == "text")
        return QString::fromStdString(message.content).trimmed();
    if (message.media && !message.media->empty()) {
        const auto& first = message.media->front();
        return QString::fromStdString(first.name.empty() ? first.type : first.name);
    }
    return QString::fromStdString(message.messageType);
}

}  // namespace tandrell::chat::screens
