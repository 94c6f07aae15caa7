/*
 * Runs the call engine's real-time link: one client and, per call channel, one subscription whose
 * publications go to a handler. The expected order is initCentrifuge, addSubscription,
 * handleSubscription, and removeSubscription once the call is done. What belongs to one signed-in
 * user sits in a Session, which dropClient swaps for a fresh one. Coroutines that use session_
 * after a wait therefore take a lifetime token from it beforehand and check it afterwards, since
 * session_ may by then be another user's.
 */
#include "calls/call_event_channels.h"

#include "core/api/auth_repository.h"
#include "core/logging/logger_repository.h"
#include "platform/async/completion.h"
#include "platform/async/lifetime.h"
#include "platform/http/http_error.h"
#include "platform/net/secure_address.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/realtime_subscription.h"

#include <QPointer>

#include <map>
#include <set>

namespace tandrell::calls {

using platform::realtime::RealtimeClient;
using platform::realtime::RealtimeSubscription;

// What sign-out drops as one: the client, the engine's subscriptions, the channels whose publications have
// the handler, and the creations in progress. Work that waits on it checks its lifetime.
struct CallEventChannels::Session {
    // Declared first and so destroyed last, after the maps that refer to its subscriptions.
    std::unique_ptr<RealtimeClient> client;
    std::map<QString, QPointer<RealtimeSubscription>> callSubscriptions;
    std::set<QString> listenedChannels;
    std::map<QString, platform::async::Completion<void>> subscriptionsInFlight;
    platform::async::Lifetime lifetime;
};

namespace {

std::string failureText() {
    return platform::http::describeFailure(std::current_exception()).toStdString();
}

// Takes the task by value so that this coroutine's frame owns it until the token arrives.
QCoro::Task<QString> fetchedToken(QCoro::Task<std::string> fetching) {
    const std::string token = co_await fetching;
    co_return QString::fromStdString(token);
}

}  // namespace

CallEventChannels::CallEventChannels(core::AuthRepository& repository, core::LoggerRepository& logger,
                                     std::function<bool()> signedIn, PublicationHandler onPublication)
    : repository_(repository),
      logger_(logger),
      signedIn_(std::move(signedIn)),
      onPublication_(std::move(onPublication)),
      session_(std::make_unique<Session>()) {}

// Ended before the members are torn down, so that work still waiting finds its token gone when it
// resumes.
CallEventChannels::~CallEventChannels() {
    session_->lifetime.end();
}

QString CallEventChannels::channelOf(const std::string& uuid) {
    return QStringLiteral("chat:call:") + QString::fromStdString(uuid);
}

RealtimeClient* CallEventChannels::client() const {
    return session_->client.get();
}

// Also null when the entry exists but its subscription object was destroyed, since the QPointer
// then reads null; addSubscription creates a new one in that case.
RealtimeSubscription* CallEventChannels::subscription(const QString& channel) const {
    const auto found = session_->callSubscriptions.find(channel);
    return found == session_->callSubscriptions.end() ? nullptr : found->second.data();
}

// The address and the token are asked for on every call, also when the client exists.
QCoro::Task<void> CallEventChannels::initCentrifuge() {
    if (!signedIn_()) {
        co_return;
    }
    auto alive = session_->lifetime.token();
    QCoro::Task<std::optional<std::string>> asking = repository_.getChatServiceHost();
    const std::optional<std::string> url = co_await asking;
    if (alive.gone("getChatServiceHost")) {
        co_return;
    }
    if (!url || url->empty()) {
        logger_.error("WebSocket URL is null");
        co_return;
    }
    // Checked before the connect token is requested, so a refused address never gets as far as a
    // token or a client.
    try {
        platform::net::requireSecureWebSocketUrl(QUrl(QString::fromStdString(*url)),
                                                 QStringLiteral("the call's real-time server"));
    } catch (const platform::net::InsecureAddressError& refused) {
        logger_.error(refused.what());
        co_return;
    }
    QCoro::Task<std::string> fetching = repository_.getChatConnectToken();
    const std::string token = co_await fetching;
    if (alive.gone("getChatConnectToken")) {
        co_return;
    }
    // Overlapping calls can both get here: the first makes the client, and a later one discards
    // the address and token it fetched.
    if (!session_->client) {
        createClient(QString::fromStdString(*url), QString::fromStdString(token));
    }
}

// The client's own defaults otherwise: 10 s requests, reconnects from 0.5 s to 20 s, 10 s of ping silence.
void CallEventChannels::createClient(const QString& url, const QString& token) {
    platform::realtime::ClientOptions options;
    options.url = QUrl(url);
    options.token = token;
    // Captures the repository rather than this object, so the repository must outlive the client
    // that calls back for new tokens.
    options.getToken = [&repository = repository_] {
        QCoro::Task<std::string> fetching = repository.getChatConnectToken();
        return fetchedToken(std::move(fetching));
    };
    session_->client = std::make_unique<RealtimeClient>(std::move(options));
}

RealtimeSubscription* CallEventChannels::createSubscription(const QString& channel, const QString& token) {
    platform::realtime::SubscriptionOptions options;
    options.token = token;
    options.getToken = [&repository = repository_](QString named) {
        QCoro::Task<std::string> fetching = repository.getChatSubscriptionToken(named.toStdString());
        return fetchedToken(std::move(fetching));
    };
    options.joinLeave = false;
    return session_->client->newSubscription(channel, std::move(options));
}

QCoro::Task<void> CallEventChannels::addSubscription(QString channel) {
    if (!session_->client) {
        logger_.error("Centrifuge client is not initialized");
        co_return;
    }
    if (subscription(channel) != nullptr) {
        co_return;
    }
    // A second caller waits for the running creation instead of requesting another token. It
    // resumes after a failed creation too, so subscription() tells whether there is one.
    if (const auto running = session_->subscriptionsInFlight.find(channel);
        running != session_->subscriptionsInFlight.end()) {
        // Held as a copy, because the map's entry is erased before the completion is signalled.
        const platform::async::Completion<void> creation = running->second;
        QCoro::Task<void> waiting = creation.wait();
        co_await waiting;
        co_return;
    }
    auto alive = session_->lifetime.token();
    platform::async::Completion<void> creation;
    session_->subscriptionsInFlight.emplace(channel, creation);
    try {
        QCoro::Task<std::string> fetching = repository_.getChatSubscriptionToken(channel.toStdString());
        const std::string token = co_await fetching;
        // A live token means session_ is still the same one, and its client is never reset, so
        // createSubscription can use it without a null check.
        if (!alive.gone("getChatSubscriptionToken") && subscription(channel) == nullptr) {
            session_->callSubscriptions[channel] = createSubscription(channel, QString::fromStdString(token));
        }
    } catch (...) {
        if (!alive.gone("getChatSubscriptionToken")) {
            logger_.error("_addSubscription failed for " + channel.toStdString() + ": " + failureText());
        }
    }
    // After a sign-out session_ is a new one that may hold its own entry for this channel, which
    // must stay.
    if (alive) {
        session_->subscriptionsInFlight.erase(channel);
    }
    // Signalled after a failure as well: it says only that the attempt has ended, and without it
    // the waiters would hang.
    creation.succeed();
}

QCoro::Task<void> CallEventChannels::handleSubscription(QString channel) {
    RealtimeSubscription* subscribing = subscription(channel);
    if (subscribing == nullptr) {
        co_return;
    }
    // The insert succeeds only the first time, so a repeated call adds no second connection, which
    // would deliver each publication twice.
    if (session_->listenedChannels.insert(channel).second) {
        QObject::connect(subscribing, &RealtimeSubscription::publication, subscribing,
                         [this, channel](const platform::realtime::Publication& publication) {
                             onPublication_(channel, publication.data);
                         });
    }
    auto alive = session_->lifetime.token();
    // Not null here, since a subscription is only ever created through the session's client.
    RealtimeClient* client = session_->client.get();
    const std::chrono::milliseconds limit = client->options().timeout;
    // Reads null if the subscription is destroyed during the connection wait. The limit applies to
    // each of the two waits, so together they can take twice the client's timeout.
    QPointer<RealtimeSubscription> kept = subscribing;
    try {
        client->connectToServer();
        QCoro::Task<> connecting = client->ready(limit);
        co_await connecting;
        if (alive.gone("connect") || kept.isNull()) {
            co_return;
        }
        kept->subscribe();
        QCoro::Task<> subscribed = kept->ready(limit);
        co_await subscribed;
    } catch (...) {
        if (alive.gone("subscribe")) {
            co_return;  // dropped at sign-out: nobody waits for this channel any more
        }
        throw;
    }
}

QCoro::Task<void> CallEventChannels::removeSubscription(QString channel) {
    // Forgotten even when no subscription is found: a name left here would keep handleSubscription
    // from attaching the handler to a later subscription of the same channel.
    session_->listenedChannels.erase(channel);
    const auto found = session_->callSubscriptions.find(channel);
    if (found == session_->callSubscriptions.end()) {
        co_return;
    }
    RealtimeSubscription* removing = found->second.data();
    // Erased before the wait, so that adding the channel again meanwhile creates a new
    // subscription instead of finding the one being removed.
    session_->callSubscriptions.erase(found);
    if (removing == nullptr || !session_->client) {
        co_return;
    }
    auto alive = session_->lifetime.token();
    try {
        QCoro::Task<> unsubscribing = session_->client->removeSubscription(removing);
        co_await unsubscribing;
    } catch (...) {
        if (!alive.gone("removeSubscription")) {
            logger_.debug("_removeSubscription cleanup error: " + failureText());
        }
    }
}

void CallEventChannels::dropClient() {
    // The order matters: the fresh session is in place and the old lifetime ended before the
    // disconnect, so a wait in handleSubscription that fails because of it finds its token gone
    // and returns quietly instead of rethrowing.
    std::unique_ptr<Session> ended = std::exchange(session_, std::make_unique<Session>());
    ended->lifetime.end();
    if (ended->client) {
        ended->client->disconnectFromServer();
    }
    for (auto& [channel, creation] : ended->subscriptionsInFlight) {
        // Releases callers waiting on a creation now; otherwise they would stay suspended until
        // the old token request came back.
        creation.succeed();
    }
}

}  // namespace tandrell::calls
