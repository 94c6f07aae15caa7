#pragma once

#include "core/models/get_chat_messages_item.h"

#include <QtCore/QString>
#include <QtGui/QColor>

namespace tandrell::chat::screens {

// The reply strip above the composer: who is answered, a one-line snippet, the sender's colour and the kind
// icon of the answered message.
struct MessageInputBarReplyPreviewData {
    QString senderLabel;
    QString snippet;
    QColor color;
    QString iconPath;
    bool operator==(const MessageInputBarReplyPreviewData&) const = default;
};

// A one-line text of a message: a text's trimmed content, else the first attachment's name or type, else the
// message's type.
QString messageSnippet(const core::models::GetChatMessagesItem& message);

}  // namespace tandrell::chat::screens
