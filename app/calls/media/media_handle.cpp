/*
 * Joins a gateway plugin handle to a peer connection: signals wired in the constructor pass
 * candidates both ways, and the send methods carry plugin messages, one of them with a fresh
 * offer. The plugin handle is held weakly and can vanish at any time, while the connection is
 * owned and lasts until dispose, so both are checked before use. hangup closes the connection but
 * keeps the object; dispose starts with hangup, then cuts the signals and frees it.
 */
#include "calls/media/media_handle.h"

#include "platform/async/spawn.h"
#include "platform/gateway/gateway_errors.h"

namespace tandrell::calls {

using platform::gateway::Jsep;
using platform::gateway::PluginEvent;
using platform::gateway::PluginHandle;
using platform::gateway::TrickleCandidate;
using namespace platform::rtc;

MediaHandle::MediaHandle(PluginHandle* handle, RtcConfiguration configuration, QObject* parent)
    : QObject(parent), handle_(handle), pc_(std::make_unique<PeerConnection>(std::move(configuration))) {
    connect(pc_.get(), &PeerConnection::iceCandidate, this, [this](const IceCandidate& c) {
        if (handle_) {
            handle_->trickle({c.candidate, c.sdpMid, c.sdpMLineIndex});
        }
    });
    connect(pc_.get(), &PeerConnection::iceGatheringStateChanged, this, [this](IceGatheringState state) {
        if (state == IceGatheringState::Complete && handle_) {
            handle_->trickleCompleted();
        }
    });
    connect(handle, &PluginHandle::remoteCandidate, this, &MediaHandle::onRemoteCandidate);
}

MediaHandle::~MediaHandle() {
    // Ended before disposal, so a suspended sendWithOffer finds this object gone when it resumes.
    lifetime_.end();
    dispose();
}

void MediaHandle::onRemoteCandidate(const TrickleCandidate& candidate) {
    if (!pc_) {
        return;
    }
    platform::async::spawn(
        pc_->addIceCandidate({candidate.candidate, candidate.sdpMid, candidate.sdpMLineIndex}),
        "gateway remote candidate");
}

QCoro::Task<PluginEvent> MediaHandle::send(Json body) {
    QPointer<PluginHandle> handle = handle_;
    if (!handle) {
        throw platform::gateway::GatewayClosedError(QStringLiteral("the gateway session is gone"));
    }
    QCoro::Task<PluginEvent> sending = handle->send(std::move(body));
    PluginEvent reply = co_await sending;
    co_return reply;
}

QCoro::Task<PluginEvent> MediaHandle::sendWithOffer(Json body, OfferOptions options) {
    auto alive = lifetime_.token();
    if (!pc_) {
        throw RtcError("peer connection closed");
    }
    QCoro::Task<SessionDescription> creating = pc_->createOffer(options);
    SessionDescription offer = co_await creating;
    // The token comes first in the test: pc_ is a member and must not be read once this object is
    // destroyed.
    if (alive.gone("createOffer") || !pc_) {
        throw RtcError("peer connection closed");
    }
    QCoro::Task<> setting = pc_->setLocalDescription(offer);
    co_await setting;
    if (alive.gone("setLocalDescription") || !handle_) {
        throw platform::gateway::GatewayClosedError(QStringLiteral("the gateway session is gone"));
    }
    const Jsep jsep{offer.typeName(), offer.sdp};
    QCoro::Task<PluginEvent> sending = handle_->send(std::move(body), jsep);
    PluginEvent reply = co_await sending;
    co_return reply;
}

void MediaHandle::hangup(bool stopTracks) {
    if (!pc_) {
        return;
    }
    // Gathered before the close, so the tracks are at hand to be stopped after it.
    std::vector<MediaTrackPtr> tracks;
    for (RtpSender* sender : pc_->senders()) {
        if (MediaTrackPtr track = sender->track()) {
            tracks.push_back(std::move(track));
        }
    }
    // Closed first: a capture stopped while the connection still waits for its first answer can block its
    // streaming thread, and the stop with it.
    pc_->close();
    if (!stopTracks) {
        return;
    }
    for (const MediaTrackPtr& track : tracks) {
        track->stop();
    }
}

// Can be called again: with pc_ already null, hangup returns at once and the connection is not
// touched twice.
void MediaHandle::dispose(bool stopTracks) {
    hangup(stopTracks);
    if (handle_) {
        disconnect(handle_, nullptr, this, nullptr);
        handle_->dispose();
    }
    if (pc_) {
        // This also cuts connections made elsewhere with this object as context, such as the
        // call's connection-state watcher.
        disconnect(pc_.get(), nullptr, this, nullptr);
        pc_->close();
        pc_.reset();
    }
}

}  // namespace tandrell::calls
