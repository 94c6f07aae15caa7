#include "platform/rtc/rtp_sender.h"

#include "platform/rtc/gst_support.h"
#include "platform/rtc/rtp_transceiver.h"

#include <gst/rtp/rtp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace platform::rtc {

using detail::makeElement;

struct RtpSender::Branch {
    GstElement* pipeline = nullptr;
    GstElement* source = nullptr;  // the swappable capture bin
    GstElement* head = nullptr;    // where the source links
    GstElement* rawCaps = nullptr;
    GstElement* valve = nullptr;
    GstElement* encoder = nullptr;
    GstPad* webrtcPad = nullptr;  // owned reference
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

RtpSender::RtpSender(GstElement* pipeline, GstElement* webrtc, MediaTrackPtr track,
                     const TransceiverInit& init, QString echoProbe, QObject* parent)
    : QObject(parent),
      m_kind(track->kind()),
      m_ssrc(QRandomGenerator::global()->bounded(1u, 0x7fffffffu)),
      m_echoProbe(std::move(echoProbe)),
      m_branch(std::make_unique<Branch>()) {
    m_parameters.encodings = init.sendEncodings;
    if (m_parameters.encodings.empty()) {
        m_parameters.encodings.push_back({});
    }
    m_parameters.codecs = {codecFor(m_kind)};
    buildBranch(pipeline, webrtc);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(m_branch->webrtcPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        RtpTransceiver::setNativeDirection(transceiver, init.direction);
        gst_object_unref(transceiver);
    }
    m_relay = detail::makeRelay(this);
    m_capsHandler = detail::connectRelay(m_branch->webrtcPad, "notify::caps",
                                         G_CALLBACK(+[](GstPad*, GParamSpec*, gpointer data) {
                                             detail::postToQt([relay = detail::relayFrom<RtpSender>(data)] {
                                                 if (RtpSender* self = *relay) {
                                                     Q_EMIT self->readyForOffer();
                                                 }
                                             });
                                         }),
                                         m_relay);
    attachSource(track);
    apply();
}

bool RtpSender::hasCaps() const {
    return gst_pad_has_current_caps(m_branch->webrtcPad);
}

RtpSender::~RtpSender() {
    if (m_branch->webrtcPad) {
        g_signal_handler_disconnect(m_branch->webrtcPad, m_capsHandler);
        gst_object_unref(m_branch->webrtcPad);
    }
}

GstPad* RtpSender::webrtcPad() const {
    return m_branch->webrtcPad;
}

void RtpSender::buildBranch(GstElement* pipeline, GstElement* webrtc) {
    Branch& b = *m_branch;
    b.pipeline = pipeline;
    const bool video = m_kind == MediaKind::Video;
    std::vector<GstElement*> chain;
    GstElement* payloader = nullptr;
    GstCaps* rtpCaps = nullptr;
    if (video) {
        b.head = makeElement("videoconvert");
        b.rawCaps = makeElement("capsfilter");
        GstElement* queue = makeElement("queue");
        g_object_set(queue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64(0),
                     "leaky", 2, nullptr);
        b.valve = makeElement("valve");
        b.encoder = makeElement("vp8enc");
        g_object_set(b.encoder, "deadline", gint64(1), "cpu-used", 8, "end-usage", 1 /* cbr */,
                     "keyframe-max-dist", 60, "target-bitrate", kDefaultVideoBitrate, nullptr);
        payloader = makeElement("rtpvp8pay");
        g_object_set(payloader, "pt", guint(kVideoPayloadType), "ssrc", m_ssrc, "picture-id-mode",
                     2 /* 15 bit */, nullptr);
        rtpCaps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name",
                                      G_TYPE_STRING, "VP8", "payload", G_TYPE_INT, kVideoPayloadType,
                                      "clock-rate", G_TYPE_INT, 90000, "ssrc", G_TYPE_UINT, m_ssrc, nullptr);
        chain = {b.head,
                 makeElement("videoscale"),
                 makeElement("videorate"),
                 b.rawCaps,
                 queue,
                 b.valve,
                 b.encoder,
                 payloader};
    } else {
        b.head = makeElement("audioconvert");
        b.rawCaps = makeElement("capsfilter");
        detail::CapsPtr raw(gst_caps_from_string("audio/x-raw,rate=48000,channels=1"));
        g_object_set(b.rawCaps, "caps", raw.get(), nullptr);
        GstElement* level = makeElement("level");
        g_object_set(level, "audio-level-meta", TRUE, "post-messages", FALSE, nullptr);
        b.valve = makeElement("valve");
        b.encoder = makeElement("opusenc");
        g_object_set(b.encoder, "bitrate", kDefaultAudioBitrate, nullptr);
        payloader = makeElement("rtpopuspay");
        g_object_set(payloader, "pt", guint(kAudioPayloadType), "ssrc", m_ssrc, nullptr);
        // The audio-level header extension lets the far end tell who is talking.
        if (GstRTPHeaderExtension* ext =
                gst_rtp_header_extension_create_from_uri("urn:ietf:params:rtp-hdrext:ssrc-audio-level")) {
            gst_rtp_header_extension_set_id(ext, 1);
            g_signal_emit_by_name(payloader, "add-extension", ext);
            gst_object_unref(ext);
        }
        rtpCaps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name",
                                      G_TYPE_STRING, "OPUS", "payload", G_TYPE_INT, kAudioPayloadType,
                                      "clock-rate", G_TYPE_INT, 48000, "ssrc", G_TYPE_UINT, m_ssrc, nullptr);
        chain = {b.head, makeElement("audioresample"), b.rawCaps, level, b.valve, b.encoder, payloader};
    }
    GstElement* rtpFilter = makeElement("capsfilter");
    g_object_set(rtpFilter, "caps", rtpCaps, nullptr);
    gst_caps_unref(rtpCaps);
    chain.push_back(rtpFilter);
    for (GstElement* e : chain) {
        gst_bin_add(GST_BIN(pipeline), e);
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        linkOrThrow(chain[i], chain[i + 1]);
    }
    b.webrtcPad = gst_element_request_pad_simple(webrtc, "sink_%u");
    if (!b.webrtcPad) {
        throw RtcError("webrtcbin refused a new sink pad");
    }
    detail::GstPtr<GstPad> src(gst_element_get_static_pad(rtpFilter, "src"));
    if (gst_pad_link(src.get(), b.webrtcPad) != GST_PAD_LINK_OK) {
        throw RtcError("cannot link the sender to webrtcbin");
    }
    for (GstElement* e : chain) {
        gst_element_sync_state_with_parent(e);
    }
}

