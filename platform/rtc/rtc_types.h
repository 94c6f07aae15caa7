#pragma once

// Value types of the WebRTC facade: states, descriptions, candidates, sender parameters.

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::rtc {

// Any failure of the WebRTC stack: a refused description, a closed connection, a bad parameter.
class RtcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SignalingState {
    Stable,
    HaveLocalOffer,
    HaveRemoteOffer,
    HaveLocalPranswer,
    HaveRemotePranswer,
    Closed
};
enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
enum class IceGatheringState { New, Gathering, Complete };
enum class TransceiverDirection { SendRecv, SendOnly, RecvOnly, Inactive };
enum class MediaKind { Audio, Video };
enum class DataChannelState { Connecting, Open, Closing, Closed };
enum class RtcPriority { VeryLow, Low, Medium, High };
enum class DegradationPreference { Balanced, MaintainFramerate, MaintainResolution };

QString toString(SignalingState state);
QString toString(PeerConnectionState state);
QString toString(IceConnectionState state);
QString toString(TransceiverDirection direction);
QString toString(MediaKind kind);
QString toString(DataChannelState state);

struct SessionDescription {
    enum class Type { Offer, Answer, Pranswer, Rollback };
    Type type = Type::Offer;
    QString sdp;

    static Type typeFromString(const QString& text);  // throws RtcError on an unknown type
    QString typeName() const;
    bool operator==(const SessionDescription&) const = default;
};

struct IceCandidate {
    QString candidate;  // "candidate:..." line without "a="
    QString sdpMid;
    int sdpMLineIndex = 0;
    bool operator==(const IceCandidate&) const = default;
};

struct RtcConfiguration {
    QStringList iceServers;      // "stun:host:port" / "turn://user:pass@host:port"; the product passes none
    QStringList localAddresses;  // when set, ICE gathers only these addresses
    QString audioSink = QStringLiteral("autoaudiosink");  // where remote audio plays
    bool playRemoteAudio = true;
};

// Legacy offer options: false turns a sendrecv transceiver of that kind into sendonly; true adds a
// receive-only one when the connection has none of that kind.
struct OfferOptions {
    std::optional<bool> offerToReceiveAudio;
    std::optional<bool> offerToReceiveVideo;
};

struct RtpEncodingParameters {
    QString rid;
    bool active = true;
    std::optional<int> maxBitrate;       // bit/s
    std::optional<double> maxFramerate;  // frames per second
    std::optional<double> scaleResolutionDownBy;
    std::optional<int> numTemporalLayers;
    RtcPriority priority = RtcPriority::Low;
    bool operator==(const RtpEncodingParameters&) const = default;
};

struct RtpCodecParameters {
    QString name;  // "vp8", "opus"; a "video/" or "audio/" prefix is accepted
    QString kind;
    int payloadType = 0;
    int clockRate = 0;
    bool operator==(const RtpCodecParameters&) const = default;
};

struct RtpParameters {
    std::vector<RtpEncodingParameters> encodings;
    std::vector<RtpCodecParameters> codecs;
    DegradationPreference degradationPreference = DegradationPreference::Balanced;
    bool operator==(const RtpParameters&) const = default;
};

struct TransceiverInit {
    TransceiverDirection direction = TransceiverDirection::SendRecv;
    std::vector<RtpEncodingParameters> sendEncodings;
};

struct DataChannelInit {
    bool ordered = true;
    std::optional<int> maxRetransmits;
    std::optional<int> maxPacketLifeTime;  // ms
    QString protocol;
    bool negotiated = false;
    std::optional<int> id;
};

}  // namespace platform::rtc
