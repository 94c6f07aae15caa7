#pragma once

#include "platform/async/lifetime.h"
#include "platform/realtime/backoff.h"
#include "platform/realtime/protocol_fwd.h"
#include "platform/realtime/realtime_events.h"
#include "platform/realtime/realtime_options.h"
#include "platform/realtime/state_waiters.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

namespace platform::realtime {

class RealtimeClient;

// A client-side subscription to one channel. Created by RealtimeClient::newSubscription and owned
// by the client; it is sent whenever the client (re)connects while it wants to be subscribed. When it is
// destroyed, those who wait for it fail at once with RealtimeClosedError, and nothing it was waiting for
// reaches it afterwards.
class RealtimeSubscription : public QObject {
    Q_OBJECT
public:
    ~RealtimeSubscription() override;

    enum class State { Unsubscribed, Subscribing, Subscribed };
    Q_ENUM(State)

    QString channel() const { return channel_; }
    State state() const { return state_; }

    // Does nothing while subscribing or subscribed.
    void subscribe();
    void unsubscribe();
    // Completes once subscribed; fails when the subscription ends up unsubscribed or the time runs out.
    QCoro::Task<> ready(std::chrono::milliseconds timeout = 10s);

Q_SIGNALS:
    void stateChanged(platform::realtime::RealtimeSubscription::State state);
    void subscribing(int code, const QString& reason);
    void subscribed();
    void unsubscribed(int code, const QString& reason);
    void publication(const platform::realtime::Publication& publication);
    void joined(const platform::realtime::ClientInfo& info);
    void left(const platform::realtime::ClientInfo& info);
    void errorOccurred(const QString& type, const QString& message);

private:
    friend class RealtimeClient;
    RealtimeSubscription(RealtimeClient* client, QString channel, SubscriptionOptions options);

    // Client hooks.
    void sendSubscribe();
    void onTransportLost();
    void handlePush(const proto::Push& push);
    void forget();
    void unsubscribeWith(int code, const QString& reason);

    QCoro::Task<> fetchTokenThenSubscribe();
    std::function<QCoro::Task<QString>()> channelTokenRequest() const;
    void sendSubscribeCommand();
    void onSubscribeReply(const proto::Reply* reply);
    void scheduleResubscribe();
    QCoro::Task<> refreshToken();
    void onRefreshReply(const proto::Reply* reply);
    void setSubscribing(int code, const QString& reason);
    void setUnsubscribed(int code, const QString& reason);
    void setState(State state);

    RealtimeClient* client_;
    QString channel_;
    SubscriptionOptions options_;
    State state_ = State::Unsubscribed;
    QString token_;
    bool refreshRequired_ = false;
    bool subscribeInFlight_ = false;
    quint64 generation_ = 0;
    Backoff resubscribeBackoff_;
    Backoff refreshBackoff_;
    QTimer resubscribeTimer_;
    QTimer refreshTimer_;
    StateWaiters stateWaiters_;
    platform::async::Lifetime lifetime_;
};

}  // namespace platform::realtime
