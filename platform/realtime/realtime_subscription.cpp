/*
 * Keeps one channel subscribed over the connection of its client, through the states Unsubscribed,
 * Subscribing and Subscribed. subscribe() or a new connection leads to sendSubscribe, which
 * fetches a channel token if needed and sends the command; the reply makes it Subscribed, and
 * pushes then become signals. The client reports a lost transport through onTransportLost, which
 * puts a subscribed channel back to Subscribing. Here too a generation_ counter marks older token
 * fetches and replies as stale, and subscribeInFlight_ keeps a second request from starting beside
 * the first.
 */
#include "platform/realtime/realtime_subscription.h"

#include "client_protocol.pb.h"
#include "platform/async/spawn.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/realtime_errors.h"
#include "platform/realtime/token_fetch.h"
#include "platform/realtime/ttl_delay.h"

#include <QDeadlineTimer>

namespace platform::realtime {

namespace {

ClientInfo toClientInfo(const proto::ClientInfo& info) {
    return ClientInfo{QString::fromStdString(info.user()), QString::fromStdString(info.client()),
                      QByteArray::fromStdString(info.conn_info()),
                      QByteArray::fromStdString(info.chan_info())};
}

// The channel name comes from the subscription, not from the message. A publication without sender
// details leaves info empty, which differs from a ClientInfo with empty fields.
Publication toPublication(const QString& channel, const proto::Publication& pub) {
    Publication publication;
    publication.channel = channel;
    publication.data = QByteArray::fromStdString(pub.data());
    publication.offset = pub.offset();
    for (const auto& [key, value] : pub.tags()) {
        publication.tags.insert(QString::fromStdString(key), QString::fromStdString(value));
    }
    if (pub.has_info()) {
        publication.info = toClientInfo(pub.info());
    }
    return publication;
}

}  // namespace

// The client becomes the QObject parent and so owns the subscription. Nothing is sent until
// subscribe() is called.
RealtimeSubscription::RealtimeSubscription(RealtimeClient* client, QString channel,
                                           SubscriptionOptions options)
    : QObject(client),
      client_(client),
      channel_(std::move(channel)),
      options_(std::move(options)),
      token_(options_.token),
      resubscribeBackoff_(options_.minResubscribeDelay, options_.maxResubscribeDelay),
      refreshBackoff_(kMinRefreshRetryDelay, kMaxRefreshRetryDelay) {
    resubscribeTimer_.setSingleShot(true);
    refreshTimer_.setSingleShot(true);
    // If the connection is down when this fires, nothing is lost: the client calls sendSubscribe
    // for Subscribing channels after its next connect.
    QObject::connect(&resubscribeTimer_, &QTimer::timeout, this, [this] {
        if (state_ == State::Subscribing && client_ && client_->isConnected()) {
            sendSubscribe();
        }
    });
    QObject::connect(&refreshTimer_, &QTimer::timeout, this,
                     [this] { platform::async::spawn(refreshToken(), "real-time channel token refresh"); });
}

// Coroutines suspended in ready() are failed here, so they don't wait for a state change that can
// no longer come.
RealtimeSubscription::~RealtimeSubscription() {
    stateWaiters_.fail(std::make_exception_ptr(
        RealtimeClosedError(codes::kUnsubscribeCalled, QStringLiteral("subscription removed"))));
}

// Without a connection the wish is only recorded as the Subscribing state, and the client sends
// the request once it is connected. Does nothing after forget(), which clears client_.
void RealtimeSubscription::subscribe() {
    if (state_ != State::Unsubscribed || !client_) {
        return;
    }
    resubscribeBackoff_.reset();
    setSubscribing(codes::kSubscribeCalled, QStringLiteral("subscribe called"));
    if (client_->isConnected()) {
        sendSubscribe();
    }
}

void RealtimeSubscription::unsubscribe() {
    unsubscribeWith(codes::kUnsubscribeCalled, QStringLiteral("unsubscribe called"));
}

// The local state changes first, so pushes that arrive before the server has acted are dropped.
// The reply isn't waited for and its result is ignored; removeSubscription is the way to wait for
// it.
void RealtimeSubscription::unsubscribeWith(int code, const QString& reason) {
    if (state_ == State::Unsubscribed) {
        return;
    }
    setUnsubscribed(code, reason);
    if (client_ && client_->isConnected()) {
        proto::Command command;
        command.mutable_unsubscribe()->set_channel(channel_.toStdString());
        client_->sendCommand(command, [](const proto::Reply*) {});
    }
}

// Works like the client's ready(): one deadline for all rounds, and the lifetime check before
// members are read. It doesn't call subscribe(), so on an unsubscribed channel it throws at once.
QCoro::Task<> RealtimeSubscription::ready(std::chrono::milliseconds timeout) {
    auto alive = lifetime_.token();
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        if (alive.gone("real-time subscription ready")) {
            throw RealtimeClosedError(codes::kUnsubscribeCalled, QStringLiteral("subscription removed"));
        }
        if (state_ == State::Subscribed) {
            co_return;
        }
        if (state_ == State::Unsubscribed) {
            throw RealtimeClosedError(codes::kUnsubscribeCalled,
                                      QStringLiteral("subscription is unsubscribed"));
        }
        QCoro::Task<> change = stateWaiters_.nextChange(
            deadline, QStringLiteral("timed out waiting for the subscription to ") + channel_);
        co_await change;
    }
}

