/*
 * Checks the chat state as a plain value, with no server, connection or event loop involved. Small
 * builders make messages, conversations and presence entries from an id; the tests put them into a
 * state and compare what it derives from them: equality and hash, sorted and reversed lists,
 * unread total, search highlight, header text, participants and printed forms. Table tests build a
 * fresh state for each case, so cases share nothing. Presence is stored under id and kind
 * together, which is why agent 1 and client 1 can be known side by side.
 */
#include "chat/engine/chat_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tandrell::chat {
namespace {

using core::models::GetChatParticipantInfo;
using core::models::Json;
using core::models::JsonValue;

// The id is a JSON number, as for a stored message, and the content follows from it: id 3 gives
// "m3". Without a time, createdAt keeps its default value.
GetChatMessagesItem messageAt(std::int64_t id, std::optional<std::string> createdAt) {
    GetChatMessagesItem message;
    message.id = JsonValue(Json(id));
    message.content = "m" + std::to_string(id);
    message.messageType = "text";
    if (createdAt) {
        // The parse result is dereferenced unchecked, so a time passed in must be valid ISO 8601.
        message.createdAt = *core::DateTime::parseIso8601(*createdAt);
    }
    return message;
}

// Without lastAt the conversation has no last message at all. With it, the message gets a hundred
// times the id, so conversation 2 carries message 200 and the two ids cannot be mixed up.
GetChatItem chatItem(std::int64_t id, bool pinned = false, std::optional<std::string> lastAt = std::nullopt) {
    GetChatItem chat;
    chat.id = id;
    chat.name = "c" + std::to_string(id);
    chat.isPinned = pinned;
    if (lastAt) {
        chat.lastMessage = messageAt(id * 100, lastAt);
    }
    return chat;
}

// The name is built from kind and id, such as "agent1", so a test can tell a name taken from
// presence from one taken from the participant lists. The channel is the same for all entries.
UserPresenceInfo presence(std::int64_t id, const std::string& type, bool active) {
    UserPresenceInfo entry;
    entry.type = type;
    entry.username = type + std::to_string(id);
    entry.channel = "chat:1";
    entry.id = id;
    entry.isActive = active;
    return entry;
}

// A second entry with the same id and kind replaces the first; the same id with another kind is
// kept beside it.
void know(ChatState& state, const UserPresenceInfo& entry) {
    state.activeParticipantMap.insertOrAssign(participantKey(entry.id, entry.type), entry);
}

// Returns the key with a mark in front, so "t:offline" shows both that the text went through the
// translator and which key was asked for, whatever the language.
const Translate kTranslate = [](const QString& key) {
    return QStringLiteral("t:") + key;
};

// Two states made separately must be equal and hash alike, so no field may start with a value that
// differs from one instance to the next.
TEST(ChatStateTest, AFreshStateHasFixedPageSizesAndMoreConversationsToCome) {
    const ChatState fresh;
    EXPECT_EQ(fresh, ChatState{});
    EXPECT_EQ(fresh.messageLimit(), 30);
    EXPECT_EQ(fresh.conversationLimit(), 30);
    EXPECT_TRUE(fresh.hasMoreConversations);
    EXPECT_FALSE(fresh.selectedConversation);
    EXPECT_EQ(fresh.hash(), ChatState{}.hash());
}

// Conversations and presence are maps, where the order of insertion carries no meaning. The thread
// and the search results are lists, where the same entries in another order are a different state.
TEST(ChatStateTest, MapsCompareByEntriesAndListsInOrder) {
    struct Case {
        const char* name;
        // Each function fills its own fresh state; the two are then compared with each other.
        std::function<void(ChatState&)> a;
        std::function<void(ChatState&)> b;
        bool equal;
    };
    const Case cases[] = {
        {"conversations in another order",
         [](ChatState& s) {
             s.conversations.insertOrAssign(1, chatItem(1));
             s.conversations.insertOrAssign(2, chatItem(2));
         },
         [](ChatState& s) {
             s.conversations.insertOrAssign(2, chatItem(2));
             s.conversations.insertOrAssign(1, chatItem(1));
         },
         true},
        {"thread in another order",
         [](ChatState& s) {
             s.selectedConversationMessages = {messageAt(1, std::nullopt), messageAt(2, std::nullopt)};
         },
         [](ChatState& s) {
             s.selectedConversationMessages = {messageAt(2, std::nullopt), messageAt(1, std::nullopt)};
         },
         false},
        {"presence in another order",
         [](ChatState& s) {
             know(s, presence(1, "agent", true));
             know(s, presence(2, "client", false));
         },
         [](ChatState& s) {
             know(s, presence(2, "client", false));
             know(s, presence(1, "agent", true));
         },
         true},
        {"presence differing in isActive", [](ChatState& s) { know(s, presence(1, "agent", true)); },
         [](ChatState& s) { know(s, presence(1, "agent", false)); }, false},
        {"a conversation differing in one flag",
         [](ChatState& s) { s.conversations.insertOrAssign(1, chatItem(1)); },
         [](ChatState& s) { s.conversations.insertOrAssign(1, chatItem(1, true)); }, false},
        {"search results in another order",
         [](ChatState& s) {
             s.messageSearchResults = {SearchResult{{"id", JsonValue(Json(1))}},
                                       SearchResult{{"id", JsonValue(Json(2))}}};
         },
         [](ChatState& s) {
             s.messageSearchResults = {SearchResult{{"id", JsonValue(Json(2))}},
                                       SearchResult{{"id", JsonValue(Json(1))}}};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState a;
        ChatState b;
        c.a(a);
        c.b(b);
        EXPECT_EQ(a == b, c.equal);
        // Equal states must hash alike, but unequal ones may collide, so nothing is asked of the
        // hash in the other cases.
        if (c.equal) {
            EXPECT_EQ(a.hash(), b.hash());
        }
    }
}

// Pinning outranks time: in the third case 3 and 1, from February and January, come before 4 and
// 2, from April and March. A conversation without a last message sorts after every dated one of
// its group, even one from 1971.
TEST(ChatStateTest, SortedConversationsPutPinnedFirstThenNewestLastMessage) {
    struct Case {
        const char* name;
        std::vector<GetChatItem> conversations;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"a pinned one without messages before an unpinned one from today",
         {chatItem(1, false, "2026-05-01T09:00:00Z"), chatItem(2, true)},
         {2, 1}},
        {"unpinned without a last message after every dated one",
         {chatItem(1), chatItem(2, false, "1971-01-01T00:00:00Z"),
          chatItem(3, false, "2026-05-01T09:00:00Z")},
         {3, 2, 1}},
        {"newest first within each group",
         {chatItem(1, true, "2026-01-01T00:00:00Z"), chatItem(2, false, "2026-03-01T00:00:00Z"),
          chatItem(3, true, "2026-02-01T00:00:00Z"), chatItem(4, false, "2026-04-01T00:00:00Z")},
         {3, 1, 4, 2}},
        {"no conversations", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state;
        // Inserted by ascending id, which differs from the expected order in each case with
        // entries, so returning the map's own order would not pass.
        for (const auto& conversation : c.conversations) {
            state.conversations.insertOrAssign(conversation.id, conversation);
        }
        std::vector<std::int64_t> ids;
        for (const auto& conversation : state.sortedConversations()) {
            ids.push_back(conversation.id);
        }
        EXPECT_EQ(ids, c.expected);
    }
}

TEST(ChatStateTest, UnreadTotalAndTheThreadNewestFirst) {
    ChatState state;
    EXPECT_EQ(state.totalUnreadCount(), 0);
    GetChatItem a = chatItem(1);
    a.unreadCount = 2;
    GetChatItem b = chatItem(2);
    b.unreadCount = 5;
    state.conversations.insertOrAssign(1, a);
    state.conversations.insertOrAssign(2, b);
    EXPECT_EQ(state.totalUnreadCount(), 7);

    // The thread is kept oldest first and the view wants the newest first. None of these messages
    // is given a time, so 3, 2, 1 comes from reversing the list and not from sorting by date.
    state.selectedConversationMessages = {messageAt(1, std::nullopt), messageAt(2, std::nullopt),
                                          messageAt(3, std::nullopt)};
    const auto newestFirst = state.uiConversationMessages();
    ASSERT_EQ(newestFirst.size(), 3u);
    EXPECT_EQ(newestFirst[0].id, JsonValue(Json(3)));
    EXPECT_EQ(newestFirst[2].id, JsonValue(Json(1)));
}

// Four things must hold for a highlight: search is on, the index lies inside the results, the
// result has an id, and that id is a number. If one is missing the answer is nullopt, not an
// error.
TEST(ChatStateTest, SearchHighlightIsTheCurrentResultsIdWhileSearchIsOn) {
    struct Case {
        const char* name;
        bool active;
        std::vector<SearchResult> results;
        std::int64_t index;
        std::optional<std::int64_t> expected;
    };
    // Index 1 gives 12, while index 2 is the first one past the end.
    const std::vector<SearchResult> two = {SearchResult{{"id", JsonValue(Json(11))}},
                                           SearchResult{{"id", JsonValue(Json(12))}}};
    const Case cases[] = {
        {"search off with results", false, two, 0, std::nullopt},
        {"search on without results", true, {}, 0, std::nullopt},
        {"the second result", true, two, 1, 12},
        {"a result without an id", true, {SearchResult{{"content", JsonValue(Json("x"))}}}, 0, std::nullopt},
        {"an id in text", true, {SearchResult{{"id", JsonValue(Json("12"))}}}, 0, std::nullopt},
        {"an index past the results", true, two, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state;
        state.messageSearchActive = c.active;
        state.messageSearchResults = c.results;
        state.messageSearchCurrentIndex = c.index;
        EXPECT_EQ(state.currentSearchHighlightId(), c.expected);
    }
}

// A one-to-one chat shows only online or offline. A group shows how many others are active, even
// for one, but falls back to plain offline instead of "0" when nobody is.
TEST(ChatStateTest, HeaderActivityCountsTheOtherKnownParticipants) {
    constexpr std::int64_t kMe = 7;
    // The agents and clients go into the open conversation, the known entries into the presence
    // map. Only a participant found in both, under the right kind, can count: agent 1 known merely
    // as client 1 leaves the header offline.
    struct Case {
        const char* name;
        bool open;
        bool group;
        std::vector<std::int64_t> agents;
        std::vector<std::int64_t> clients;
        std::vector<UserPresenceInfo> known;
        QString expected;
    };
    const Case cases[] = {
        {"no open conversation",
         false,
         false,
         {},
         {},
         {presence(1, "agent", true)},
         QStringLiteral("t:offline")},
        {"one-to-one, the agent inactive",
         true,
         false,
         {1},
         {kMe},
         {presence(1, "agent", false)},
         QStringLiteral("t:offline")},
        {"one-to-one, the agent active",
         true,
         false,
         {1},
         {kMe},
         {presence(1, "agent", true)},
         QStringLiteral("t:online")},
        {"only the signed-in client is known",
         true,
         false,
         {1},
         {kMe},
         {presence(kMe, "client", true)},
         QStringLiteral("t:offline")},
        {"a group of three known, two active",
         true,
         true,
         {1, 2},
         {kMe, 8},
         {presence(1, "agent", true), presence(2, "agent", false), presence(8, "client", true)},
         QStringLiteral("2 t:online")},
        {"a group with one active entry",
         true,
         true,
         {1},
         {kMe},
         {presence(1, "agent", true)},
         QStringLiteral("1 t:online")},
        {"a group with nobody active",
         true,
         true,
         {1, 2},
         {kMe},
         {presence(1, "agent", false), presence(2, "agent", false)},
         QStringLiteral("t:offline")},
        {"an agent id known only as a client",
         true,
         false,
         {1},
         {kMe},
         {presence(1, "client", true)},
         QStringLiteral("t:offline")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state;
        // In the closed case the known agent is active, yet without an open conversation there are
        // no participants to match, so the header stays offline.
        if (c.open) {
            GetChatItem open = chatItem(1);
            open.isGroup = c.group;
            open.userParticipants = c.agents;
            open.clientParticipants = c.clients;
            state.selectedConversation = open;
        }
        for (const auto& entry : c.known) {
            know(state, entry);
        }
        // The signed-in client's id is passed so that its own active entry is left out; otherwise
        // everyone would seem to be chatting with somebody online.
        EXPECT_EQ(state.currentChatUserActivity(kTranslate, kMe), c.expected);
    }
}

TEST(ChatStateTest, KnownEntriesOfParticipantsTakeTheAskedIdAgentsFirst) {
    ChatState state;
    UserPresenceInfo agent = presence(1, "agent", true);
    know(state, agent);
    know(state, presence(8, "client", false));
    know(state, presence(7, "client", true));
    // Agent 3 has no entry and is skipped, client 7 is the asking one and is left out. Agent 1 and
    // client 8 remain, the latter although inactive: being known is enough here.
    const auto entries = state.systemParticipantsState({3, 1}, {7, 8}, 7);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], agent);
    EXPECT_EQ(entries[1].type, "client");
    EXPECT_EQ(entries[1].id, 8);
}

// Unlike the known entries above, this list comes from the open conversation's participant info,
// so it includes people without presence and also the signed-in client. Without an open
// conversation it is empty.
TEST(ChatStateTest, AllParticipantsListsClientsThenAgentsSeenOrNot) {
    ChatState state;
    EXPECT_TRUE(state.allParticipants().empty());
    GetChatItem open = chatItem(1);
    open.clientParticipantsInfo = {GetChatParticipantInfo{{}, 7, "Ann", std::nullopt}};
    open.userParticipantsInfo = {GetChatParticipantInfo{{}, 1, "Agent One", std::nullopt},
                                 GetChatParticipantInfo{{}, 2, "Never Seen", std::nullopt}};
    state.selectedConversation = open;
    know(state, presence(1, "agent", true));
    know(state, presence(7, "client", false));
    know(state, presence(2, "client", true));  // another participant's kind does not count

    const auto all = state.allParticipants();
    ASSERT_EQ(all.size(), 3u);
    // Presence contributes only isActive. The name is the one from the participant info, "Ann" and
    // not "client7", and the channel is the participant key and not the entry's own "chat:1".
    const auto expect = [&](std::size_t i, const char* type, const char* name, std::int64_t id, bool active) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].type, type);
        EXPECT_EQ(all[i].username, name);
        EXPECT_EQ(all[i].channel, participantKey(id, type));
        EXPECT_EQ(all[i].id, id);
        EXPECT_EQ(all[i].isActive, active);
    };
    expect(0, "client", "Ann", 7, false);
    expect(1, "agent", "Agent One", 1, true);
    // Id 2 is active only as a client, so the agent with that id is listed as inactive.
    expect(2, "agent", "Never Seen", 2, false);
}

