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
    MediaKind kind() const { return m_kind; }
    TransceiverDirection direction() const;
    std::optional<TransceiverDirection> currentDirection() const;
    void setDirection(TransceiverDirection direction);
    static void setNativeDirection(GstWebRTCRTPTransceiver* transceiver, TransceiverDirection direction);
    RtpSender* sender() const { return m_sender; }
    int mlineIndex() const;
    GstWebRTCRTPTransceiver* native() const { return m_transceiver; }

private:
    GstWebRTCRTPTransceiver* m_transceiver;
    MediaKind m_kind;
    RtpSender* m_sender;
};

}  // namespace platform::rtc
