#pragma once

#include "platform/async/lifetime.h"
#include "platform/async/running_tasks.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <map>

namespace platform::gateway {

class GatewayClient;
class PluginHandle;

// One gateway session. While it lives it sends a keep-alive (with the token) every
// keepAliveInterval, so the gateway does not drop it. Handles attached to it belong to it. When it is
// destroyed, those who wait for its requests fail at once with GatewayClosedError.
class GatewaySession : public QObject {
    Q_OBJECT

public:
    quint64 id() const { return id_; }
    GatewayClient* client() const { return client_; }
    // False once the gateway dropped it, the socket was lost, or it was destroyed or disposed.
    bool isAlive() const { return alive_; }

    QCoro::Task<PluginHandle*> attach(const QString& plugin);
    // One keep-alive now (the timer sends them by itself).
    QCoro::Task<> keepAlive();
    // Asks the gateway to destroy the session, then disposes it.
    QCoro::Task<> destroy();
    // Stops the keep-alive and closes the client's socket; nothing is sent to the gateway.
    void dispose();

Q_SIGNALS:
    // The gateway dropped the session for want of traffic ({"janus": "timeout"}).
    void expired();
    // The session ended without our asking: expired or socket lost.
    void closed(const QString& reason);
    void keepAliveFailed(const QString& error);

private:
    friend class GatewayClient;
    GatewaySession(GatewayClient* client, quint64 id);

    void deliver(const nlohmann::ordered_json& message);
    void onConnectionLost(const QString& reason);
    void end(const QString& reason);
    QCoro::Task<PluginHandle*> attachNow(QString plugin);
    QCoro::Task<> keepAliveNow();
    QCoro::Task<> sendKeepAlive();
    QCoro::Task<> destroyNow();

    GatewayClient* client_;
    quint64 id_;
    bool alive_ = true;
    QTimer keepAliveTimer_;
    std::map<quint64, QPointer<PluginHandle>> handles_;
    platform::async::RunningTasks running_;
    platform::async::Lifetime lifetime_;
};

}  // namespace platform::gateway
