#pragma once

// Glue between a gateway plugin handle and one of our peer connections, as tests and benchmarks
// against the real gateway use it: candidates flow both ways, offers go out with "configure".

#include "platform/gateway/plugin_handle.h"
#include "platform/rtc/peer_connection.h"
#include "rtc_test_support.h"
#include "test_network.h"

#include <memory>

namespace platform::rtc::testkit {

using gateway::Jsep;
using gateway::PluginEvent;
using gateway::PluginHandle;
using Json = nlohmann::ordered_json;
using tandrell::testkit::TestNetwork;

inline RtcConfiguration gatewayConfiguration() {
    RtcConfiguration config;
    config.localAddresses = {QString::fromLatin1(TestNetwork::kIceAddress)};
    config.audioSink = QStringLiteral("fakeaudiosink");
    return config;
}

// One plugin handle with its peer connection, candidates flowing both ways.
struct MediaHandle {
    PluginHandle* handle = nullptr;
    std::unique_ptr<PeerConnection> pc = std::make_unique<PeerConnection>(gatewayConfiguration());

    explicit MediaHandle(PluginHandle* h) : handle(h) {
        QObject::connect(pc.get(), &PeerConnection::iceCandidate, handle, [this](const IceCandidate& c) {
            handle->trickle({c.candidate, c.sdpMid, c.sdpMLineIndex});
        });
        QObject::connect(pc.get(), &PeerConnection::iceGatheringStateChanged, handle,
                         [this](IceGatheringState s) {
                             if (s == IceGatheringState::Complete) {
                                 handle->trickleCompleted();
                             }
                         });
        QObject::connect(handle, &PluginHandle::remoteCandidate, pc.get(),
                         [this](const gateway::TrickleCandidate& c) {
                             start(pc->addIceCandidate({c.candidate, c.sdpMid, c.sdpMLineIndex}));
                         });
    }

    // Offer, configure with it, apply the answer that comes back.
    QCoro::Task<PluginEvent> publish(Json body, OfferOptions options) {
        SessionDescription offer = co_await pc->createOffer(options);
        co_await pc->setLocalDescription(offer);
        // Named locals, not temporaries, in co_await expressions: GCC 12 destroys such temporaries twice.
        Jsep jsep{offer.typeName(), offer.sdp};
        PluginEvent reply = co_await handle->send(std::move(body), jsep);
        if (!reply.jsep) {
            throw RtcError("the gateway sent no answer");
        }
        SessionDescription answer{SessionDescription::Type::Answer, reply.jsep->sdp};
        co_await pc->setRemoteDescription(answer);
        co_return reply;
    }
};

}  // namespace platform::rtc::testkit
