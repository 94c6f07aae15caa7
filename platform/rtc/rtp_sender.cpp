#include "platform/rtc/rtp_sender.h"

#include "platform/async/time_limit.h"
#include "platform/rtc/gst_support.h"
#include "platform/rtc/rtp_transceiver.h"

#include <gst/rtp/gstrtcpbuffer.h>

#include <gst/rtp/rtp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <QRandomGenerator>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>

namespace platform::rtc {

using detail::makeElement;

namespace {

// A capture source added to a running pipeline meets a reconfigure event from downstream before its first
// negotiation. pulsesrc answers that event by clearing the pad's "needs negotiation" flag without
// negotiating, so it never records (its ring buffer stays unacquired and its task pauses for good). Such
// events wait until the source has sent its first buffer: by then it has negotiated.
GstPadProbeReturn holdReconfigure(GstPad*, GstPadProbeInfo* info, gpointer) {
    if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
        return GST_PAD_PROBE_REMOVE;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    return event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_RECONFIGURE ? GST_PAD_PROBE_DROP
                                                                              : GST_PAD_PROBE_OK;
}

void holdReconfigureUntilFirstBuffer(GstElement* source) {
    GstPad* pad = gst_element_get_static_pad(source, "src");
    if (pad == nullptr) {
        return;
    }
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_UPSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
                      &holdReconfigure, nullptr, nullptr);
    gst_object_unref(pad);
}

// A capture started beside the one it replaces: its first data waits at its (still unlinked) output until the
// Qt thread has swapped the two.
struct StartingCapture {
    platform::async::Completion<> delivered;
    std::atomic<bool> announced{false};
};

GstPadProbeReturn holdFirstData(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto& starting = *static_cast<std::shared_ptr<StartingCapture>*>(data);
    if (!starting->announced.exchange(true)) {
        detail::postToQt([starting] { starting->delivered.succeed(); });
    }
    return GST_PAD_PROBE_OK;  // stays blocked until the probe is removed
}

}  // namespace

// One encoder: a single encoding, or one simulcast layer.
struct RtpSender::Layer {
    QString rid;
    quint32 ssrc = 0;
    GstElement* rawCaps = nullptr;
    GstElement* valve = nullptr;
    // A simulcast layer's rate converter fills a gap in its frames with copies of the last one, a burst
    // of them after a stall; a second valve at the encoder keeps them from going out once stopped.
    GstElement* encoderValve = nullptr;
    GstElement* encoder = nullptr;
    RtpSender::Applied applied;
};

// Keyframe requests of the far end, by SSRC: the bundle funnel in front of the RTP session drops
// the upstream event when several layers share it, so they are routed to the encoder here.
struct KeyframeTargets {
    std::map<quint32, GstPad*> encoders;  // owned references
    std::atomic<int> routed{0};
    ~KeyframeTargets() {
        for (auto& [ssrc, pad] : encoders) {
            gst_object_unref(pad);
        }
    }
};

struct RtpSender::Branch {
    GstElement* pipeline = nullptr;
    GstElement* source = nullptr;       // the swappable capture bin
    GstElement* head = nullptr;         // where the source links
    GstPad* webrtcPad = nullptr;        // owned reference
    std::vector<Layer> layers;          // one, or one per simulcast encoding
    std::vector<GstElement*> elements;  // of the branch, source excluded
    bool simulcast = false;
    // What the encoded stream's caps will say, known before the first data: audio only.
    detail::CapsPtr described;
    std::shared_ptr<KeyframeTargets> keyframes;
    GObject* session = nullptr;  // the RTP session whose feedback is watched (owned reference)
    gulong feedbackHandler = 0;
};