void RealtimeSubscription::sendSubscribe() {
    // One subscribe per connection: a second one would be refused as "already subscribed".
    if (subscribeInFlight_) {
        return;
    }
    // Stays set during the token fetch as well as until the reply. The paths that end a request
    // without a reply, such as setUnsubscribed and onTransportLost, must clear it, or later
    // requests would return above.
    subscribeInFlight_ = true;
    ++generation_;
    // A retry may be waiting while another event, such as a server push, starts this request; the
    // retry is then no longer needed.
    resubscribeTimer_.stop();
    // An empty or expired token is replaced if there is a callback. An expired one without a
    // callback ends the subscription, and otherwise the token is sent as it is, even when empty.
    const bool needToken = (token_.isEmpty() || refreshRequired_) && options_.getToken;
    if (needToken) {
        platform::async::spawn(fetchTokenThenSubscribe(), "real-time channel token");
    } else if (refreshRequired_) {
        setUnsubscribed(codes::kUnauthorized, QStringLiteral("unauthorized"));
    } else {
        sendSubscribeCommand();
    }
}

QCoro::Task<> RealtimeSubscription::fetchTokenThenSubscribe() {
    auto alive = lifetime_.token();
    // The counter was raised in sendSubscribe, so it is only read here. An unsubscribe or a lost
    // transport raises it again and makes this fetch stale.
    const quint64 generation = generation_;
    QCoro::Task<TokenResult> fetching = fetchToken(channelTokenRequest());
    const TokenResult result = co_await fetching;
    // A stale fetch leaves subscribeInFlight_ alone, since the flag may belong to a newer request
    // by now.
    if (alive.gone("real-time channel token") || generation != generation_) {
        co_return;
    }
    // Cleared so that after a failed fetch the retry can pass the check in sendSubscribe. The
    // token case sets it again for the command that follows.
    subscribeInFlight_ = false;
    if (state_ != State::Subscribing || !client_ || !client_->isConnected()) {
        co_return;
    }
    switch (result.kind) {
        case TokenResult::Kind::Unauthorized:
            setUnsubscribed(codes::kUnauthorized, QStringLiteral("unauthorized"));
            break;
        case TokenResult::Kind::Failed:
            Q_EMIT errorOccurred(QStringLiteral("subscribeToken"), result.error);
            scheduleResubscribe();
            break;
        case TokenResult::Kind::Token:
            token_ = result.token;
            refreshRequired_ = false;
            subscribeInFlight_ = true;
            sendSubscribeCommand();
            break;
    }
}

// Binds the channel name to give the callback form without arguments that fetchToken takes.
// Callback and name are copied, so the request doesn't depend on the subscription, which may be
// destroyed during the fetch.
std::function<QCoro::Task<QString>()> RealtimeSubscription::channelTokenRequest() const {
    return [request = options_.getToken, channel = channel_] {
        return request(channel);
    };
}

