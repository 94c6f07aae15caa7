#pragma once

// The per-session part of ChatCubit; only its own sources include this.

#include "chat/engine/chat_cubit.h"
#include "platform/async/lifetime.h"
#include "platform/async/shared_operation.h"
#include "platform/realtime/realtime_client.h"

#include <QSet>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace tandrell::chat {

struct ChatCubit::Session {
    // The account the session belongs to; set by its first connection.
    std::optional<std::int64_t> account;
    std::unique_ptr<platform::realtime::RealtimeClient> realtimeClient;
    // Channels whose publications, joins and leaves are wired.
    QSet<QString> listenedChannels;
    // Expiry of remote typing indicators, by conversation.
    std::map<std::int64_t, std::unique_ptr<QTimer>> typingExpiryTimers;
    // One connection attempt for concurrent callers.
    platform::async::SharedOperation<void> connecting;
    // Connections made by the client; every one after the first is a reconnect.
    int connections = 0;
    // Advanced whenever a conversation is opened or closed: a thread page of an earlier opening is dropped.
    std::uint64_t threadEpoch = 0;
    int droppedPublications = 0;
    // Last: ends first, so no coroutine resumes into a half-destroyed session.
    platform::async::Lifetime lifetime;
};

}  // namespace tandrell::chat
