// One channel per conversation: its subscription, created once, and its streams, wired once.
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_session.h"
#include "core/logging/logger_repository.h"
#include "platform/async/when_all.h"
#include "platform/realtime/realtime_subscription.h"

namespace tandrell::chat {

using platform::realtime::RealtimeSubscription;

namespace {

std::vector<std::int64_t> idsOf(const Conversations& conversations) {
    std::vector<std::int64_t> ids;
    ids.reserve(conversations.size());
    for (const auto& [id, conversation] : conversations) {
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

// Loads a page of conversations, then activates just the ids of that page. The session token is
// taken before the first wait, so a session that ended meanwhile is noticed and its page is not
// activated in the next one.
QCoro::Task<void> ChatCubit::activateConversations(bool triggerLoading) {
    auto alive = sessionToken();
    logger_.info("Activating Conversations");
    QCoro::Task<Conversations> loading = loadConversations(triggerLoading);
    const Conversations page = co_await loading;
    if (alive.gone("loadConversations")) {
        co_return;
    }
    QCoro::Task<void> activating = activatePage(idsOf(page));
    co_await activating;
}

// Presence, subscriptions and the activation of every conversation of a page run together.
QCoro::Task<void> ChatCubit::activatePage(std::vector<std::int64_t> conversationIds) {
    std::vector<QCoro::Task<void>> steps;
    // Room for one step per conversation plus the presence and subscription steps: 30 ids make 32
    // tasks. QCoro tasks start when called, so the steps are already under way before whenAll
    // waits for them.
    steps.reserve(conversationIds.size() + 2);
    steps.push_back(updatePresenceInfoMapFromConversationIds(conversationIds));
    steps.push_back(addSubscriptionForChats(conversationIds));
    for (std::int64_t id : conversationIds) {
        // With false this step only waits for the connection; the subscriptions of the page come
        // from addSubscriptionForChats, which asks for all tokens at once.
        steps.push_back(activateConversation(id, false));
    }
    QCoro::Task<void> all = platform::async::whenAll(std::move(steps));
    co_await all;
}

// With manageSubscription set, takes a single conversation the whole way: connection, presence,
// subscription, wiring, subscribe. The token is checked after each wait, since the session may
// have ended during it.
QCoro::Task<void> ChatCubit::activateConversation(std::int64_t conversationId, bool manageSubscription) {
    auto alive = sessionToken();
    logger_.info("Activating Conversation: " + std::to_string(conversationId));
    QCoro::Task<void> initializing = initCentrifuge();
    co_await initializing;
    if (!manageSubscription || alive.gone("initCentrifuge")) {
        co_return;
    }
    QCoro::Task<void> presence = updatePresenceInfoMap(conversationId);
    co_await presence;
    if (alive.gone("updatePresenceInfoMap")) {
        co_return;
    }
    const QString channel = getChannel(conversationId);
    QCoro::Task<void> adding = addSubscription(channel);
    co_await adding;
    if (alive.gone("addSubscription")) {
        co_return;
    }
    // Wired before subscribe(), so that nothing published right after subscribing finds no
    // listener.
    handleSubscription(channel);
    // Looked up again because addSubscription can end without creating anything, for example when
    // no client or no token was to be had.
    if (session_->realtimeClient) {
        if (RealtimeSubscription* subscription = session_->realtimeClient->subscription(channel)) {
            subscription->subscribe();
        }
    }
}

// Only creates the subscription; wiring it and subscribing are left to the caller.
QCoro::Task<void> ChatCubit::addSubscription(QString channel) {
    auto alive = sessionToken();
    QCoro::Task<bool> ensuring = ensureClient();
    const bool hasClient = co_await ensuring;
    // The order matters: realtimeClient may be dereferenced only once hasClient and the session
    // check have passed. A channel that has its subscription already costs no token request.
    if (!hasClient || alive.gone("ensureClient") || session_->realtimeClient->subscription(channel)) {
        co_return;
    }
    std::function<QCoro::Task<std::string>()> request = [this, named = channel.toStdString()] {
        return repository_.getChatSubscriptionToken(named);
    };
    QCoro::Task<std::optional<std::string>> guarded = guardedCall(std::move(request));
    const std::optional<std::string> token = co_await guarded;
    if (!token || alive.gone("getChatSubscriptionToken")) {
        co_return;
    }
    // Checked a second time because another call may have created it during the token request. Of
    // two calls for one channel that both passed the first check, the one answered first creates
    // the subscription and the other leaves it alone.
    if (!session_->realtimeClient->subscription(channel)) {
        createSubscription(channel, QString::fromStdString(*token));
    }
}

QCoro::Task<void> ChatCubit::addSubscriptionForChats(std::vector<std::int64_t> conversationIds) {
    auto alive = sessionToken();
    QCoro::Task<bool> ensuring = ensureClient();
    const bool hasClient = co_await ensuring;
    if (!hasClient || alive.gone("ensureClient")) {
        co_return;
    }
    std::vector<std::string> channels;
    channels.reserve(conversationIds.size());
    for (std::int64_t id : conversationIds) {
        channels.push_back(getChannel(id).toStdString());
    }
    // One request covers all channels. If it throws, the exception reaches the caller before any
    // channel of the batch is touched.
    QCoro::Task<std::map<std::string, std::string>> fetching =
        repository_.getChatSubscriptionTokenMap(channels);
    const std::map<std::string, std::string> tokens = co_await fetching;
    if (alive.gone("getChatSubscriptionTokenMap")) {
        co_return;
    }
    for (const std::string& name : channels) {
        const auto token = tokens.find(name);
        // A channel the answer has no token for is skipped and the others go on: three channels
        // with two tokens give two subscriptions.
        if (token == tokens.end()) {
            continue;
        }
        const QString channel = QString::fromStdString(name);
        // An existing subscription is kept and its new token goes unused. The lookup below relies
        // on createSubscription having registered the channel with the client.
        if (!session_->realtimeClient->subscription(channel)) {
            createSubscription(channel, QString::fromStdString(token->second));
        }
        handleSubscription(channel);
        session_->realtimeClient->subscription(channel)->subscribe();
    }
}

// Can be called repeatedly for a channel: listenedChannels lets only the first call connect,
// otherwise each publication would be handled twice. A channel without a subscription is not
// marked, so a later call can still wire it. If a subscription is ever replaced, its channel must
// leave the set too, or the new one stays unwired.
void ChatCubit::handleSubscription(const QString& channel) {
    RealtimeSubscription* subscription =
        session_->realtimeClient ? session_->realtimeClient->subscription(channel) : nullptr;
    if (subscription == nullptr || session_->listenedChannels.contains(channel)) {
        return;
    }
    session_->listenedChannels.insert(channel);
    // With the subscription as context object, Qt drops these connections when it is destroyed.
    // The lambdas also use this, so the cubit must outlive the subscription.
    QObject::connect(subscription, &RealtimeSubscription::publication, subscription,
                     [this, channel](const platform::realtime::Publication& publication) {
                         onPublication(channel, publication.data);
                     });
    // Joins and leaves share one handler, told apart by the flag; unlike publications, they are
    // passed on without the channel.
    QObject::connect(subscription, &RealtimeSubscription::joined, subscription,
                     [this](const platform::realtime::ClientInfo& info) { onPresenceEvent(info, true); });
    QObject::connect(subscription, &RealtimeSubscription::left, subscription,
                     [this](const platform::realtime::ClientInfo& info) { onPresenceEvent(info, false); });
}

}  // namespace tandrell::chat