namespace {

int evenAtLeast(int value, int minimum) {
    return std::max(minimum, value & ~1);
}

QString normalisedCodec(QString name) {
    name = name.toLower();
    for (const char* prefix : {"video/", "audio/"}) {
        if (name.startsWith(QLatin1String(prefix))) {
            name = name.mid(int(qstrlen(prefix)));
        }
    }
    return name;
}

RtpCodecParameters codecFor(MediaKind kind) {
    if (kind == MediaKind::Video) {
        return {QStringLiteral("vp8"), QStringLiteral("video"), kVideoPayloadType, 90000};
    }
    return {QStringLiteral("opus"), QStringLiteral("audio"), kAudioPayloadType, 48000};
}

double scaleOf(const RtpEncodingParameters& e) {
    return e.scaleResolutionDownBy.value_or(1.0);
}

GstWebRTCPriorityType toGst(RtcPriority priority) {
    switch (priority) {
        case RtcPriority::VeryLow:
            return GST_WEBRTC_PRIORITY_TYPE_VERY_LOW;
        case RtcPriority::Low:
            return GST_WEBRTC_PRIORITY_TYPE_LOW;
        case RtcPriority::Medium:
            return GST_WEBRTC_PRIORITY_TYPE_MEDIUM;
        case RtcPriority::High:
            return GST_WEBRTC_PRIORITY_TYPE_HIGH;
    }
    return GST_WEBRTC_PRIORITY_TYPE_LOW;
}

void linkOrThrow(GstElement* a, GstElement* b) {
    if (!gst_element_link(a, b)) {
        throw RtcError(std::string("cannot link ") + GST_ELEMENT_NAME(a) + " to " + GST_ELEMENT_NAME(b));
    }
}

}  // namespace

