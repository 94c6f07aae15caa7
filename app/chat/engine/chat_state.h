#pragma once

#include "chat/engine/typing_state.h"
#include "core/models/get_chat_item.h"
#include "core/models/get_chat_messages_item.h"
#include "core/models/json_value.h"
#include "core/models/ordered_map.h"
#include "core/models/shared_list.h"
#include "core/models/shared_map.h"
#include "core/models/user_presence_info.h"
#include "core/models/wire_model.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tandrell::chat {

using core::models::GetChatItem;
using core::models::GetChatMessagesItem;
using core::models::OrderedMap;
using core::models::SharedList;
using core::models::SharedMap;
using core::models::UserPresenceInfo;

// A search result: the server's JSON object of one message.
using SearchResult = OrderedMap<std::string, core::models::JsonValue>;
// Translates a key through the caller's view context.
using Translate = std::function<QString(const QString& key)>;

// Conversation and thread pages hold this many entries; the server pages by offset.
inline constexpr std::int64_t kChatPageSize = 30;

// The presence key of a participant: the id in decimal, "_" and its kind ("42_agent", "7_client").
std::string participantKey(std::int64_t id, std::string_view type);
// The time a conversation is listed by: its last message's, else 1 January 1970 local time.
std::int64_t lastMessageMicros(const GetChatItem& conversation);

// Everything the chat engine knows, as one immutable snapshot; held in memory only. Maps compare by their
// entries, lists in order. The two page sizes are fixed: they are not fields a change can set. The large
// collections share their elements between snapshots, so a copy costs a few pointers and a change copies
// only what it changes.
struct ChatState : core::models::WireModel<ChatState, false> {
    std::optional<GetChatItem> selectedConversation;
    bool isConversationsLoading = false;
    bool loadingSelectedConversation = false;
    bool loadingMoreMessages = false;
    OrderedMap<std::int64_t, TypingState> typingMap;               // by conversation id
    SharedList<GetChatMessagesItem> selectedConversationMessages;  // the open thread, oldest first
    SharedList<GetChatMessagesItem> previousFetchMessages;         // the page received last
    SharedMap<std::int64_t, GetChatItem> conversations;            // in the order the pages brought them
    std::int64_t messageOffset = 0;

private:
    std::int64_t messageLimit_ = kChatPageSize;

public:
    std::optional<GetChatMessagesItem> newMessage;  // the last message that came from someone else
    bool loadingMessages = false;                   // the newest thread page is loading
    SharedMap<std::string, UserPresenceInfo> activeParticipantMap;  // by participantKey
    std::int64_t conversationOffset = 0;

private:
    std::int64_t conversationLimit_ = kChatPageSize;

public:
    bool hasMoreConversations = true;
    bool isLoadingMoreConversations = false;
    bool messageSearchActive = false;
    bool messageSearchLoading = false;
    SharedList<SearchResult> messageSearchResults;
    std::int64_t messageSearchCurrentIndex = 0;
    // Temporary ids of the client's messages whose send failed; they stay until retried or discarded.
    std::vector<std::string> failedMessageIds;

    std::int64_t messageLimit() const { return messageLimit_; }
    std::int64_t conversationLimit() const { return conversationLimit_; }

    // Derived reads, computed on every call.

    // Pinned first; then newest last message first (none counts as 1 January 1970, local time).
    std::vector<GetChatItem> sortedConversations() const;
    std::int64_t totalUnreadCount() const;
    // The thread newest first.
    std::vector<GetChatMessagesItem> uiConversationMessages() const;
    // The "id" of the current search result while search is on and has results.
    std::optional<std::int64_t> currentSearchHighlightId() const;
    // Whether the message with this temporary id failed to send.
    bool isFailed(const std::string& tempId) const;
    // The header's presence text of the open conversation: "offline", "online" or "<n> online".
    QString currentChatUserActivity(const Translate& translate, std::int64_t clientId) const;
    // Known presence entries of the given participants, agents first; the signed-in client left out.
    std::vector<UserPresenceInfo> systemParticipantsState(const std::vector<std::int64_t>& agentIds,
                                                          const std::vector<std::int64_t>& clientIds,
                                                          std::int64_t clientId) const;
    // One entry for every participant of the open conversation, clients first, seen or not.
    std::vector<UserPresenceInfo> allParticipants() const;

    static constexpr std::string_view kTypeName = "ChatState";
    static constexpr auto describe() {
        using M = ChatState;
        using core::models::optional;
        using core::models::required;
        return std::tuple{optional("selectedConversation", &M::selectedConversation),
                          required("isConversationsLoading", &M::isConversationsLoading),
                          required("loadingSelectedConversation", &M::loadingSelectedConversation),
                          required("loadingMoreMessages", &M::loadingMoreMessages),
                          required("typingMap", &M::typingMap),
                          required("selectedConversationMessages", &M::selectedConversationMessages),
                          required("previousFetchMessages", &M::previousFetchMessages),
                          required("conversations", &M::conversations),
                          required("messageOffset", &M::messageOffset),
                          required("messageLimit", &M::messageLimit_),
                          optional("newMessage", &M::newMessage),
                          required("loadingMessages", &M::loadingMessages),
                          required("activeParticipantMap", &M::activeParticipantMap),
                          required("conversationOffset", &M::conversationOffset),
                          required("conversationLimit", &M::conversationLimit_),
                          required("hasMoreConversations", &M::hasMoreConversations),
                          required("isLoadingMoreConversations", &M::isLoadingMoreConversations),
                          required("messageSearchActive", &M::messageSearchActive),
                          required("messageSearchLoading", &M::messageSearchLoading),
                          required("messageSearchResults", &M::messageSearchResults),
                          required("messageSearchCurrentIndex", &M::messageSearchCurrentIndex),
                          required("failedMessageIds", &M::failedMessageIds)};
    }
    bool operator==(const ChatState&) const = default;
};

}  // namespace tandrell::chat

namespace tandrell::core::models {
extern template struct WireModel<chat::ChatState, false>;
}  // namespace tandrell::core::models
