#pragma once

#include "chat/engine/chat_state.h"
#include "core/api/auth_repository.h"
#include "core/models/chat_message_status.h"
#include "core/models/get_chat_messages_item_media.h"
#include "core/models/get_chat_messages_item_mention.h"
#include "platform/async/lifetime.h"
#include "platform/state/state_holder.h"
#include "platform/state/subscription.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::realtime {
class RealtimeClient;
struct ClientInfo;
}  // namespace platform::realtime
namespace tandrell::accounts {
class AuthCubit;
struct AuthState;
}  // namespace tandrell::accounts
namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::chat {

using namespace std::chrono_literals;
using Conversations = OrderedMap<std::int64_t, GetChatItem>;

// How the real-time connection behaves; tests shorten the delays.
struct ChatCubitOptions {
    std::chrono::milliseconds connectTimeout = 10s;
    std::chrono::milliseconds minReconnectDelay = 500ms;
    std::chrono::milliseconds maxReconnectDelay = 20s;
    std::chrono::milliseconds maxServerPingDelay = 10s;
    std::chrono::milliseconds minResubscribeDelay = 500ms;
    std::chrono::milliseconds maxResubscribeDelay = 20s;
};

// The chat engine: one real-time connection of the signed-in client, one channel per conversation, the
// conversation list, the open thread, presence and read receipts, published as ChatState.
//
// Everything runs on the application's event loop; operations interleave only where they wait, and each step
// works on the state current at that moment. A session lasts from the first connection of a signed-in client
// to its sign-out, which drops the client, its subscriptions, listeners and timers and returns to the initial
// state; answers that arrive for an ended session are dropped. The next sign-in connects afresh.
class ChatCubit : private platform::state::StateHolder<ChatState> {
public:
    using Options = ChatCubitOptions;
    using Media = core::models::GetChatMessagesItemMedia;
    using Mention = core::models::GetChatMessagesItemMention;
    using Status = core::models::ChatMessageStatus;

    ChatCubit(accounts::AuthCubit& auth, core::AuthRepository& repository, core::LoggerRepository& logger,
              Options options = {});
    ~ChatCubit() override;

    using StateHolder::listen;
    using StateHolder::state;

    // Set by the conversation view while it is shown.
    bool isChatScreenActive = false;
    // The logger it was built with; the chat screens log through it.
    core::LoggerRepository& logger() const { return logger_; }

    // "chat:" and the conversation id.
    static QString getChannel(std::int64_t conversationId);

    // Real-time connection and subscriptions. None of these reports a failure of the connection itself.
    QCoro::Task<void> initCentrifuge();
    QCoro::Task<void> activateConversation(std::int64_t conversationId, bool manageSubscription = false);
    QCoro::Task<void> activateConversations(bool triggerLoading = false);
    QCoro::Task<void> addSubscription(QString channel);
    QCoro::Task<void> addSubscriptionForChats(std::vector<std::int64_t> conversationIds);
    void handleSubscription(const QString& channel);
    // Cancels the typing timers; nothing is published afterwards. The connection stays.
    QCoro::Task<void> close();

    // Presence.
    void updateActiveParticipantMap(const std::string& channel, bool isActive, const std::string& type,
                                    std::int64_t userId, const std::string& username);
    QCoro::Task<void> updatePresenceInfoMap(std::int64_t conversationId);
    QCoro::Task<void> updatePresenceInfoMapFromConversationIds(std::vector<std::int64_t> conversationIds);

    // Conversation list.
    QCoro::Task<Conversations> loadConversations(bool triggerLoading);
    QCoro::Task<void> loadMoreConversations();
    QCoro::Task<void> updateConversation(std::int64_t conversationId);
    void selectConversation(const GetChatItem& conversation);
    QCoro::Task<void> selectConversationById(std::int64_t conversationId);
    void clearSelectedConversation();
    QCoro::Task<void> toggleMute(std::int64_t conversationId);
    QCoro::Task<void> togglePin(std::int64_t conversationId);
    static std::string getChatName(const std::optional<GetChatItem>& conversation);

    // Thread.
    QCoro::Task<void> loadMessages();
    void setLoadingMoreMessages(bool loading);
    // The list with the message added in time order; the list itself when a message has its id.
    static std::vector<GetChatMessagesItem> addMessage(const std::vector<GetChatMessagesItem>& messages,
                                                       const GetChatMessagesItem& message);
    void updateMessage(const core::models::JsonValue& messageId, std::optional<std::string> caption = {},
                       std::optional<std::string> content = {}, bool deleted = false,
                       std::optional<std::vector<Mention>> mentions = {});
    void updateMessageMedia(int index, const std::function<Media(const Media&)>& update,
                            const core::models::JsonValue& messageId);

    // Read receipts and the list's last messages.
    QCoro::Task<void> markMessagesAsRead();
    void markCurrentConversationMessagesAsRead(std::int64_t conversationId,
                                               const std::vector<Status>& statuses);
    void markConversationLastMessageAsRead(std::int64_t conversationId);
    void updateConversationLastMessage(std::int64_t conversationId, std::optional<std::string> content = {},
                                       bool deleted = false,
                                       std::optional<GetChatMessagesItem> lastMessage = {},
                                       std::optional<core::models::JsonValue> messageId = {});

    // Runs a chat request; an expired refresh token signs out, a network failure during refresh and an
    // unconfirmed 401 are logged, and all three give none. Every other failure reaches the caller.
    template <class T>
    QCoro::Task<std::optional<T>> guardedCall(std::function<QCoro::Task<T>()> operation);

    // The session's connection, none before the first one of a signed-in client.
    platform::realtime::RealtimeClient* realtimeClient() const;
    // Publications received on conversation channels; handled by the chat events, dropped until then.
    int droppedPublications() const;

private:
    struct Session;

    platform::async::LifetimeToken sessionToken() const;
    void emit(ChatState next);
    ChatState withConversations(Conversations conversations) const;

    // Session and connection.
    void onAuthState(const accounts::AuthState& auth);
    void endSession();
    QCoro::Task<void> connect();
    void createClient(const QString& url, const QString& token);
    void onConnected();
    QCoro::Task<void> catchUp();
    QCoro::Task<QString> freshConnectToken();
    QCoro::Task<QString> freshSubscriptionToken(QString channel);
    QCoro::Task<QString> freshToken(std::function<QCoro::Task<std::string>()> request);
    QCoro::Task<bool> ensureClient();
    void createSubscription(const QString& channel, const QString& token);
    QCoro::Task<bool> absorbSessionFailure(std::exception_ptr failure);
    QCoro::Task<void> signOutAfterExpiredRefresh(std::exception_ptr failure);
    QCoro::Task<void> stopOnExpiredRefresh(std::exception_ptr failure);
    void notifyTransportFailure(const std::exception_ptr& failure);

    // Channel events.
    void onPublication(const QString& channel);
    void onPresenceEvent(const platform::realtime::ClientInfo& info, bool joined);

    // List and thread steps.
    QCoro::Task<void> loadNextPage();
    QCoro::Task<void> activatePage(std::vector<std::int64_t> conversationIds);
    QCoro::Task<bool> openFromServer(std::int64_t conversationId);
    QCoro::Task<void> toggleFlag(std::int64_t conversationId, bool pin);
    QCoro::Task<void> mergeNewestPage();
    void syncConversationLastMessageFromThread(std::int64_t conversationId);
    static GetChatMessagesItem markMessageReadInMaps(GetChatMessagesItem message);

    accounts::AuthCubit& auth_;
    core::AuthRepository& repository_;
    core::LoggerRepository& logger_;
    Options options_;
    bool closed_ = false;
    platform::state::Subscription authListener_;
    // The current session; ends before every other member. Its lifetime is the token of every coroutine.
    std::unique_ptr<Session> session_;
};

template <class T>
QCoro::Task<std::optional<T>> ChatCubit::guardedCall(std::function<QCoro::Task<T>()> operation) {
    auto alive = sessionToken();
    std::exception_ptr failure;
    try {
        QCoro::Task<T> running = operation();
        T result = co_await running;
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("guarded chat request")) {
        co_return std::nullopt;
    }
    QCoro::Task<bool> absorbing = absorbSessionFailure(failure);
    const bool absorbed = co_await absorbing;
    if (!absorbed) {
        std::rethrow_exception(failure);
    }
    co_return std::nullopt;
}

}  // namespace tandrell::chat