namespace {

constexpr const char* kMidUri = "urn:ietf:params:rtp-hdrext:sdes:mid";
constexpr const char* kRidUri = "urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id";
std::atomic<int> g_simulcastCounter{0};

quint32 newSsrc() {
    return QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
}

// Simulcast when the encodings name two or more distinct layers.
bool wantsSimulcast(MediaKind kind, const std::vector<RtpEncodingParameters>& encodings) {
    if (kind != MediaKind::Video || encodings.size() < 2) {
        return false;
    }
    std::set<QString> rids;
    for (const auto& e : encodings) {
        if (e.rid.isEmpty() || !rids.insert(e.rid).second) {
            return false;
        }
    }
    return true;
}

void addExtension(GstElement* payloader, const char* uri, guint id, const char* property,
                  const QString& value) {
    if (GstRTPHeaderExtension* ext = gst_rtp_header_extension_create_from_uri(uri)) {
        gst_rtp_header_extension_set_id(ext, id);
        if (property) {
            g_object_set(ext, property, value.toUtf8().constData(), nullptr);
        }
        g_signal_emit_by_name(payloader, "add-extension", ext);
        gst_object_unref(ext);
    }
}

constexpr const char* kAudioLevelUri = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";

// The caps the Opus payloader will give the stream, the header extension included: an offer can describe the
// audio before the capture delivers, since a device may take a while to open.
detail::CapsPtr describedAudio(quint32 ssrc) {
    detail::CapsPtr caps(gst_caps_new_simple(
        "application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING, "OPUS",
        "payload", G_TYPE_INT, kAudioPayloadType, "clock-rate", G_TYPE_INT, 48000, "encoding-params",
        G_TYPE_STRING, "2", "sprop-stereo", G_TYPE_STRING, "0", "sprop-maxcapturerate", G_TYPE_STRING,
        "48000", "ssrc", G_TYPE_UINT, ssrc, nullptr));
    if (GstRTPHeaderExtension* level = gst_rtp_header_extension_create_from_uri(kAudioLevelUri)) {
        gst_rtp_header_extension_set_id(level, 1);
        gst_rtp_header_extension_set_caps_from_attributes(level, caps.get());
        gst_object_unref(level);
    }
    return caps;
}

// Until the stream's own caps arrive, the transceiver offers the described ones; then its own take over.
void offerDescribed(GstPad* webrtcPad, GstCaps* described) {
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(webrtcPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_set(transceiver, "codec-preferences", described, nullptr);
        gst_object_unref(transceiver);
    }
}

// Real-time rate control as WebRTC configures libvpx: a one-second buffer (libvpx's default is six, which
// lets the stream run at twice its cap for seconds after each change), at most 15 % over the target, frames
// dropped rather than the buffer overrun, and a key frame at most nine times an average frame.
GstElement* makeVp8Encoder() {
    GstElement* encoder = makeElement("vp8enc");
    g_object_set(encoder, "deadline", gint64(1), "cpu-used", 8, "end-usage", 1 /* cbr */, "keyframe-max-dist",
                 60, "target-bitrate", kDefaultVideoBitrate, "buffer-size", 1000, "buffer-initial-size", 500,
                 "buffer-optimal-size", 600, "undershoot", 100, "overshoot", 15, "dropframe-threshold", 30,
                 "max-intra-bitrate", 900, nullptr);
    return encoder;
}

// Under MAINTAIN_FRAMERATE a cap gives up resolution: the largest size, at most the requested one, that the
// cap carries at this frame rate with at least kMinBitsPerPixel bits for each pixel of each frame. Below it a
// busy picture (a scrolled page, a video) no longer fits the cap and the encoder overshoots it or drops
// frames.
constexpr double kMinBitsPerPixel = 0.05;

QSize fittedToBitrate(QSize size, int framerate, int bitrate) {
    const double pixelsPerSecond = double(size.width()) * size.height() * std::max(1, framerate);
    const double scale = std::sqrt(pixelsPerSecond * kMinBitsPerPixel / std::max(1, bitrate));
    if (scale <= 1.0) {
        return size;
    }
    return {evenAtLeast(int(std::lround(size.width() / scale)), 16),
            evenAtLeast(int(std::lround(size.height() / scale)), 16)};
}

GstElement* makeVp8Payloader(quint32 ssrc) {
    GstElement* payloader = makeElement("rtpvp8pay");
    g_object_set(payloader, "pt", guint(kVideoPayloadType), "ssrc", ssrc, "picture-id-mode", 2 /* 15 bit */,
                 nullptr);
    return payloader;
}

// The encoded stream's caps with its fixed SSRC: the gateway drops video without a=ssrc.
GstElement* rtpCapsFilter(MediaKind kind, quint32 ssrc) {
    const bool video = kind == MediaKind::Video;
    detail::CapsPtr caps(
        gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, video ? "video" : "audio",
                            "encoding-name", G_TYPE_STRING, video ? "VP8" : "OPUS", "payload", G_TYPE_INT,
                            video ? kVideoPayloadType : kAudioPayloadType, "clock-rate", G_TYPE_INT,
                            video ? 90000 : 48000, "ssrc", G_TYPE_UINT, ssrc, nullptr));
    GstElement* filter = makeElement("capsfilter");
    g_object_set(filter, "caps", caps.get(), nullptr);
    return filter;
}

// The size and rate of a video layer, changed while frames flow. Frames already on their way still carry the
// previous caps; accepting those until the new ones arrive keeps a change from failing the branch's
// negotiation, which would stop the branch for good.
GstElement* rawVideoCaps() {
    GstElement* filter = makeElement("capsfilter");
    g_object_set(filter, "caps-change-mode", 1 /* delayed */, nullptr);
    return filter;
}

GstElement* leakyQueue() {
    GstElement* queue = makeElement("queue");
    g_object_set(queue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64(0), "leaky",
                 2 /* downstream */, nullptr);
    return queue;
}

void addAndLink(GstElement* pipeline, const std::vector<GstElement*>& chain) {
    for (GstElement* e : chain) {
        gst_bin_add(GST_BIN(pipeline), e);
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        linkOrThrow(chain[i], chain[i + 1]);
    }
}

