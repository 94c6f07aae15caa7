// The one real-time connection of a session: created once, connected again when it ended for good, and
// caught up after every reconnect.
#include "accounts/auth_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/session_failure.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/realtime/realtime_errors.h"
#include "platform/realtime/realtime_options.h"
#include "platform/realtime/realtime_subscription.h"

namespace tandrell::chat {

using platform::realtime::RealtimeClient;

namespace {

// The server's answers to a connect token it does not accept: the error of the connect reply, and the
// disconnect code of a token found invalid.
constexpr int kRefusedToken = 101;
constexpr int kInvalidTokenDisconnect = 3500;

}  // namespace

QCoro::Task<void> ChatCubit::initCentrifuge() {
    const accounts::AuthState& auth = auth_.state();
    if (!auth.isLoggedIn) {
        co_return;
    }
    if (session_->account && session_->account != auth.clientId) {
        endSession();  // the session of the account signed in before
    }
    session_->account = auth.clientId;
    RealtimeClient* client = session_->realtimeClient.get();
    if (client != nullptr && client->state() != RealtimeClient::State::Disconnected) {
        co_return;
    }
    std::function<QCoro::Task<void>()> start = [this] {
        return connect();
    };
    QCoro::Task<void> connecting = session_->connecting.run(std::move(start));
    co_await connecting;
}

QCoro::Task<void> ChatCubit::connect() {
    auto alive = sessionToken();
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<std::string>> asking = repository_.getChatServiceHost();
        const std::optional<std::string> url = co_await asking;
        if (alive.gone("getChatServiceHost")) {
            co_return;
        }
        if (!url || url->empty()) {
            logger_.error("WebSocket URL is null");
            co_return;
        }
        QCoro::Task<std::string> fetching = repository_.getChatConnectToken();
        const std::string token = co_await fetching;
        if (alive.gone("getChatConnectToken")) {
            co_return;
        }
        RealtimeClient* client = session_->realtimeClient.get();
        if (client == nullptr) {
            logger_.info("Initializing Centrifuge Client with url: " + *url);
            createClient(QString::fromStdString(*url), QString::fromStdString(token));
        } else if (client->state() == RealtimeClient::State::Disconnected) {
            // It ended for good (a terminal disconnect or a refused token): a fresh token, the same client.
            logger_.info("Connecting the Centrifuge Client again with a fresh token");
            client->setToken(QString::fromStdString(token));
        } else {
            co_return;  // another call connected it while this one waited
        }
        session_->realtimeClient->connectToServer();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || alive.gone("initCentrifuge")) {
        co_return;
    }
    const std::string text = failureText(failure);
    switch (classifyFailure(failure)) {
        case SessionFailure::refreshTokenExpired:
            logger_.warning("initCentrifuge: session expired, skipping chat connect: " + text);
            break;
        case SessionFailure::networkRefresh:
            logger_.warning("initCentrifuge: offline during token refresh, skipping: " + text);
            break;
        default:
            logger_.error("initCentrifuge failed: " + text,
                          core::LogErrorDetails{text, std::nullopt, std::nullopt});
            break;
    }
}

// Recovery, positioning and delta compression are not part of this client: a subscription starts from now.
void ChatCubit::createClient(const QString& url, const QString& token) {
    platform::realtime::ClientOptions options;
    options.url = QUrl(url);
    options.token = token;
    options.getToken = [this] {
        return freshConnectToken();
    };
    options.timeout = options_.connectTimeout;
    options.minReconnectDelay = options_.minReconnectDelay;
    options.maxReconnectDelay = options_.maxReconnectDelay;
    options.maxServerPingDelay = options_.maxServerPingDelay;
    session_->realtimeClient = std::make_unique<RealtimeClient>(std::move(options));
    RealtimeClient* client = session_->realtimeClient.get();
    QObject::connect(client, &RealtimeClient::connected, client, [this] { onConnected(); });
    QObject::connect(
        client, &RealtimeClient::disconnected, client,
        [this, client](int code, const QString& reason) { onDisconnected(client, code, reason); });
}

void ChatCubit::onConnected() {
    session_->refusedConnects = 0;
    if (++session_->connections > 1) {
        platform::async::spawn(catchUp(), "chat catch-up after a reconnect");
    }
}

// The client stopped for good. A refused token may mean the session itself was refused: that is found out at
// once rather than at the next activation.
void ChatCubit::onDisconnected(RealtimeClient* client, int code, const QString& reason) {
    if (client != session_->realtimeClient.get() || code == platform::realtime::codes::kDisconnectCalled) {
        return;  // the session's own end
    }
    logger_.warning("Chat: the real-time connection ended (" + std::to_string(code) + " " +
                    reason.toStdString() + ")");
    const bool refused = code == platform::realtime::codes::kUnauthorized || code == kRefusedToken ||
                         code == kInvalidTokenDisconnect;
    if (refused) {
        platform::async::spawn(reconnectAfterRefusal(), "chat reconnect after a refused token");
    }
}

