#pragma once

#include "chat/engine/chat_clock.h"
#include "chat/engine/chat_event_services.h"
#include "chat/engine/chat_state.h"
#include "chat/engine/picked_file.h"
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
using Conversations = SharedMap<std::int64_t, GetChatItem>;

// How the real-time connection behaves; tests shorten the delays.
struct ChatCubitOptions {
    std::chrono::milliseconds connectTimeout = 10s;
    std::chrono::milliseconds minReconnectDelay = 500ms;
    std::chrono::milliseconds maxReconnectDelay = 20s;
    std::chrono::milliseconds maxServerPingDelay = 10s;
    std::chrono::milliseconds minResubscribeDelay = 500ms;
    std::chrono::milliseconds maxResubscribeDelay = 20s;
    // How long another's typing indicator lasts without news.
    std::chrono::milliseconds typingIndicatorTtl = 12s;
    // Time of the typing indicators; the system's when null.
    ChatClock* clock = nullptr;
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
    using FilePart = platform::http::FilePart;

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
    static SharedList<GetChatMessagesItem> addMessage(const SharedList<GetChatMessagesItem>& messages,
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

    // Chat events: what they reach outside the chat engine.
    void setEventServices(ChatEventServices services) { services_ = std::move(services); }

    // Typing of the signed-in client in the given conversation (each composer binds its own): true only while
    // that conversation is open, false always. Failures are logged at debug level only.
    QCoro::Task<void> notifyTyping(std::int64_t conversationId, bool isTyping);

    // Sending. Shown at once under a temporary id, then posted; the echo replaces it. Fails before anything
    // is shown when no conversation is open or a file cannot be read; a failed request marks the message
    // failed (`ChatState::failedMessageIds`) and never reaches the caller.
    QCoro::Task<void> sendChatMessage(std::string content, std::int64_t conversationId,
                                      std::optional<std::vector<PickedFile>> files = {},
                                      std::optional<std::int64_t> replyToMessageId = {},
                                      std::optional<std::string> caption = {});
    // The same request again under the same temporary id, files read afresh.
    QCoro::Task<void> retrySendChatMessage(std::string tempId);
    void discardFailedMessage(const std::string& tempId);
    // The server's echo of the client's own message takes the temporary one's place.
    void updateTempMessageId(std::optional<std::int64_t> serverId, const std::vector<Status>& statuses,
                             const GetChatMessagesItem& message, std::optional<std::string> tempId);

    // Message actions; the thread changes once the server has answered.
    QCoro::Task<void> editMessage(std::optional<std::string> caption, std::int64_t messageId,
                                  std::string content);
    QCoro::Task<void> deleteMessage(GetChatMessagesItem message);
    QCoro::Task<void> forwardMessage(std::int64_t messageId, std::vector<std::int64_t> targetConversationIds);
    QCoro::Task<void> reactToMessage(std::string emoji, std::int64_t messageId);

    // In-chat search; only the latest search's answer is shown.
    void openMessageSearch();
    void closeMessageSearch();
    QCoro::Task<void> searchMessages(std::string text);
    void searchNavigateNext();
    void searchNavigatePrev();

    // The session's connection, none before the first one of a signed-in client.
    platform::realtime::RealtimeClient* realtimeClient() const;
    // Publications received on conversation channels in this session.
    int receivedPublications() const;

private:
    struct Session;

    platform::async::LifetimeToken sessionToken() const;
    void emit(ChatState next);
    ChatState withConversations(Conversations conversations) const;

    // Session and connection.
    void onAuthState(const accounts::AuthState& auth);
    void endSession();
    void takeCarriedSends(std::optional<std::int64_t> account);
    QCoro::Task<void> connect();
    void createClient(const QString& url, const QString& token);
    void onConnected();
    void onDisconnected(platform::realtime::RealtimeClient* client, int code, const QString& reason);
    QCoro::Task<void> reconnectAfterRefusal();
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
    struct OutgoingSend;
    struct EventData;
    void onPublication(const QString& channel, const QByteArray& data);
    QCoro::Task<void> handlePublication(QString channel, QByteArray data);
    void applyTyping(const EventData& event);
    QCoro::Task<void> applyMessageSent(const EventData& event);
    bool isOwnSend(const std::string& tempId) const;
    QCoro::Task<void> onOwnMessageFromElsewhere(GetChatMessagesItem message, std::int64_t conversationId,
                                                std::optional<std::int64_t> serverId,
                                                std::vector<Status> statuses);
    QCoro::Task<void> onOthersMessage(GetChatMessagesItem message, std::int64_t conversationId,
                                      std::string receivedId);
    QCoro::Task<void> notifyOthersMessage(GetChatMessagesItem message, std::int64_t conversationId,
                                          std::string receivedId);
    void applyIncomingCall(const EventData& event);
    void applyCallEnded(bool onlyWhileRinging);
    void armTypingTtl(std::int64_t conversationId);
    void clearTypingForConversation(std::int64_t conversationId);
    ChatClock& clock() const;

    // Sending steps.
    GetChatMessagesItem withOutgoingReceiptPreview(GetChatMessagesItem message) const;
    GetChatMessagesItem mergeStatusesIntoMessage(GetChatMessagesItem message, std::int64_t messageId,
                                                 const std::vector<Status>& statuses) const;
    QCoro::Task<void> postMessage(std::string tempId, std::vector<FilePart> parts);
    void markSendFailed(const std::string& tempId);
    void restoreFailedMessages(ChatState& next) const;
    void updateMessageReactionsMap(const core::models::JsonValue& messageId,
                                   const core::models::Json& reactions);
    void onPresenceEvent(const platform::realtime::ClientInfo& info, bool joined);

    // List and thread steps.
    QCoro::Task<void> loadNextPage();
    QCoro::Task<void> mergeFirstConversationPage();
    QCoro::Task<void> activatePage(std::vector<std::int64_t> conversationIds);
    QCoro::Task<bool> openFromServer(std::int64_t conversationId);
    QCoro::Task<void> toggleFlag(std::int64_t conversationId, bool pin);
    QCoro::Task<void> loadNextThreadPage();
    QCoro::Task<void> mergeNewestPage();
    void syncConversationLastMessageFromThread(std::int64_t conversationId);
    static GetChatMessagesItem markMessageReadInMaps(GetChatMessagesItem message);

    accounts::AuthCubit& auth_;
    core::AuthRepository& repository_;
    core::LoggerRepository& logger_;
    Options options_;
    ChatEventServices services_;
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