void sendKeyframeRequest(GstPad* encoderSrc) {
    gst_pad_send_event(encoderSrc, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
}

// on-feedback-rtcp of the RTP session, on a streaming thread.
void onFeedback(GObject*, guint type, guint fbtype, guint, guint mediaSsrc, GstBuffer*, gpointer data) {
    const auto& targets = *static_cast<std::shared_ptr<KeyframeTargets>*>(data);
    const bool pli = type == GST_RTCP_TYPE_PSFB && fbtype == GST_RTCP_PSFB_TYPE_PLI;
    const bool fir = type == GST_RTCP_TYPE_PSFB && fbtype == GST_RTCP_PSFB_TYPE_FIR;
    if (pli) {
        if (auto it = targets->encoders.find(mediaSsrc); it != targets->encoders.end()) {
            sendKeyframeRequest(it->second);
            ++targets->routed;
        }
    } else if (fir) {  // the SSRC sits in the FCI; a keyframe on every layer is cheap enough
        for (auto& [ssrc, pad] : targets->encoders) {
            sendKeyframeRequest(pad);
        }
        ++targets->routed;
    }
}

}  // namespace

RtpSender::RtpSender(GstElement* pipeline, GstElement* webrtc, MediaTrackPtr track,
                     const TransceiverInit& init, QString echoProbe, QObject* parent)
    : QObject(parent),
      kind_(track->kind()),
      echoProbe_(std::move(echoProbe)),
      branch_(std::make_unique<Branch>()) {
    parameters_.encodings = init.sendEncodings;
    if (parameters_.encodings.empty()) {
        parameters_.encodings.push_back({});
    }
    parameters_.codecs = {codecFor(kind_)};
    branch_->simulcast = wantsSimulcast(kind_, parameters_.encodings);
    buildBranch(pipeline, webrtc);
    ssrc_ = branch_->layers.front().ssrc;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(branch_->webrtcPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        RtpTransceiver::setNativeDirection(transceiver, init.direction);
        gst_object_unref(transceiver);
    }
    if (branch_->described) {
        offerDescribed(branch_->webrtcPad, branch_->described.get());
    }
    relay_ = detail::makeRelay(this);
    capsHandler_ = detail::connectRelay(branch_->webrtcPad, "notify::caps",
                                        G_CALLBACK(+[](GstPad* pad, GParamSpec*, gpointer data) {
                                            offerDescribed(pad, nullptr);
                                            detail::postToQt([relay = detail::relayFrom<RtpSender>(data)] {
                                                if (RtpSender* self = *relay) {
                                                    Q_EMIT self->readyForOffer();
                                                }
                                            });
                                        }),
                                        relay_);
    attachSource(track);
    apply();
}

bool RtpSender::hasCaps() const {
    return gst_pad_has_current_caps(branch_->webrtcPad);
}

bool RtpSender::offerable() const {
    return branch_->described || hasCaps();
}

int RtpSender::keyframeRequestsRouted() const {
    return branch_->keyframes ? branch_->keyframes->routed.load() : 0;
}

bool RtpSender::isSimulcast() const {
    return branch_->simulcast;
}

std::vector<quint32> RtpSender::ssrcs() const {
    std::vector<quint32> all;
    for (const auto& layer : branch_->layers) {
        all.push_back(layer.ssrc);
    }
    return all;
}

RtpSender::~RtpSender() {
    Branch& b = *branch_;
    if (b.session) {
        g_signal_handler_disconnect(b.session, b.feedbackHandler);
        g_object_unref(b.session);
    }
    if (b.webrtcPad) {
        g_signal_handler_disconnect(b.webrtcPad, capsHandler_);
        gst_object_unref(b.webrtcPad);
    }
}

GstPad* RtpSender::webrtcPad() const {
    return branch_->webrtcPad;
}

