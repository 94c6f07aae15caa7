#pragma once

#include <QString>
#include <chrono>
#include <vector>

namespace tandrell::testkit {

class ApiServer;
class ApiStore;

// Demo agents; their ids lie apart from the store's own ids.
inline constexpr int kDemoAgentDana = 9001;
inline constexpr int kDemoAgentLee = 9002;
inline constexpr int kDemoAgentSam = 9003;

// Conversations of the client that show every kind of chats-pane row: a pinned group with its picture, a
// muted one, many unread messages, the client's own last message at each delivery stage, an attachment,
// markup, a conversation without a name and a long thread to scroll. Ages are counted from the store's
// clock. Pictures are served under "/media/" of the running server.
void seedDemoContent(ApiServer& server, int clientId);

// From now on an agent of the conversation answers each message the client sends, after `delay`.
void answerClientSends(ApiServer& server, std::chrono::milliseconds delay);

// What seedBulk made.
struct BulkSeed {
    std::vector<int> conversationIds;  // oldest first
    int threadId = 0;                  // the conversation with the long thread
};

// `conversations` conversations of the client, each with one agent message, the last of them also holding a
// thread of `threadMessages` messages one minute apart; fast enough for benchmarks.
BulkSeed seedBulk(ApiStore& store, int clientId, int conversations, int threadMessages);

}  // namespace tandrell::testkit