void RtpSender::attachSource(const MediaTrackPtr& track) {
    removeSource();
    m_track = track;
    watchTrack();
    if (!track || track->isEnded()) {
        return;
    }
    QString description = track->source().description;
    if (m_kind == MediaKind::Audio && track->source().echoCancellation && !m_echoProbe.isEmpty()) {
        description += QStringLiteral(
                           " ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! webrtcdsp "
                           "probe=%1")
                           .arg(m_echoProbe);
    }
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (!bin) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw RtcError("cannot build the capture source \"" + description.toStdString() + "\": " + message);
    }
    g_clear_error(&error);  // a warning about a missing property still gives a bin
    gst_bin_add(GST_BIN(m_branch->pipeline), bin);
    if (!gst_element_link(bin, m_branch->head)) {
        gst_bin_remove(GST_BIN(m_branch->pipeline), bin);
        throw RtcError("the capture source gives no raw " + track->kindName().toStdString());
    }
    m_branch->source = bin;
    gst_element_sync_state_with_parent(bin);
}

void RtpSender::removeSource() {
    if (GstElement* old = std::exchange(m_branch->source, nullptr)) {
        gst_element_set_state(old, GST_STATE_NULL);
        gst_element_unlink(old, m_branch->head);
        gst_bin_remove(GST_BIN(m_branch->pipeline), old);
    }
}