void RtpSender::buildBranch(GstElement* pipeline, GstElement* webrtc) {
    Branch& b = *branch_;
    b.pipeline = pipeline;
    GstElement* last = kind_ == MediaKind::Audio ? buildAudio()
                       : b.simulcast             ? buildSimulcast()
                                                 : buildVideo();
    b.webrtcPad = gst_element_request_pad_simple(webrtc, "sink_%u");
    if (!b.webrtcPad) {
        throw RtcError("webrtcbin refused a new sink pad");
    }
    detail::GstPtr<GstPad> src(gst_element_get_static_pad(last, "src"));
    if (gst_pad_link(src.get(), b.webrtcPad) != GST_PAD_LINK_OK) {
        throw RtcError("cannot link the sender to webrtcbin");
    }
    for (GstElement* e : b.elements) {
        gst_element_sync_state_with_parent(e);
    }
}

GstElement* RtpSender::buildAudio() {
    Branch& b = *branch_;
    Layer layer{{}, newSsrc()};
    b.head = makeElement("audioconvert");
    layer.rawCaps = makeElement("capsfilter");
    detail::CapsPtr raw(gst_caps_from_string("audio/x-raw,rate=48000,channels=1"));
    g_object_set(layer.rawCaps, "caps", raw.get(), nullptr);
    GstElement* level = makeElement("level");
    g_object_set(level, "audio-level-meta", TRUE, "post-messages", FALSE, nullptr);
    layer.valve = makeElement("valve");
    layer.encoder = makeElement("opusenc");
    g_object_set(layer.encoder, "bitrate", kDefaultAudioBitrate, nullptr);
    GstElement* payloader = makeElement("rtpopuspay");
    g_object_set(payloader, "pt", guint(kAudioPayloadType), "ssrc", layer.ssrc, nullptr);
    // The audio-level header extension lets the far end tell who is talking.
    addExtension(payloader, kAudioLevelUri, 1, nullptr, {});
    b.described = describedAudio(layer.ssrc);
    GstElement* rtpFilter = rtpCapsFilter(MediaKind::Audio, layer.ssrc);
    b.elements = {b.head, makeElement("audioresample"), layer.rawCaps};
    if (!echoProbe_.isEmpty()) {
        // Here rather than in the capture: only one canceller at a time can hold the playback probe, and a
        // new capture starts while the old one still runs.
        GstElement* canceller = makeElement("webrtcdsp");
        g_object_set(canceller, "probe", echoProbe_.toUtf8().constData(), nullptr);
        b.elements.insert(b.elements.end(), {canceller, makeElement("audioconvert")});
    }
    b.elements.insert(b.elements.end(), {level, layer.valve, layer.encoder, payloader, rtpFilter});
    addAndLink(b.pipeline, b.elements);
    b.layers.push_back(layer);
    return rtpFilter;
}

GstElement* RtpSender::buildVideo() {
    Branch& b = *branch_;
    Layer layer{{}, newSsrc()};
    b.head = makeElement("videoconvert");
    layer.rawCaps = rawVideoCaps();
    layer.valve = makeElement("valve");
    layer.encoder = makeVp8Encoder();
    GstElement* rtpFilter = rtpCapsFilter(MediaKind::Video, layer.ssrc);
    b.elements = {b.head,
                  makeElement("videoscale"),
                  makeElement("videorate"),
                  layer.rawCaps,
                  leakyQueue(),
                  layer.valve,
                  layer.encoder,
                  makeVp8Payloader(layer.ssrc),
                  rtpFilter};
    addAndLink(b.pipeline, b.elements);
    b.layers.push_back(layer);
    return rtpFilter;
}

