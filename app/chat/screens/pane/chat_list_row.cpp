/*
 * Turns the chat state into the rows the chats pane shows. chatListRows takes the state's
 * conversations sorted and filtered, has chatListRow fill one value for each, and may end with the
 * loader row. Nothing is kept between calls, so one row can also be worked out alone and set in
 * its place with listedBefore.
 */
#include "chat/screens/pane/chat_list_row.h"

#include "chat/engine/chat_cubit.h"
#include "chat/screens/pane/chat_list_filter.h"
#include "chat/screens/pane/relative_time.h"

#include <unordered_map>

namespace tandrell::chat::screens {
namespace {

QString initialOf(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // One character even when it takes two UTF-16 units.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

QString previewOf(const GetChatMessagesItem& message) {
    // An attachment wins over text: a message that has both shows the type of its first
    // attachment.
    if (message.media && !message.media->empty())
        return QString::fromStdString(message.media->front().type);
    return QString::fromStdString(message.content);
}

bool failedSend(const GetChatMessagesItem& message, const ChatState& state) {
    const auto& id = message.id.json();
    // The string check must come first, because get<std::string> throws on any other JSON type. A
    // message with a non-string id counts as not failed.
    return id.is_string() && state.isFailed(id.get<std::string>());
}

}  // namespace

ChatListRow loaderRow() {
    ChatListRow loader;
    loader.id = kLoaderRowId;
    loader.loader = true;
    return loader;
}

bool listedBefore(const ChatListRow& a, const ChatListRow& b) {
    if (a.pinned != b.pinned)
        return a.pinned;
    if (a.listedTime != b.listedTime)
        return a.listedTime > b.listedTime;
    // The smaller place stands higher, so rows with equal pins and times still have one fixed
    // order as long as their places differ.
    return a.listedAt < b.listedAt;
}

QString countBadgeText(std::int64_t count) {
    return count > 999 ? QStringLiteral("999+") : QString::number(count);
}

ChatListRow chatListRow(const GetChatItem& conversation, const ChatState& state, std::int64_t clientId,
                        const core::DateTime& now, std::size_t listedAt) {
    ChatListRow row;
    row.id = conversation.id;
    row.listedTime = lastMessageMicros(conversation);
    row.listedAt = listedAt;
    row.name = QString::fromStdString(ChatCubit::getChatName(conversation));
    row.initial = initialOf(row.name);
    row.avatarUrl = QString::fromStdString(conversation.profilePictureUrl().value_or(std::string()));
    row.unreadCount = conversation.unreadCount;
    row.typing = state.typingMap.contains(conversation.id);
    row.pinned = conversation.isPinned;
    row.muted = conversation.isMuted;
    row.selected = state.selectedConversation && state.selectedConversation->id == conversation.id;
    if (const auto& last = conversation.lastMessage) {
        row.preview = previewOf(*last);
        row.time = formatRelativeTime(last->createdAt, now);
        // Reads row.typing, so it must stay below the line that fills it.
        if (last->senderClientId && !row.typing)
            row.status = messageStatusKind(*last, clientId, failedSend(*last, state));
    }
    return row;
}

std::vector<ChatListRow> chatListRows(const ChatState& state, const QString& query, std::int64_t clientId,
                                      const core::DateTime& now) {
    const QString trimmed = query.trimmed();
    std::unordered_map<std::int64_t, std::size_t> places;
    for (const auto& [id, conversation] : state.conversations) {
        // The size before the insertion is the place: 0 for the first conversation, 1 for the
        // second. Sorting loses this order, so it is noted beforehand.
        places.emplace(id, places.size());
    }
    std::vector<ChatListRow> rows;
    for (const GetChatItem& conversation : filterConversations(state.sortedConversations(), trimmed)) {
        rows.push_back(chatListRow(conversation, state, clientId, now, places.at(conversation.id)));
    }
    // The trimmed text is tested, so a query of spaces alone counts as no filter and keeps the
    // loader row.
    if (state.isLoadingMoreConversations && trimmed.isEmpty()) {
        rows.push_back(loaderRow());
    }
    return rows;
}

}  // namespace tandrell::chat::screens