// Needs a client_, which the callers have made sure of, and expects subscribeInFlight_ to be set
// already. A reply that comes after an unsubscribe fails the generation check and is ignored.
void RealtimeSubscription::sendSubscribeCommand() {
    proto::Command command;
    auto* request = command.mutable_subscribe();
    request->set_channel(channel_.toStdString());
    request->set_token(token_.toStdString());
    request->set_join_leave(options_.joinLeave);
    const quint64 generation = generation_;
    client_->sendCommand(command, [this, generation](const proto::Reply* reply) {
        if (generation == generation_) {
            onSubscribeReply(reply);
        }
    });
}

void RealtimeSubscription::onSubscribeReply(const proto::Reply* reply) {
    subscribeInFlight_ = false;
    if (state_ != State::Subscribing) {
        return;
    }
    if (!reply) {
        // A server that does not answer a subscribe is not to be trusted with the connection either.
        client_->reconnect(codes::kSubscribeTimeout, QStringLiteral("subscribe timeout"));
        return;
    }
    if (reply->has_error()) {
        const auto& error = reply->error();
        const int code = static_cast<int>(error.code());
        const QString message = QString::fromStdString(error.message());
        Q_EMIT errorOccurred(QStringLiteral("subscribe"), message);
        // An expired token and a temporary error both retry with backoff, but only the first asks
        // for a new token. Other errors end the subscription with the server's code.
        if (code == codes::kErrorTokenExpired) {
            refreshRequired_ = true;
            scheduleResubscribe();
        } else if (error.temporary()) {
            scheduleResubscribe();
        } else {
            setUnsubscribed(code, message);
        }
        return;
    }
    const auto& result = reply->subscribe();
    resubscribeBackoff_.reset();
    // Started before the signals below: a slot that unsubscribes stops this timer, and starting it
    // afterwards would arm it for a channel that has ended.
    if (result.expires()) {
        refreshTimer_.start(ttlDelay(result.ttl()));
    }
    setState(State::Subscribed);
    if (state_ != State::Subscribed) {
        return;
    }
    Q_EMIT subscribed();
    // Publications that came with the reply follow subscribed(), in the order given. The state is
    // checked before each one: if a slot unsubscribes during the second of three, the third isn't
    // delivered.
    for (const auto& pub : result.publications()) {
        if (state_ != State::Subscribed) {
            return;
        }
        Q_EMIT publication(toPublication(channel_, pub));
    }
}

// The state stays Subscribing during the delay. Successive failures take further steps of the
// backoff, until a success or a new subscribe() call resets it.
void RealtimeSubscription::scheduleResubscribe() {
    resubscribeTimer_.start(resubscribeBackoff_.next());
}

// Renews the channel token while publications keep coming in. The channel must still be Subscribed
// both before and after the fetch.
QCoro::Task<> RealtimeSubscription::refreshToken() {
    if (!options_.getToken || state_ != State::Subscribed) {
        co_return;
    }
    auto alive = lifetime_.token();
    const quint64 generation = generation_;
    QCoro::Task<TokenResult> fetching = fetchToken(channelTokenRequest());
    const TokenResult result = co_await fetching;
    if (alive.gone("real-time channel token refresh") || generation != generation_ ||
        state_ != State::Subscribed) {
        co_return;
    }
    if (result.kind == TokenResult::Kind::Unauthorized) {
        // Goes through unsubscribeWith so that the server is told as well, since it still counts
        // the channel as subscribed.
        unsubscribeWith(codes::kUnauthorized, QStringLiteral("unauthorized"));
        co_return;
    }
    if (result.kind == TokenResult::Kind::Failed) {
        Q_EMIT errorOccurred(QStringLiteral("refreshToken"), result.error);
        refreshTimer_.start(refreshBackoff_.next());
        co_return;
    }
    // Also used by the next subscribe after a reconnect.
    token_ = result.token;
    proto::Command command;
    command.mutable_sub_refresh()->set_channel(channel_.toStdString());
    command.mutable_sub_refresh()->set_token(token_.toStdString());
    client_->sendCommand(command, [this, generation](const proto::Reply* reply) {
        if (generation == generation_) {
            onRefreshReply(reply);
        }
    });
}