// One branch per layer after a tee, each with its own SSRC and the mid and rid header
// extensions, through one funnel into a single m-line that announces the layers.
GstElement* RtpSender::buildSimulcast() {
    Branch& b = *branch_;
    const QString mid = QStringLiteral("sim%1").arg(++g_simulcastCounter);
    b.head = makeElement("videoconvert");
    GstElement* tee = makeElement("tee");
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    GstElement* funnel = makeElement("rtpfunnel");
    GstElement* simFilter = makeElement("capsfilter");
    b.elements = {b.head, tee};
    addAndLink(b.pipeline, b.elements);
    gst_bin_add_many(GST_BIN(b.pipeline), funnel, simFilter, nullptr);
    linkOrThrow(funnel, simFilter);
    b.keyframes = std::make_shared<KeyframeTargets>();
    QStringList rids;
    for (const auto& encoding : parameters_.encodings) {
        Layer layer{encoding.rid, newSsrc()};
        layer.valve = makeElement("valve");
        layer.encoderValve = makeElement("valve");
        layer.rawCaps = rawVideoCaps();
        layer.encoder = makeVp8Encoder();
        GstElement* payloader = makeVp8Payloader(layer.ssrc);
        addExtension(payloader, kMidUri, 1, "mid", mid);
        addExtension(payloader, kRidUri, 2, "rid", layer.rid);
        const std::vector<GstElement*> chain{leakyQueue(),
                                             layer.valve,
                                             makeElement("videoscale"),
                                             makeElement("videorate"),
                                             layer.rawCaps,
                                             layer.encoderValve,
                                             layer.encoder,
                                             payloader};
        addAndLink(b.pipeline, chain);
        linkOrThrow(tee, chain.front());
        linkOrThrow(payloader, funnel);
        b.elements.insert(b.elements.end(), chain.begin(), chain.end());
        b.keyframes->encoders[layer.ssrc] = gst_element_get_static_pad(layer.encoder, "src");
        rids << layer.rid;
        b.layers.push_back(layer);
    }
    b.elements.insert(b.elements.end(), {funnel, simFilter});
    // Caps set in code: nested quotes do not survive the launch syntax.
    GstCaps* caps = gst_caps_new_simple(
        "application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name", G_TYPE_STRING, "VP8",
        "payload", G_TYPE_INT, kVideoPayloadType, "clock-rate", G_TYPE_INT, 90000, "a-mid", G_TYPE_STRING,
        mid.toUtf8().constData(), "a-simulcast", G_TYPE_STRING,
        ("send " + rids.join(QLatin1Char(';'))).toUtf8().constData(), "extmap-1", G_TYPE_STRING, kMidUri,
        "extmap-2", G_TYPE_STRING, kRidUri, nullptr);
    for (const QString& rid : rids) {
        gst_caps_set_simple(caps, ("rid-" + rid).toUtf8().constData(), G_TYPE_STRING, "send", nullptr);
    }
    g_object_set(simFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return simFilter;
}

void RtpSender::bridgeKeyframeRequests(GstElement* webrtc) {
    Branch& b = *branch_;
    if (!b.simulcast || b.session) {
        return;
    }
    detail::GstPtr<GstElement> rtpbin(gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin"));
    if (!rtpbin) {
        return;
    }
    GObject* session = nullptr;
    g_signal_emit_by_name(rtpbin.get(), "get-internal-session", 0u, &session);
    if (!session) {
        return;  // not negotiated yet; the next description tries again
    }
    b.session = session;
    b.feedbackHandler = g_signal_connect_data(
        session, "on-feedback-rtcp", G_CALLBACK(&onFeedback),
        new std::shared_ptr<KeyframeTargets>(b.keyframes),
        [](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<KeyframeTargets>*>(d); },
        GConnectFlags(0));
}

void RtpSender::attachSource(const MediaTrackPtr& track) {
    removeSource();
    track_ = track;
    watchTrack();
    if (!track || track->isEnded()) {
        return;
    }
    linkSource(buildSource(track));
}

GstElement* RtpSender::buildSource(const MediaTrackPtr& track) {
    const QString& description = track->source().description;
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (!bin) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw RtcError("cannot build the capture source \"" + description.toStdString() + "\": " + message);
    }
    g_clear_error(&error);  // a warning about a missing property still gives a bin
    holdReconfigureUntilFirstBuffer(bin);
    gst_bin_add(GST_BIN(branch_->pipeline), bin);
    return bin;
}

void RtpSender::linkSource(GstElement* source) {
    if (!gst_element_link(source, branch_->head)) {
        gst_element_set_state(source, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(branch_->pipeline), source);
        throw RtcError("the capture source gives no raw " + toString(kind_).toStdString());
    }
    branch_->source = source;
    gst_element_sync_state_with_parent(source);
}

void RtpSender::removeSource() {
    if (GstElement* old = std::exchange(branch_->source, nullptr)) {
        gst_element_set_state(old, GST_STATE_NULL);
        gst_element_unlink(old, branch_->head);
        gst_bin_remove(GST_BIN(branch_->pipeline), old);
    }
}

void RtpSender::watchTrack() {
    disconnect(endedConnection_);
    if (track_) {
        endedConnection_ = connect(track_.get(), &MediaTrack::ended, this, [this] {
            removeSource();
            apply();
        });
    }
}

RtpParameters RtpSender::parameters() const {
    return parameters_;
}

QCoro::Task<> RtpSender::setParameters(RtpParameters parameters) {
    for (const auto& e : parameters.encodings) {
        if (e.maxBitrate && *e.maxBitrate <= 0) {
            throw RtcError("maxBitrate must be positive");
        }
        if (e.maxFramerate && *e.maxFramerate <= 0) {
            throw RtcError("maxFramerate must be positive");
        }
        if (e.scaleResolutionDownBy && *e.scaleResolutionDownBy < 1.0) {
            throw RtcError("scaleResolutionDownBy must be at least 1");
        }
    }
    if (!parameters.codecs.empty()) {
        const QString ours = codecFor(kind_).name;
        const bool supported =
            std::any_of(parameters.codecs.begin(), parameters.codecs.end(),
                        [&](const RtpCodecParameters& c) { return normalisedCodec(c.name) == ours; });
        if (!supported) {
            throw RtcError("the sender encodes only " + ours.toStdString());
        }
    }
    if (parameters.encodings.empty()) {
        parameters.encodings = parameters_.encodings;
    }
    parameters_ = std::move(parameters);
    apply();
    co_return;
}

QCoro::Task<> RtpSender::replaceTrack(MediaTrackPtr track, std::chrono::milliseconds startLimit) {
    if (track && track->kind() != kind_) {
        throw RtcError("replaceTrack: the new track is " + track->kindName().toStdString() +
                       ", the sender sends " + toString(kind_).toStdString());
    }
    const int turn = ++replacements_;
    if (track == track_) {
        co_return;
    }
    if (!track || track->isEnded() || !branch_->source || detached_) {
        attachSource(track);
        apply();
        co_return;
    }
    auto alive = lifetime_.token();
    GstElement* next = buildSource(track);
    detail::GstPtr<GstPad> output(gst_element_get_static_pad(next, "src"));
    auto starting = std::make_shared<StartingCapture>();
    const gulong hold =
        gst_pad_add_probe(output.get(),
                          GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER |
                                          GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          &holdFirstData, new std::shared_ptr<StartingCapture>(starting),
                          [](gpointer d) { delete static_cast<std::shared_ptr<StartingCapture>*>(d); });
    gst_element_sync_state_with_parent(next);
    try {
        QCoro::Task<> delivering = platform::async::withTimeLimit(starting->delivered.wait(), startLimit,
                                                                  "[RtpSender] capture start");
        co_await delivering;
    } catch (const platform::async::TimeLimitExceeded&) {
        // A capture that stays silent takes over all the same, as the caller asked.
    }
    if (alive.gone("replaceTrack")) {
        co_return;  // the pipeline went with its sender, the new capture with it
    }
    if (turn != replacements_ || detached_) {
        gst_element_set_state(next, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(branch_->pipeline), next);
        co_return;
    }
    removeSource();
    track_ = track;
    watchTrack();
    if (!gst_element_link(next, branch_->head)) {
        gst_element_set_state(next, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(branch_->pipeline), next);
        apply();
        throw RtcError("the capture source gives no raw " + toString(kind_).toStdString());
    }
    branch_->source = next;
    gst_pad_remove_probe(output.get(), hold);
    apply();
}

void RtpSender::apply() {
    Branch& b = *branch_;
    const auto& encodings = parameters_.encodings;
    const RtpEncodingParameters* best = nullptr;
    for (const auto& e : encodings) {
        if (e.active && (!best || scaleOf(e) < scaleOf(*best))) {
            best = &e;
        }
    }
    if (b.simulcast) {
        // Layer i carries encoding i; a layer without an encoding stays off.
        for (size_t i = 0; i < b.layers.size(); ++i) {
            applyLayer(b.layers[i], i < encodings.size() && encodings[i].active ? &encodings[i] : nullptr);
        }
    } else {
        applyLayer(b.layers.front(), best);
    }
    applied_ = {};
    for (const auto& layer : b.layers) {
        if (layer.applied.sending && (!applied_.sending || layer.applied.width > applied_.width)) {
            applied_ = layer.applied;
        }
    }
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(b.webrtcPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        GstWebRTCRTPSender* sender = nullptr;
        g_object_get(transceiver, "sender", &sender, nullptr);
        if (sender) {
            gst_webrtc_rtp_sender_set_priority(sender, toGst(best ? best->priority : RtcPriority::Low));
            gst_object_unref(sender);
        }
        gst_object_unref(transceiver);
    }
}

void RtpSender::applyLayer(Layer& layer, const RtpEncodingParameters* encoding) {
    const bool wasSending = layer.applied.sending;
    Applied next;
    next.sending = encoding && branch_->source;
    const int defaultBitrate = kind_ == MediaKind::Video ? kDefaultVideoBitrate : kDefaultAudioBitrate;
    next.bitrate = encoding && encoding->maxBitrate ? *encoding->maxBitrate : defaultBitrate;
    if (kind_ == MediaKind::Video && track_) {
        const auto& src = track_->source();
        const double scale = encoding ? std::max(1.0, scaleOf(*encoding)) : 1.0;
        next.width = evenAtLeast(int(std::lround(src.size.width() / scale)), 16);
        next.height = evenAtLeast(int(std::lround(src.size.height() / scale)), 16);
        next.framerate = src.framerate;
        if (encoding && encoding->maxFramerate) {
            next.framerate = std::clamp(int(std::floor(*encoding->maxFramerate)), 1, src.framerate);
        }
        if (encoding && encoding->maxBitrate &&
            parameters_.degradationPreference == DegradationPreference::MaintainFramerate) {
            const QSize fitted = fittedToBitrate({next.width, next.height}, next.framerate, next.bitrate);
            next.width = fitted.width();
            next.height = fitted.height();
        }
        if (next.width != layer.applied.width || next.height != layer.applied.height ||
            next.framerate != layer.applied.framerate) {
            detail::CapsPtr caps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, next.width, "height",
                                                     G_TYPE_INT, next.height, "framerate", GST_TYPE_FRACTION,
                                                     next.framerate, 1, nullptr));
            g_object_set(layer.rawCaps, "caps", caps.get(), nullptr);
        }
        g_object_set(layer.encoder, "target-bitrate", next.bitrate, nullptr);
    } else if (kind_ == MediaKind::Audio) {
        g_object_set(layer.encoder, "bitrate", std::clamp(next.bitrate, 4000, 650000), nullptr);
    }
    for (GstElement* valve : {layer.valve, layer.encoderValve}) {
        if (valve) {
            g_object_set(valve, "drop", !next.sending, nullptr);
        }
    }
    if (kind_ == MediaKind::Video && next.sending && !wasSending) {
        detail::GstPtr<GstPad> src(gst_element_get_static_pad(layer.encoder, "src"));
        sendKeyframeRequest(src.get());
    }
    layer.applied = next;
}

void RtpSender::detach() {
    detached_ = true;
    disconnect(endedConnection_);
    branch_->source = nullptr;
    Q_EMIT readyForOffer();
}

}  // namespace platform::rtc
