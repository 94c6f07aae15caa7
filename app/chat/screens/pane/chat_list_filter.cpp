/*
 * Narrows an already sorted list of conversations to those that match a typed query. The query is
 * lowercased once per call and each text as it is tested, and the tests stop at the first hit.
 */
#include "chat/screens/pane/chat_list_filter.h"

#include "chat/engine/chat_cubit.h"

#include <algorithm>

namespace tandrell::chat::screens {
namespace {

bool contains(const std::string& text, const QString& lowered) {
    return QString::fromStdString(text).toLower().contains(lowered);
}

bool matches(const GetChatItem& conversation, const QString& lowered) {
    if (contains(ChatCubit::getChatName(conversation), lowered))
        return true;
    // A conversation without a last message is tested as empty text, which cannot contain the
    // non-empty query.
    const std::string content = conversation.lastMessage ? conversation.lastMessage->content : std::string();
    if (contains(content, lowered))
        return true;
    const auto named = [&](const auto& participants) {
        return std::any_of(participants.begin(), participants.end(),
                           [&](const auto& participant) { return contains(participant.name, lowered); });
    };
    return named(conversation.userParticipantsInfo) || named(conversation.clientParticipantsInfo);
}

}  // namespace

std::vector<GetChatItem> filterConversations(std::vector<GetChatItem> sorted, const QString& query) {
    if (query.isEmpty())
        return sorted;
    const QString lowered = query.toLower();
    // Erasing keeps the survivors in their incoming order, so no second sort is needed.
    std::erase_if(sorted, [&](const GetChatItem& conversation) { return !matches(conversation, lowered); });
    return sorted;
}

}  // namespace tandrell::chat::screens