// Silence and temporary errors lead to another refresh, with a newly fetched token; a lasting
// error ends this subscription but not the connection. On success the timer is set again only if
// the new token expires.
void RealtimeSubscription::onRefreshReply(const proto::Reply* reply) {
    if (state_ != State::Subscribed) {
        return;
    }
    if (!reply || (reply->has_error() && reply->error().temporary())) {
        refreshTimer_.start(refreshBackoff_.next());
        return;
    }
    if (reply->has_error()) {
        const QString message = QString::fromStdString(reply->error().message());
        Q_EMIT errorOccurred(QStringLiteral("refresh"), message);
        setUnsubscribed(static_cast<int>(reply->error().code()), message);
        return;
    }
    refreshBackoff_.reset();
    if (reply->sub_refresh().expires()) {
        refreshTimer_.start(ttlDelay(reply->sub_refresh().ttl()));
    }
}

// Called by the client's closeTransport, which has dropped the pending reply handlers. The flag
// must be cleared here, because no reply will do it and the resubscribe on the next connection
// would be blocked.
void RealtimeSubscription::onTransportLost() {
    ++generation_;
    subscribeInFlight_ = false;
    refreshTimer_.stop();
    resubscribeTimer_.stop();
    refreshBackoff_.reset();
    // A channel that was Subscribing or Unsubscribed keeps its state, so the next connect
    // resubscribes just those that want it.
    if (state_ == State::Subscribed) {
        setSubscribing(codes::kTransportClosed, QStringLiteral("transport closed"));
    }
}

void RealtimeSubscription::handlePush(const proto::Push& push) {
    if (push.has_unsubscribe()) {
        const int code = static_cast<int>(push.unsubscribe().code());
        const QString reason = QString::fromStdString(push.unsubscribe().reason());
        // For example, code 2000 ends the subscription, while 2500 sets it to Subscribing and asks
        // again at once. No unsubscribe command is sent, because the server has already made the
        // change.
        if (code < codes::kResubscribeFrom) {
            setUnsubscribed(code, reason);
        } else if (state_ != State::Unsubscribed) {
            setSubscribing(code, reason);
            sendSubscribe();
        }
        return;
    }
    // Drops events that arrive before the subscribe reply or after a local unsubscribe, so slots
    // see them only between subscribed() and the end of the subscription.
    if (state_ != State::Subscribed) {
        return;
    }
    if (push.has_pub()) {
        Q_EMIT publication(toPublication(channel_, push.pub()));
    } else if (push.has_join()) {
        Q_EMIT joined(toClientInfo(push.join().info()));
    } else if (push.has_leave()) {
        Q_EMIT left(toClientInfo(push.leave().info()));
    }
}

// Cuts the subscription off from its client before removeSubscription deletes it. It sends nothing
// itself, since the client sends the unsubscribe command and waits for the answer. Clearing
// client_ comes last and makes later calls to subscribe() do nothing.
void RealtimeSubscription::forget() {
    ++generation_;
    subscribeInFlight_ = false;
    refreshTimer_.stop();
    resubscribeTimer_.stop();
    if (state_ != State::Unsubscribed) {
        setUnsubscribed(codes::kUnsubscribeCalled, QStringLiteral("unsubscribe called"));
    }
    client_ = nullptr;
}

// Changes the state and reports why, but touches neither the timers nor generation_; callers see
// to those.
void RealtimeSubscription::setSubscribing(int code, const QString& reason) {
    if (state_ == State::Subscribing) {
        return;
    }
    setState(State::Subscribing);
    Q_EMIT subscribing(code, reason);
}

// The cleanup runs even if the state is already Unsubscribed, so a token fetch or reply still
// under way becomes stale in that case too. The signal is emitted only on a real change.
void RealtimeSubscription::setUnsubscribed(int code, const QString& reason) {
    ++generation_;
    subscribeInFlight_ = false;
    refreshTimer_.stop();
    resubscribeTimer_.stop();
    if (state_ == State::Unsubscribed) {
        return;
    }
    setState(State::Unsubscribed);
    Q_EMIT unsubscribed(code, reason);
}

// As in the client, the new state is stored before waiters and slots hear of it. Slots may change
// it again, which is why onSubscribeReply checks the state after calling this.
void RealtimeSubscription::setState(State state) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    stateWaiters_.changed();
    Q_EMIT stateChanged(state);
}

}  // namespace platform::realtime
