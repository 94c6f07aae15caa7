#pragma once

#include "platform/rtc/rtc_types.h"

#include <QObject>

typedef struct _GstWebRTCRTPTransceiver GstWebRTCRTPTransceiver;

namespace platform::rtc {

class RtpSender;

// One m-line of the connection: its mid, kind, direction and, when we send, its sender.
class RtpTransceiver : public QObject {
    Q_OBJECT
public:
    RtpTransceiver(GstWebRTCRTPTransceiver* transceiver, MediaKind kind, RtpSender* sender, QObject* parent);
    ~RtpTransceiver() override;

    QString mid() const;  // empty until negotiated
    MediaKind kind() const { return kind_; }
    TransceiverDirection direction() const;
    std::optional<TransceiverDirection> currentDirection() const;
    void setDirection(TransceiverDirection direction);
    static void setNativeDirection(GstWebRTCRTPTransceiver* transceiver, TransceiverDirection direction);
    RtpSender* sender() const { return sender_; }
    int mlineIndex() const;
    GstWebRTCRTPTransceiver* native() const { return transceiver_; }

private:
    GstWebRTCRTPTransceiver* transceiver_;
    MediaKind kind_;
    RtpSender* sender_;
};

}  // namespace platform::rtc
