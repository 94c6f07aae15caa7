/*
 * Reads and changes the state of one webrtcbin transceiver through its GObject properties,
 * translating between GStreamer's direction enum and the platform's. Mid, directions and m-line
 * index are not cached: the getters ask the native object on each call, so an answer can change as
 * negotiation proceeds. The wrapper holds one reference to the native object from construction to
 * destruction; the sender is a plain pointer it does not delete.
 */
#include "platform/rtc/rtp_transceiver.h"

#include <gst/webrtc/webrtc.h>

namespace platform::rtc {

namespace {

// NONE has no counterpart here and falls into the default, coming out as SendRecv. A caller for
// whom NONE matters must test for it first, as currentDirection() does.
TransceiverDirection fromGst(GstWebRTCRTPTransceiverDirection d) {
    switch (d) {
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY:
            return TransceiverDirection::SendOnly;
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY:
            return TransceiverDirection::RecvOnly;
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE:
            return TransceiverDirection::Inactive;
        default:
            return TransceiverDirection::SendRecv;
    }
}

GstWebRTCRTPTransceiverDirection toGst(TransceiverDirection d) {
    switch (d) {
        case TransceiverDirection::SendOnly:
            return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
        case TransceiverDirection::RecvOnly:
            return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
        case TransceiverDirection::Inactive:
            return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
        case TransceiverDirection::SendRecv:
            break;
    }
    return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
}

}  // namespace

RtpTransceiver::RtpTransceiver(GstWebRTCRTPTransceiver* transceiver, MediaKind kind, RtpSender* sender,
                               QObject* parent)
    : QObject(parent),
      transceiver_(GST_WEBRTC_RTP_TRANSCEIVER(gst_object_ref(transceiver))),
      kind_(kind),
      sender_(sender) {}

RtpTransceiver::~RtpTransceiver() {
    gst_object_unref(transceiver_);
}

QString RtpTransceiver::mid() const {
    // g_object_get hands over a copy of the string, which must be freed here. A mid still unset
    // stays null and becomes an empty QString.
    gchar* mid = nullptr;
    g_object_get(transceiver_, "mid", &mid, nullptr);
    QString result = QString::fromUtf8(mid);
    g_free(mid);
    return result;
}

TransceiverDirection RtpTransceiver::direction() const {
    GstWebRTCRTPTransceiverDirection d{};
    g_object_get(transceiver_, "direction", &d, nullptr);
    return fromGst(d);
}

std::optional<TransceiverDirection> RtpTransceiver::currentDirection() const {
    GstWebRTCRTPTransceiverDirection d{};
    g_object_get(transceiver_, "current-direction", &d, nullptr);
    if (d == GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE) {
        return std::nullopt;
    }
    return fromGst(d);
}

void RtpTransceiver::setDirection(TransceiverDirection direction) {
    setNativeDirection(transceiver_, direction);
}

void RtpTransceiver::setNativeDirection(GstWebRTCRTPTransceiver* transceiver,
                                        TransceiverDirection direction) {
    g_object_set(transceiver, "direction", toGst(direction), nullptr);
}

int RtpTransceiver::mlineIndex() const {
    // The variable must have the property's own unsigned type, since g_object_get writes through
    // the pointer unchecked.
    guint index = 0;
    g_object_get(transceiver_, "mlineindex", &index, nullptr);
    return int(index);
}

}  // namespace platform::rtc
