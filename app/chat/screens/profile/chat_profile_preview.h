#pragma once

#include "core/models/get_chat_item.h"
#include "core/util/date_time.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <vector>

class QWidget;

namespace tandrell::chat::screens {

// The shared-element tag of a conversation's avatar: "chat-profile-avatar-" and the id.
QString chatProfileHeroTag(std::int64_t conversationId);

// A group's participants (agents, then clients, in list order); the kind line "N participant(s)" or
// "Direct chat"; the participants heading "N participant(s)".
std::vector<core::models::GetChatParticipantInfo> profileParticipants(
    const core::models::GetChatItem& conversation);
QString profileKindLine(const core::models::GetChatItem& conversation);
QString participantsHeading(std::size_t count);
// The day a conversation started, in local time, as "yMMMd" in the default (US English) locale.
QString profileStartedText(const core::DateTime& createdAt);

// Shows the profile card of `conversation` in a rounded dialog on the router of `context`; completes when it
// closes. Nothing without a router.
QCoro::Task<void> showChatProfilePreview(QWidget* context, core::models::GetChatItem conversation,
                                         QString title);

}  // namespace tandrell::chat::screens
