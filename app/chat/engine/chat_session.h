#pragma once

// The per-session part of ChatCubit; only its own sources include this.

#include "chat/engine/chat_cubit.h"
#include "platform/async/lifetime.h"
#include "platform/async/shared_operation.h"
#include "platform/realtime/realtime_client.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tandrell::chat {

// One send of the client, kept so that a failed one can be retried or discarded.
struct ChatCubit::OutgoingSend {
    std::int64_t conversationId = 0;
    std::string content;
    std::optional<std::vector<PickedFile>> files;
    std::optional<std::int64_t> replyToMessageId;
    std::optional<std::string> caption;
    GetChatMessagesItem message;  // as shown while it is being sent
    std::optional<GetChatMessagesItem> previousLastMessage;
    bool failed = false;
    bool posted = false;  // the server took it; only its echo is missing
};

struct ChatCubit::Session {
    // The account the session belongs to; set by its first connection.
    std::optional<std::int64_t> account;
    std::unique_ptr<platform::realtime::RealtimeClient> realtimeClient;
    // Channels whose publications, joins and leaves are wired.
    QSet<QString> listenedChannels;
    // Expiry of remote typing indicators, by conversation.
    std::map<std::int64_t, std::unique_ptr<ChatClock::Timer>> typingExpiryTimers;
    // The client's messages sent and not echoed yet, by temporary id; the failed ones stay until retried,
    // discarded or echoed.
    std::map<std::string, OutgoingSend> sends;
    // The unposted sends of the session before, for the same account's sign-in; another account drops them.
    std::map<std::string, OutgoingSend> carriedSends;
    // Advanced by every search, opening and closing of the search: an older search's answer is dropped.
    std::uint64_t searchEpoch = 0;
    // One connection attempt for concurrent callers.
    platform::async::SharedOperation<void> connecting;
    // Connections made by the client; every one after the first is a reconnect.
    int connections = 0;
    // Advanced whenever another conversation is opened or the open one closed: a thread page of an earlier
    // opening is dropped.
    std::uint64_t threadEpoch = 0;
    // The one thread page on its way, of the opening `threadLoadEpoch`; later loads of that opening join it.
    platform::async::SharedOperation<void> threadLoad;
    std::uint64_t threadLoadEpoch = 0;
    // Refusals of the connect token since the last connection.
    int refusedConnects = 0;
    int receivedPublications = 0;
    // Last: ends first, so no coroutine resumes into a half-destroyed session.
    platform::async::Lifetime lifetime;
};

}  // namespace tandrell::chat