// The key order is checked too, so a field added to the JSON form or moved within it has to be
// entered in the list below at the same place.
TEST(ChatStateTest, TextAndJsonFormsListTheFieldsInOrder) {
    ChatState state;
    TypingState typing;
    typing.isTyping = true;
    typing.id = 4;
    typing.name = "Agent";
    typing.type = "agent";
    typing.conversationId = 17;
    // The map key is the conversation id. It becomes the text key "17" in the JSON form but is
    // printed bare, as 17, in the text form.
    state.typingMap.insertOrAssign(17, typing);
    EXPECT_EQ(typing.toString(),
              "TypingState(isTyping: true, id: 4, name: Agent, type: agent, conversationId: 17)");

    const Json json = state.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"selectedConversation",
                                              "isConversationsLoading",
                                              "loadingSelectedConversation",
                                              "loadingMoreMessages",
                                              "typingMap",
                                              "selectedConversationMessages",
                                              "previousFetchMessages",
                                              "conversations",
                                              "messageOffset",
                                              "messageLimit",
                                              "newMessage",
                                              "loadingMessages",
                                              "activeParticipantMap",
                                              "conversationOffset",
                                              "conversationLimit",
                                              "hasMoreConversations",
                                              "isLoadingMoreConversations",
                                              "messageSearchActive",
                                              "messageSearchLoading",
                                              "messageSearchResults",
                                              "messageSearchCurrentIndex",
                                              "failedMessageIds"}));
    EXPECT_EQ(json["typingMap"]["17"]["name"], "Agent");
    EXPECT_TRUE(json["selectedConversation"].is_null());
    EXPECT_EQ(json["messageLimit"], 30);

    const std::string text = state.toString();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(text.rfind("ChatState(selectedConversation: null, isConversationsLoading: false, ", 0), 0u)
        << text;
    EXPECT_NE(text.find("typingMap: {17: TypingState(isTyping: true"), std::string::npos) << text;
    EXPECT_NE(text.find("messageLimit: 30, newMessage: null"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(", messageSearchCurrentIndex: 0, failedMessageIds: [])")) << text;
}

}  // namespace
}  // namespace tandrell::chat
