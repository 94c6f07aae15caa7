/*
 * Works out a bubble's width limits and its row's side margin from the window, the first
 * attachment and the list width.
 */
#include "chat/screens/bubble/bubble_metrics.h"

#include <QtCore/QString>

#include <algorithm>

namespace tandrell::chat::screens {

double bubbleMaximumWidth(double windowWidth) {
    // A window 1000 wide gives 720; at 1400 the share would be 1008, so the cap of 920 applies.
    return std::min(kBubbleWindowShare * windowWidth, kBubbleMaximumWidth);
}

double bubbleMinimumWidth(const core::models::GetChatMessagesItem& message) {
    if (!message.media || message.media->empty())
        return 100;
    const std::string& type = message.media->front().type;
    if (type == "audio" || type == "document")
        return 276;
    if (type == "image" || type == "video")
        return 424;
    return 100;
}

double rowSideMargin(double availableWidth) {
    return availableWidth >= 760 ? 22 : 14;
}

}  // namespace tandrell::chat::screens
