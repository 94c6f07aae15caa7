/*
 * Derives what the views show from one ChatState snapshot: the ordered list, the unread total, the
 * search highlight and the presence texts. Nothing here changes the snapshot; each read builds its
 * result anew, so callers hold plain copies. Presence reads meet in activeParticipantMap, where
 * participantKey joins an id and its kind so that an agent and a client with the same number stay
 * apart.
 */
#include "chat/engine/chat_state.h"

#include "core/models/model_codec.h"

#include <algorithm>

namespace tandrell::core::models {
template struct WireModel<chat::TypingState, false>;
// The header declares this instantiation extern, so the other sources rely on this one for its
// members; without it they would fail to link.
template struct WireModel<chat::ChatState, false>;
}  // namespace tandrell::core::models

namespace tandrell::chat {

namespace {

// A conversation without a last message sorts as if its last message came at the local epoch.
std::int64_t localEpochMicros() {
    // Worked out on the first call and then kept, so all comparisons of a sort use the same
    // fallback.
    static const std::int64_t epoch = core::DateTime::fromCivil(core::CivilTime{}, false)
                                          .value_or(core::DateTime())
                                          .microsecondsSinceEpoch();
    return epoch;
}

// Name and id come from the conversation, and only isActive from the presence map; a participant
// without an entry there counts as inactive.
UserPresenceInfo participantEntry(const core::models::GetChatParticipantInfo& participant, const char* type,
                                  const SharedMap<std::string, UserPresenceInfo>& known) {
    const std::string key = participantKey(participant.id, type);
    const UserPresenceInfo* seen = known.find(key);
    UserPresenceInfo entry;
    entry.type = type;
    entry.username = participant.name;
    entry.channel = key;
    entry.id = participant.id;
    entry.isActive = seen != nullptr && seen->isActive;
    return entry;
}

}  // namespace

std::int64_t lastMessageMicros(const GetChatItem& conversation) {
    return conversation.lastMessage ? conversation.lastMessage->createdAt.microsecondsSinceEpoch()
                                    : localEpochMicros();
}

std::string participantKey(std::int64_t id, std::string_view type) {
    std::string key = std::to_string(id);
    key += '_';
    key += type;
    return key;
}

std::vector<GetChatItem> ChatState::sortedConversations() const {
    std::vector<GetChatItem> sorted;
    sorted.reserve(conversations.size());
    for (const auto& [id, conversation] : conversations) {
        sorted.push_back(conversation);
    }
    // Equal entries keep the order of the map. A pinned conversation last used at 100 comes before
    // unpinned ones at 300 and 200, which follow in that order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const GetChatItem& a, const GetChatItem& b) {
        if (a.isPinned != b.isPinned) {
            return a.isPinned;
        }
        return lastMessageMicros(a) > lastMessageMicros(b);
    });
    return sorted;
}

// Counts only the conversations loaded so far; pages not fetched yet add nothing.
std::int64_t ChatState::totalUnreadCount() const {
    std::int64_t total = 0;
    for (const auto& [id, conversation] : conversations) {
        total += conversation.unreadCount;
    }
    return total;
}

std::vector<GetChatMessagesItem> ChatState::uiConversationMessages() const {
    return {selectedConversationMessages.rbegin(), selectedConversationMessages.rend()};
}

std::optional<std::int64_t> ChatState::currentSearchHighlightId() const {
    // The index is checked while still signed, so -1 is refused before the cast to size_t. With no
    // results the default index 0 fails as well, since 0 >= 0.
    if (!messageSearchActive || messageSearchCurrentIndex < 0 ||
        messageSearchCurrentIndex >= static_cast<std::int64_t>(messageSearchResults.size())) {
        return std::nullopt;
    }
    const auto* id = messageSearchResults[static_cast<std::size_t>(messageSearchCurrentIndex)].find("id");
    if (id == nullptr) {
        return std::nullopt;
    }
    // An id that can't be read as an integer means no highlight instead of an exception in the
    // view.
    try {
        return core::models::JsonCodec<std::int64_t>::read(id->json());
    } catch (const core::models::JsonReadException&) {
        return std::nullopt;
    }
}

bool ChatState::isFailed(const std::string& tempId) const {
    return std::find(failedMessageIds.begin(), failedMessageIds.end(), tempId) != failedMessageIds.end();
}

std::vector<UserPresenceInfo> ChatState::systemParticipantsState(const std::vector<std::int64_t>& agentIds,
                                                                 const std::vector<std::int64_t>& clientIds,
                                                                 std::int64_t clientId) const {
    std::vector<UserPresenceInfo> entries;
    const auto add = [&](std::int64_t id, const char* type) {
        if (const UserPresenceInfo* seen = activeParticipantMap.find(participantKey(id, type))) {
            // The copy takes the id that was asked for, whatever id the stored entry carries; ids
            // without an entry are left out, so the result can be shorter than the input.
            entries.push_back(core::models::with(*seen, [id](UserPresenceInfo& e) { e.id = id; }));
        }
    };
    for (std::int64_t id : agentIds) {
        add(id, "agent");
    }
    for (std::int64_t id : clientIds) {
        // Only client ids are compared: an agent with the same number is someone else.
        if (id != clientId) {
            add(id, "client");
        }
    }
    return entries;
}

QString ChatState::currentChatUserActivity(const Translate& translate, std::int64_t clientId) const {
    const QString offline = translate(QStringLiteral("offline"));
    const QString online = translate(QStringLiteral("online"));
    static const std::vector<std::int64_t> kNone;
    const auto entries = systemParticipantsState(
        selectedConversation ? selectedConversation->userParticipants : kNone,
        selectedConversation ? selectedConversation->clientParticipants : kNone, clientId);
    if (entries.empty()) {
        return offline;
    }
    // Entries exist only when a conversation is open, because kNone yields none, so the
    // dereference needs no check. A lone known participant of a direct chat gives plain "online",
    // while a group with two of three active gives "2 online".
    if (entries.size() == 1 && !selectedConversation->isGroup) {
        return entries.front().isActive ? online : offline;
    }
    const auto active =
        std::count_if(entries.begin(), entries.end(), [](const UserPresenceInfo& e) { return e.isActive; });
    return active == 0 ? offline : QString::number(active) + QLatin1Char(' ') + online;
}

// Unlike systemParticipantsState, this keeps the signed-in client and also those without a
// presence entry.
std::vector<UserPresenceInfo> ChatState::allParticipants() const {
    std::vector<UserPresenceInfo> entries;
    if (!selectedConversation) {
        return entries;
    }
    for (const auto& participant : selectedConversation->clientParticipantsInfo) {
        entries.push_back(participantEntry(participant, "client", activeParticipantMap));
    }
    for (const auto& participant : selectedConversation->userParticipantsInfo) {
        entries.push_back(participantEntry(participant, "agent", activeParticipantMap));
    }
    return entries;
}

}  // namespace tandrell::chat