void RtpSender::watchTrack() {
    disconnect(m_endedConnection);
    if (m_track) {
        m_endedConnection = connect(m_track.get(), &MediaTrack::ended, this, [this] {
            removeSource();
            apply();
        });
    }
}

RtpParameters RtpSender::parameters() const {
    return m_parameters;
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
        const QString ours = codecFor(m_kind).name;
        const bool supported =
            std::any_of(parameters.codecs.begin(), parameters.codecs.end(),
                        [&](const RtpCodecParameters& c) { return normalisedCodec(c.name) == ours; });
        if (!supported) {
            throw RtcError("the sender encodes only " + ours.toStdString());
        }
    }
    if (parameters.encodings.empty()) {
        parameters.encodings = m_parameters.encodings;
    }
    m_parameters = std::move(parameters);
    apply();
    co_return;
}

QCoro::Task<> RtpSender::replaceTrack(MediaTrackPtr track) {
    if (track && track->kind() != m_kind) {
        throw RtcError("replaceTrack: the new track is " + track->kindName().toStdString() +
                       ", the sender sends " + toString(m_kind).toStdString());
    }
    if (track != m_track) {
        attachSource(track);
        apply();
    }
    co_return;
}

void RtpSender::apply() {
    Branch& b = *m_branch;
    const RtpEncodingParameters* best = nullptr;
    for (const auto& e : m_parameters.encodings) {
        if (e.active && (!best || scaleOf(e) < scaleOf(*best))) {
            best = &e;
        }
    }
    const bool wasSending = m_applied.sending;
    Applied next;
    next.sending = best && b.source;
    const int defaultBitrate = m_kind == MediaKind::Video ? kDefaultVideoBitrate : kDefaultAudioBitrate;
    next.bitrate = best && best->maxBitrate ? *best->maxBitrate : defaultBitrate;
    if (m_kind == MediaKind::Video && m_track) {
        const auto& src = m_track->source();
        const double scale = best ? std::max(1.0, scaleOf(*best)) : 1.0;
        next.width = evenAtLeast(int(std::lround(src.size.width() / scale)), 16);
        next.height = evenAtLeast(int(std::lround(src.size.height() / scale)), 16);
        next.framerate = src.framerate;
        if (best && best->maxFramerate) {
            next.framerate = std::clamp(int(std::floor(*best->maxFramerate)), 1, src.framerate);
        }
        if (next.width != m_applied.width || next.height != m_applied.height ||
            next.framerate != m_applied.framerate) {
            detail::CapsPtr caps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, next.width, "height",
                                                     G_TYPE_INT, next.height, "framerate", GST_TYPE_FRACTION,
                                                     next.framerate, 1, nullptr));
            g_object_set(b.rawCaps, "caps", caps.get(), nullptr);
        }
        g_object_set(b.encoder, "target-bitrate", next.bitrate, "resize-allowed",
                     m_parameters.degradationPreference == DegradationPreference::MaintainFramerate, nullptr);
    } else if (m_kind == MediaKind::Audio) {
        g_object_set(b.encoder, "bitrate", std::clamp(next.bitrate, 4000, 650000), nullptr);
    }
    g_object_set(b.valve, "drop", !next.sending, nullptr);
    if (m_kind == MediaKind::Video && next.sending && !wasSending) {
        detail::GstPtr<GstPad> src(gst_element_get_static_pad(b.encoder, "src"));
        gst_pad_send_event(src.get(),
                           gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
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
    m_applied = next;
}

void RtpSender::detach() {
    disconnect(m_endedConnection);
    m_branch->source = nullptr;
    Q_EMIT readyForOffer();
}

}  // namespace platform::rtc
