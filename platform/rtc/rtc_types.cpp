#include "platform/rtc/rtc_types.h"

namespace platform::rtc {

QString toString(SignalingState state) {
    switch (state) {
        case SignalingState::Stable:
            return QStringLiteral("stable");
        case SignalingState::HaveLocalOffer:
            return QStringLiteral("have-local-offer");
        case SignalingState::HaveRemoteOffer:
            return QStringLiteral("have-remote-offer");
        case SignalingState::HaveLocalPranswer:
            return QStringLiteral("have-local-pranswer");
        case SignalingState::HaveRemotePranswer:
            return QStringLiteral("have-remote-pranswer");
        case SignalingState::Closed:
            return QStringLiteral("closed");
    }
    return {};
}

QString toString(PeerConnectionState state) {
    switch (state) {
        case PeerConnectionState::New:
            return QStringLiteral("new");
        case PeerConnectionState::Connecting:
            return QStringLiteral("connecting");
        case PeerConnectionState::Connected:
            return QStringLiteral("connected");
        case PeerConnectionState::Disconnected:
            return QStringLiteral("disconnected");
        case PeerConnectionState::Failed:
            return QStringLiteral("failed");
        case PeerConnectionState::Closed:
            return QStringLiteral("closed");
    }
    return {};
}

QString toString(IceConnectionState state) {
    switch (state) {
        case IceConnectionState::New:
            return QStringLiteral("new");
        case IceConnectionState::Checking:
            return QStringLiteral("checking");
        case IceConnectionState::Connected:
            return QStringLiteral("connected");
        case IceConnectionState::Completed:
            return QStringLiteral("completed");
        case IceConnectionState::Failed:
            return QStringLiteral("failed");
        case IceConnectionState::Disconnected:
            return QStringLiteral("disconnected");
        case IceConnectionState::Closed:
            return QStringLiteral("closed");
    }
    return {};
}

QString toString(TransceiverDirection direction) {
    switch (direction) {
        case TransceiverDirection::SendRecv:
            return QStringLiteral("sendrecv");
        case TransceiverDirection::SendOnly:
            return QStringLiteral("sendonly");
        case TransceiverDirection::RecvOnly:
            return QStringLiteral("recvonly");
        case TransceiverDirection::Inactive:
            return QStringLiteral("inactive");
    }
    return {};
}

QString toString(MediaKind kind) {
    return kind == MediaKind::Audio ? QStringLiteral("audio") : QStringLiteral("video");
}

QString toString(DataChannelState state) {
    switch (state) {
        case DataChannelState::Connecting:
            return QStringLiteral("connecting");
        case DataChannelState::Open:
            return QStringLiteral("open");
        case DataChannelState::Closing:
            return QStringLiteral("closing");
        case DataChannelState::Closed:
            return QStringLiteral("closed");
    }
    return {};
}

SessionDescription::Type SessionDescription::typeFromString(const QString& text) {
    if (text == QLatin1String("offer")) {
        return Type::Offer;
    }
    if (text == QLatin1String("answer")) {
        return Type::Answer;
    }
    if (text == QLatin1String("pranswer")) {
        return Type::Pranswer;
    }
    if (text == QLatin1String("rollback")) {
        return Type::Rollback;
    }
    throw RtcError("unknown session description type: " + text.toStdString());
}

QString SessionDescription::typeName() const {
    switch (type) {
        case Type::Offer:
            return QStringLiteral("offer");
        case Type::Answer:
            return QStringLiteral("answer");
        case Type::Pranswer:
            return QStringLiteral("pranswer");
        case Type::Rollback:
            return QStringLiteral("rollback");
    }
    return {};
}

}  // namespace platform::rtc
