#pragma once

#include "core/models/get_chat_messages_item.h"

#include <QCoro/QCoroTask>
#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>

namespace tandrell::chat::screens {

// Gestures on the thread's rows, handed to the areas that own what follows them (the message menu, the
// reactions, the attachment viewer, the jump). Each hook is optional: an unset hook leaves the gesture
// without effect. Points are global screen positions. The message is the row's current value; hooks run
// on the event loop, never inside a paint.
struct ThreadGestureHooks {
    // Right click anywhere on the row (at the pointer), or double click (at the window's centre).
    std::function<void(const core::models::GetChatMessagesItem&, QPoint)> openContextMenu;
    // The buttons of the hover action slot.
    std::function<void(const core::models::GetChatMessagesItem&)> reply;
    std::function<void(const core::models::GetChatMessagesItem&, QPoint)> react;
    std::function<void(const core::models::GetChatMessagesItem&, QPoint)> moreOptions;
    // A tap on a reaction pill (only for messages with a server id), and a right click on one.
    std::function<void(const core::models::GetChatMessagesItem&, const QString& emoji)> reactWith;
    std::function<void(const core::models::GetChatMessagesItem&)> showReactionDetails;
    // A click on an attachment tile, by the attachment's index.
    std::function<void(const core::models::GetChatMessagesItem&, int)> openAttachment;
    // A tap on the reply quote, with the quoted message's id.
    std::function<void(const core::models::GetChatMessagesItem&, std::int64_t)> quoteTapped;
    // A link of the text or the link card (already checked to be http, https or mailto).
    std::function<void(const QUrl&)> openLink;
};

// What jumping to a message and the in-chat search drive in the thread. Message ids are the server's
// integers. Calls come from the event loop; the thread outlives every call but not every wait: a caller
// holds the conversation view's lifetime across `loadOlderPage`.
class ThreadScroller {
public:
    virtual ~ThreadScroller() = default;

    // Whether a message with this id is in the thread now.
    virtual bool isLoaded(std::int64_t messageId) const = 0;
    // Waits for one older page of the open conversation; true when it brought messages. The loading flags
    // are the caller's; a failed load goes on to the caller.
    virtual QCoro::Task<bool> loadOlderPage() = 0;
    // Brings the row into view, its top at a tenth of the viewport; nothing when it is not loaded.
    virtual void scrollToMessage(std::int64_t messageId) = 0;
    // Draws the jump highlight on the row for a moment; nothing when it is not loaded.
    virtual void flashMessage(std::int64_t messageId) = 0;
};

}  // namespace tandrell::chat::screens