// A fresh token from the API tells whether the session lives: a refused refresh ends it there, through the
// guard. A fresh token that is refused again ends it here.
QCoro::Task<void> ChatCubit::reconnectAfterRefusal() {
    auto alive = sessionToken();
    if (++session_->refusedConnects > 1) {
        logger_.error("Chat: the real-time server refused a fresh token; ending the session");
        QCoro::Task<void> ending = auth_.endRefusedSession();
        co_await ending;
        co_return;
    }
    std::function<QCoro::Task<std::string>()> request = [this] {
        return repository_.getChatConnectToken();
    };
    std::optional<std::string> token;
    try {
        QCoro::Task<std::optional<std::string>> guarded = guardedCall(std::move(request));
        token = co_await guarded;
    } catch (...) {
        if (!alive.gone("getChatConnectToken")) {
            logger_.error("Chat: no fresh connect token after a refusal: " +
                          failureText(std::current_exception()));
        }
        co_return;
    }
    if (alive.gone("getChatConnectToken") || !token) {
        co_return;
    }
    RealtimeClient* client = session_->realtimeClient.get();
    if (client != nullptr && client->state() == RealtimeClient::State::Disconnected) {
        client->setToken(QString::fromStdString(*token));
        client->connectToServer();
    }
}

// Recovery is off, so what was published during the outage is lost: read it back once.
QCoro::Task<void> ChatCubit::catchUp() {
    auto alive = sessionToken();
    logger_.info("Reconnected: merging the first conversation page and the open thread");
    try {
        QCoro::Task<void> merging = mergeFirstConversationPage();
        co_await merging;
    } catch (...) {
        if (alive.gone("catch-up conversations")) {
            co_return;
        }
        logger_.error("Catch-up of the conversations failed: " + failureText(std::current_exception()));
    }
    if (alive.gone("catch-up conversations")) {
        co_return;
    }
    QCoro::Task<void> merging = mergeNewestPage();
    co_await merging;
}

QCoro::Task<bool> ChatCubit::ensureClient() {
    if (session_->realtimeClient) {
        co_return true;
    }
    auto alive = sessionToken();
    logger_.warning("Centrifuge client is not initialized initializing now");
    QCoro::Task<void> initializing = initCentrifuge();
    co_await initializing;
    if (alive.gone("initCentrifuge")) {
        co_return false;
    }
    co_return session_->realtimeClient != nullptr;
}

void ChatCubit::createSubscription(const QString& channel, const QString& token) {
    platform::realtime::SubscriptionOptions options;
    options.token = token;
    options.getToken = [this](QString named) {
        return freshSubscriptionToken(std::move(named));
    };
    options.minResubscribeDelay = options_.minResubscribeDelay;
    options.maxResubscribeDelay = options_.maxResubscribeDelay;
    options.joinLeave = false;
    session_->realtimeClient->newSubscription(channel, std::move(options));
}

QCoro::Task<QString> ChatCubit::freshConnectToken() {
    std::function<QCoro::Task<std::string>()> request = [this] {
        return repository_.getChatConnectToken();
    };
    return freshToken(std::move(request));
}

QCoro::Task<QString> ChatCubit::freshSubscriptionToken(QString channel) {
    std::function<QCoro::Task<std::string>()> request = [this, channel = channel.toStdString()] {
        return repository_.getChatSubscriptionToken(channel);
    };
    return freshToken(std::move(request));
}

QCoro::Task<QString> ChatCubit::freshToken(std::function<QCoro::Task<std::string>()> request) {
    auto alive = sessionToken();
    std::exception_ptr failure;
    try {
        QCoro::Task<std::string> fetching = request();
        const std::string token = co_await fetching;
        co_return QString::fromStdString(token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("real-time token")) {
        throw platform::realtime::RealtimeUnauthorizedError(QStringLiteral("the chat session ended"));
    }
    QCoro::Task<void> deciding = stopOnExpiredRefresh(failure);
    co_await deciding;
    co_return QString();
}

// A token callback signs out on an expired refresh token, as the guarded requests do, and stops the client;
// any other failure is thrown on, and the client tries again later.
QCoro::Task<void> ChatCubit::stopOnExpiredRefresh(std::exception_ptr failure) {
    if (classifyFailure(failure) != SessionFailure::refreshTokenExpired) {
        std::rethrow_exception(failure);
    }
    QCoro::Task<void> signingOut = signOutAfterExpiredRefresh(failure);
    co_await signingOut;
    throw platform::realtime::RealtimeUnauthorizedError(QStringLiteral("refresh token expired"));
}

}  // namespace tandrell::chat
