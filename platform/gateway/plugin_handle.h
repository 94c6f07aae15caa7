#pragma once

#include "platform/async/lifetime.h"
#include "platform/async/running_tasks.h"
#include "platform/gateway/core_events.h"
#include "platform/gateway/jsep.h"
#include "platform/gateway/plugin_event.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace platform::gateway {

class GatewaySession;

// One plugin attached to a session. Its events arrive as typed signals, whether they answer one
// of our messages or not. When it is destroyed, those who wait for its requests fail at once with
// GatewayClosedError.
class PluginHandle : public QObject {
    Q_OBJECT

public:
    quint64 id() const { return id_; }
    const QString& plugin() const { return plugin_; }
    GatewaySession* session() const { return session_; }
    // False once detached, disposed, hung up by a lost socket or an expired session.
    bool isOpen() const { return open_; }

    // A plugin message, with a session description when there is one. Waits for the plugin's
    // answer (after the gateway's ack) and gives it; a plugin error throws PluginError.
    QCoro::Task<PluginEvent> send(nlohmann::ordered_json body, std::optional<Jsep> jsep = std::nullopt);

    // Local candidates; held back until a message with a session description has gone out.
    void trickle(const TrickleCandidate& candidate);
    void trickleCompleted();

    // Asks the gateway to close this handle's peer connection.
    QCoro::Task<> hangup();
    // Detaches the plugin from the session.
    QCoro::Task<> detach();
    // Stops delivering events; nothing is sent.
    void dispose();

Q_SIGNALS:
    void pluginEvent(const platform::gateway::PluginEvent& event);
    void webrtcUp();
    void mediaChanged(const platform::gateway::MediaEvent& event);
    void slowLink(const platform::gateway::SlowLinkEvent& event);
    void hungUp(const platform::gateway::HangupEvent& event);
    void detached();
    void remoteCandidate(const platform::gateway::TrickleCandidate& candidate);
    // The socket was lost or the session ended.
    void closed(const QString& reason);
    void trickleFailed(const QString& error);

private:
    friend class GatewaySession;
    PluginHandle(GatewaySession* session, quint64 id, QString plugin);

    void deliver(const nlohmann::ordered_json& message);
    void onClosed(const QString& reason);
    void queueTrickle(nlohmann::ordered_json candidate);
    void startTrickle(nlohmann::ordered_json candidate);
    QCoro::Task<> sendTrickle(nlohmann::ordered_json candidate);
    QCoro::Task<PluginEvent> sendNow(nlohmann::ordered_json body, std::optional<Jsep> jsep);
    QCoro::Task<> requestNow(const char* janus);
    QCoro::Task<> detachNow();
    nlohmann::ordered_json request(const char* janus) const;

    GatewaySession* session_;
    quint64 id_;
    QString plugin_;
    bool open_ = true;
    bool jsepSent_ = false;
    bool detaching_ = false;
    bool detachedReported_ = false;
    std::vector<nlohmann::ordered_json> heldCandidates_;
    platform::async::RunningTasks running_;
    platform::async::Lifetime lifetime_;
};

}  // namespace platform::gateway
