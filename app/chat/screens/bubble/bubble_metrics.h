#pragma once

#include "core/models/get_chat_messages_item.h"

namespace tandrell::chat::screens {

// Bubbles never grow past this, nor past this share of the window.
inline constexpr double kBubbleMaximumWidth = 920.0;
inline constexpr double kBubbleWindowShare = 0.72;
// Attachment tiles as the viewer shows them.
inline constexpr double kTileWidth = 400.0;
inline constexpr double kTileHeight = 268.0;
inline constexpr double kFileRowHeight = 56.0;
// A voice note's player: its button, waveform, slider and times.
inline constexpr double kVoiceNoteTileHeight = 80.0;

double bubbleMaximumWidth(double windowWidth);
// The narrowest bubble, set by the first attachment's type.
double bubbleMinimumWidth(const core::models::GetChatMessagesItem& message);
// The side margin of a row in a list of this width.
double rowSideMargin(double availableWidth);

}  // namespace tandrell::chat::screens
