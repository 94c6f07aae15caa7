#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

namespace platform::gateway {

// How one client talks to one gateway. Tests shorten the limits.
struct GatewayOptions {
    static constexpr std::chrono::milliseconds kTransactionTimeout{60000};
    static constexpr std::chrono::milliseconds kKeepAliveInterval{50000};

    QUrl endpoint;  // wss:// URL of the gateway; ws:// only on this machine
    QString token;  // sent as "token" on every request; empty sends none
    std::chrono::milliseconds transactionTimeout = kTransactionTimeout;  // per request, and for opening
    std::chrono::milliseconds keepAliveInterval = kKeepAliveInterval;
};

}  // namespace platform::gateway
