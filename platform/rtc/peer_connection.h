#pragma once

// A peer connection over webrtcbin, used from the Qt thread only. GStreamer calls back on its own
// threads; each callback copies what it needs and queues the rest here. Teardown runs only on the Qt
// thread (stopping the pipeline from inside a webrtcbin callback deadlocks).
//
//     PeerConnection pc(config);                      // empty ICE server list; max-bundle
//     RtpSender* s = pc.addTrack(MediaDevices::testTone(440));        // sendrecv, fixed SSRC
//     connect(&pc, &PeerConnection::iceCandidate, ...);               // trickle them out
//     SessionDescription offer = co_await pc.createOffer({.offerToReceiveAudio = true});
//     co_await pc.setLocalDescription(offer);
//     ...send it, get the answer...
//     co_await pc.setRemoteDescription(answer);       // queued behind earlier remote descriptions
//     connect(&pc, &PeerConnection::remoteTrackAdded, ...);           // audio plays by itself
//     RtpParameters p = s->parameters(); ...; co_await s->setParameters(p);
//     StatsSampler sampler(&pc, {MediaKind::Audio, StatsDirection::Inbound, 400ms, thresholds});
//
// Every awaitable fails with RtcError; one still pending when the connection closes (or is
// destroyed) fails with "peer connection closed". The destructor announces nothing.

#include "platform/async/lifetime.h"
#include "platform/rtc/data_channel.h"
#include "platform/rtc/gst_promise_op.h"
#include "platform/rtc/media_track.h"
#include "platform/rtc/remote_track.h"
#include "platform/rtc/rtc_types.h"
#include "platform/rtc/rtp_sender.h"
#include "platform/rtc/rtp_transceiver.h"
#include "platform/rtc/stats_report.h"

#include <QCoroTask>
#include <QObject>

#include <map>
#include <memory>
#include <vector>

namespace platform::rtc {

class PeerConnection : public QObject {
    Q_OBJECT
public:
    explicit PeerConnection(RtcConfiguration configuration = {}, QObject* parent = nullptr);
    ~PeerConnection() override;

    QCoro::Task<SessionDescription> createOffer(OfferOptions options = {});
    QCoro::Task<SessionDescription> createAnswer();
    QCoro::Task<> setLocalDescription(SessionDescription description);
    // Remote descriptions are applied one at a time, in call order.
    QCoro::Task<> setRemoteDescription(SessionDescription description);
    QCoro::Task<> addIceCandidate(IceCandidate candidate);
    QCoro::Task<StatsReport> getStats();

    std::optional<SessionDescription> localDescription() const;
    std::optional<SessionDescription> remoteDescription() const;

    RtpSender* addTrack(MediaTrackPtr track, TransceiverInit init = {});
    RtpTransceiver* addTransceiver(MediaKind kind, TransceiverInit init = {});
    std::vector<RtpTransceiver*> transceivers();
    std::vector<RtpSender*> senders() const;
    std::vector<RemoteTrack*> remoteTracks() const;
    std::vector<DataChannel*> dataChannels() const;
    DataChannel* createDataChannel(const QString& label, const DataChannelInit& init = {});

    SignalingState signalingState() const;
    PeerConnectionState connectionState() const;
    IceConnectionState iceConnectionState() const;
    IceGatheringState iceGatheringState() const;
    bool isClosed() const { return closed_; }

    // Stops everything and releases the media; safe while negotiation is under way.
    void close();

Q_SIGNALS:
    void signalingStateChanged(platform::rtc::SignalingState state);
    void connectionStateChanged(platform::rtc::PeerConnectionState state);
    void iceConnectionStateChanged(platform::rtc::IceConnectionState state);
    void iceGatheringStateChanged(platform::rtc::IceGatheringState state);
    void iceCandidate(const platform::rtc::IceCandidate& candidate);
    void negotiationNeeded();
    void dataChannelOpened(platform::rtc::DataChannel* channel);  // created by the far end
    void remoteTrackAdded(platform::rtc::RemoteTrack* track);
    void errorOccurred(const QString& error);

public:
    struct Shared;

private:
    friend struct PeerConnectionCallbacks;
    QCoro::Task<SessionDescription> createDescription(const char* action, const char* field);
    QCoro::Task<> setDescription(const char* action, const SessionDescription& description);
    void applyOfferOptions(const OfferOptions& options);
    void connectNative();
    void shutDown(bool notify);
    void onSignalingState();
    void onConnectionState();
    void onIceConnectionState();
    void onIceGatheringState();
    void onIceCandidate(int mline, const QString& candidate);
    void onRemoteTrack(std::shared_ptr<detail::RemoteFeed> feed);
    void onRemoteChannel(DataChannel* channel);
    void onBusError(const QString& error);
    void onLatencyChanged();
    void onLevel(const QString& element, double rmsDb);
    QString midForMLine(int mline) const;
    RtpTransceiver* wrap(GstWebRTCRTPTransceiver* transceiver, RtpSender* sender);
    void trackPending(const detail::PromiseOp& op);

    RtcConfiguration config_;
    std::shared_ptr<Shared> shared_;
    detail::Relay<PeerConnection> relay_;
    std::vector<gulong> handlers_;
    std::vector<RtpSender*> senders_;
    std::vector<RtpTransceiver*> transceivers_;
    std::vector<RemoteTrack*> remoteTracks_;
    std::vector<DataChannel*> channels_;
    std::vector<std::weak_ptr<detail::PromiseOp::State>> pending_;
    std::map<QString, QPointer<RemoteTrack>> levelTracks_;
    struct Turns;
    std::shared_ptr<Turns> remoteTurns_;
    bool closed_ = false;
    SignalingState signaling_ = SignalingState::Stable;
    PeerConnectionState connection_ = PeerConnectionState::New;
    IceConnectionState ice_ = IceConnectionState::New;
    IceGatheringState gathering_ = IceGatheringState::New;
    platform::async::Lifetime lifetime_;
};

}  // namespace platform::rtc

Q_DECLARE_METATYPE(platform::rtc::IceCandidate)
