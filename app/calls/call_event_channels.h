#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace platform::realtime {
class RealtimeClient;
class RealtimeSubscription;
}  // namespace platform::realtime

namespace tandrell::core {
class AuthRepository;
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::calls {

// The call engine's own real-time connection, apart from the chat engine's, and its subscriptions to the
// calls' channels "chat:call:" + uuid. The client is made at the first call while a client is signed in and
// kept, connected, until `dropClient` (sign-out): a kept one would hold the old user's token and be refused
// the next user's channels. Each channel has at most one subscription and one publication handler; creations
// for the same channel share one token request.
class CallEventChannels {
public:
    using PublicationHandler = std::function<void(const QString& channel, const QByteArray& data)>;

    CallEventChannels(core::AuthRepository& repository, core::LoggerRepository& logger,
                      std::function<bool()> signedIn, PublicationHandler onPublication);
    ~CallEventChannels();
    CallEventChannels(const CallEventChannels&) = delete;
    CallEventChannels& operator=(const CallEventChannels&) = delete;

    static QString channelOf(const std::string& uuid);

    // Makes the client when there is none, while signed in and the server names an address.
    QCoro::Task<void> initCentrifuge();
    // Creates the channel's subscription once; a failure is logged, not passed on.
    QCoro::Task<void> addSubscription(QString channel);
    // Attaches the publication handler once, then waits for the connection and the subscription; their
    // failures are passed on, unless the client was dropped meanwhile.
    QCoro::Task<void> handleSubscription(QString channel);
    // Unsubscribes and forgets the channel; a failure is logged at debug level.
    QCoro::Task<void> removeSubscription(QString channel);

    void dropClient();

    platform::realtime::RealtimeClient* client() const;
    platform::realtime::RealtimeSubscription* subscription(const QString& channel) const;

private:
    struct Session;

    void createClient(const QString& url, const QString& token);
    platform::realtime::RealtimeSubscription* createSubscription(const QString& channel,
                                                                 const QString& token);

    core::AuthRepository& repository_;
    core::LoggerRepository& logger_;
    std::function<bool()> signedIn_;
    PublicationHandler onPublication_;
    std::unique_ptr<Session> session_;
};

}  // namespace tandrell::calls
