#pragma once

// One gateway plugin handle with the peer connection it carries: local candidates trickle out (and
// their end), the gateway's candidates go into the connection, local offers go out with a plugin
// message. Remote descriptions are not applied here: the owner runs them through a JsepChain.

#include "platform/async/lifetime.h"
#include "platform/gateway/plugin_event.h"
#include "platform/gateway/plugin_handle.h"
#include "platform/rtc/peer_connection.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>

namespace tandrell::calls {

class MediaHandle : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    MediaHandle(platform::gateway::PluginHandle* handle, platform::rtc::RtcConfiguration configuration,
                QObject* parent = nullptr);
    ~MediaHandle() override;

    // Null once the session that owns the handle is gone.
    platform::gateway::PluginHandle* handle() const { return handle_; }
    // Null once disposed.
    platform::rtc::PeerConnection* peerConnection() const { return pc_.get(); }

    // A plugin message without a session description; gives the plugin's answer.
    QCoro::Task<platform::gateway::PluginEvent> send(Json body);
    // Creates a local offer, sets it as the local description and sends it with the message.
    QCoro::Task<platform::gateway::PluginEvent> sendWithOffer(Json body, platform::rtc::OfferOptions options);

    // Releases the local media: the connection closes and, with `stopTracks`, every local track stops.
    // Nothing goes to the gateway.
    void hangup(bool stopTracks = true);
    // Stops the handle's events, closes and releases the peer connection. Nothing goes to the gateway.
    void dispose(bool stopTracks = true);

private:
    void onRemoteCandidate(const platform::gateway::TrickleCandidate& candidate);

    QPointer<platform::gateway::PluginHandle> handle_;
    std::unique_ptr<platform::rtc::PeerConnection> pc_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls
