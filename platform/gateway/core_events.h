#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace platform::gateway {

// Events of the gateway's core about one handle's peer connection.

// {"janus": "media"}: the gateway started or stopped receiving one kind of media.
struct MediaEvent {
    QString type;  // "audio" or "video"
    QString mid;
    bool receiving = false;
    std::optional<int> substream;  // simulcast layer, when the gateway names one
    bool operator==(const MediaEvent&) const = default;
};

// {"janus": "slowlink"}: many packets lost in one direction.
struct SlowLinkEvent {
    bool uplink = false;  // true: what the gateway receives from us
    QString media;
    QString mid;
    int lost = 0;
    bool operator==(const SlowLinkEvent&) const = default;
};

// {"janus": "hangup"}: the gateway closed the handle's peer connection.
struct HangupEvent {
    QString reason;
    bool operator==(const HangupEvent&) const = default;
};

// Read from the gateway's message (lenient: missing members give defaults).
MediaEvent parseMediaEvent(const nlohmann::ordered_json& message);
SlowLinkEvent parseSlowLinkEvent(const nlohmann::ordered_json& message);
HangupEvent parseHangupEvent(const nlohmann::ordered_json& message);

}  // namespace platform::gateway
