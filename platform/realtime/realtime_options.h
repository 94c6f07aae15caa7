#pragma once

#include "platform/realtime/frame_codec.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace platform::realtime {

using namespace std::chrono_literals;

// Asks the application for a fresh connection token; an empty token or RealtimeUnauthorizedError
// stops the client, any other failure is retried with backoff.
using ConnectionTokenCallback = std::function<QCoro::Task<QString>()>;
// The same for one channel's subscription token; the client names the channel.
using SubscriptionTokenCallback = std::function<QCoro::Task<QString>(QString channel)>;

struct ClientOptions {
    QUrl url;
    QString token;
    ConnectionTokenCallback getToken;
    QString name = QStringLiteral("cpp");
    QString version;
    // Limit for the connect handshake and for every command's reply.
    std::chrono::milliseconds timeout = 10s;
    std::chrono::milliseconds minReconnectDelay = 500ms;
    std::chrono::milliseconds maxReconnectDelay = 20s;
    // Silence allowed past the server's announced ping interval before the link counts as dead.
    std::chrono::milliseconds maxServerPingDelay = 10s;
    // Larger frames, larger WebSocket messages and messages with more frames close the connection as a
    // protocol fault. A message has room for one frame of the largest size and its length.
    qsizetype maxFrameSize = FrameCodec::kDefaultMaxFrameSize;
    qsizetype maxMessageSize = FrameCodec::kDefaultMaxFrameSize + 16;
    qsizetype maxFramesPerMessage = FrameCodec::kDefaultMaxFrames;
};

struct SubscriptionOptions {
    QString token;
    SubscriptionTokenCallback getToken;
    std::chrono::milliseconds minResubscribeDelay = 500ms;
    std::chrono::milliseconds maxResubscribeDelay = 20s;
    // Asks the server for join and leave events (servers may send them regardless).
    bool joinLeave = false;
};

// Codes of the client's own state changes, beside the server's disconnect and unsubscribe codes.
namespace codes {
inline constexpr int kConnectCalled = 0;
inline constexpr int kTransportClosed = 1;
inline constexpr int kNoPing = 2;
inline constexpr int kSubscribeTimeout = 3;
inline constexpr int kBadProtocol = 4;

inline constexpr int kDisconnectCalled = 0;
inline constexpr int kUnauthorized = 1;
// The address would carry the token in the clear (ws:// to another machine).
inline constexpr int kInsecureAddress = 2;

inline constexpr int kSubscribeCalled = 0;
inline constexpr int kUnsubscribeCalled = 0;

// Protocol error codes the client acts on.
inline constexpr int kErrorTokenExpired = 109;
// Server disconnect codes in these ranges end the connection for good; others reconnect.
inline constexpr bool isTerminalDisconnect(int code) {
    return (code >= 3500 && code < 4000) || (code >= 4500 && code < 5000);
}
// Server unsubscribe codes below this end the subscription; from it on the client resubscribes.
inline constexpr int kResubscribeFrom = 2500;
}  // namespace codes

}  // namespace platform::realtime
