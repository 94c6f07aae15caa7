#pragma once

// The sending half of a transceiver: a capture source feeding encoder branches into webrtcbin.
// Parameters map onto a branch: bit rate onto the encoder, size and frame rate onto a caps filter,
// activity onto a valve. Encodings with distinct rids become simulcast layers, one encoder each;
// otherwise the best active encoding is encoded. Inactive layers send nothing. The echo canceller of
// audio belongs to the branch: made when the first track asks for it, it serves every later track.

#include "platform/async/lifetime.h"
#include "platform/rtc/media_track.h"
#include "platform/rtc/rtc_types.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace platform::rtc {

class RtpSender : public QObject {
    Q_OBJECT
public:
    struct Branch;

    // Builds the branch inside the pipeline and links it to a new webrtcbin sink pad.
    RtpSender(GstElement* pipeline, GstElement* webrtc, MediaTrackPtr track, const TransceiverInit& init,
              QString echoProbe, QObject* parent = nullptr);
    ~RtpSender() override;

    MediaKind kind() const { return kind_; }
    MediaTrackPtr track() const { return track_; }
    quint32 ssrc() const { return ssrc_; }  // the first (or only) layer's
    std::vector<quint32> ssrcs() const;
    // Two or more encodings with distinct rids: one encoder per layer, announced as simulcast.
    bool isSimulcast() const;
    // Routes the far end's keyframe requests to the layer encoders; called after each applied
    // description (the RTP session exists only once negotiated).
    void bridgeKeyframeRequests(GstElement* webrtc);
    int keyframeRequestsRouted() const;  // so far, for diagnostics
    GstPad* webrtcPad() const;

    RtpParameters parameters() const;
    // Applies new parameters while the connection runs; throws RtcError for values it cannot carry. Under
    // MaintainFramerate a video encoding's maximum bit rate also bounds its size: a cap too low for the
    // picture at its frame rate scales it down further (applied() gives the size sent).
    QCoro::Task<> setParameters(RtpParameters parameters);
    // How long a new capture may take to deliver before it takes over all the same.
    static constexpr std::chrono::milliseconds kCaptureStartLimit{5000};
    // Swaps the capture source; a null track stops sending until another one is set. The new capture starts
    // beside the current one, which goes on sending until the new one delivers (or the limit passes): a
    // device may take a while to open. A later replacement supersedes one still starting.
    QCoro::Task<> replaceTrack(MediaTrackPtr track,
                               std::chrono::milliseconds startLimit = kCaptureStartLimit);

    // What the encoder branch currently runs with (for diagnostics and tests).
    struct Applied {
        bool sending = false;
        int bitrate = 0;
        int framerate = 0;
        int width = 0;
        int height = 0;
    };
    Applied applied() const { return applied_; }

    // True once the encoded stream's caps reached webrtcbin.
    bool hasCaps() const;
    // True when an offer can describe the stream fully (SSRC, header extensions): audio at once, whose caps
    // are known ahead; video once its caps reached webrtcbin.
    bool offerable() const;

    // Unlinks the branch from the pipeline's life: called by the connection before it stops.
    void detach();

Q_SIGNALS:
    // The caps arrived, or the sender was detached: an offer need not wait any longer.
    void readyForOffer();

private:
    void buildBranch(GstElement* pipeline, GstElement* webrtc);
    GstElement* buildAudio();
    GstElement* buildVideo();
    GstElement* buildSimulcast();
    struct Layer;
    void applyLayer(Layer& layer, const RtpEncodingParameters* encoding);
    void attachSource(const MediaTrackPtr& track);
    // The track's capture, added to the pipeline, not linked and not started.
    GstElement* buildSource(const MediaTrackPtr& track);
    void linkSource(GstElement* source);
    void removeSource();
    void apply();
    void watchTrack();

    MediaKind kind_;
    MediaTrackPtr track_;
    quint32 ssrc_ = 0;
    QString echoProbe_;
    RtpParameters parameters_;
    Applied applied_;
    std::unique_ptr<Branch> branch_;
    QMetaObject::Connection endedConnection_;
    std::shared_ptr<QPointer<RtpSender>> relay_;
    unsigned long capsHandler_ = 0;
    int replacements_ = 0;  // each replaceTrack's turn; a later one supersedes a start under way
    bool detached_ = false;
    platform::async::Lifetime lifetime_;
};

// Default bit rates when a sender's parameters leave them open.
inline constexpr int kDefaultVideoBitrate = 1'500'000;
inline constexpr int kDefaultAudioBitrate = 32'000;
inline constexpr int kVideoPayloadType = 96;
inline constexpr int kAudioPayloadType = 111;

}  // namespace platform::rtc
