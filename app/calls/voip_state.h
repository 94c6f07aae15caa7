#pragma once

#include "calls/voip_call_state.h"
#include "platform/gateway/audio_bridge_events.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::rtc {
class MediaStream;
class VideoRenderer;
}  // namespace platform::rtc

namespace tandrell::calls {

// The call engine's state: the call's media by id and the call phase.
struct VoipState {
    using Participant = platform::gateway::audiobridge::Participant;

    std::map<std::string, std::shared_ptr<platform::rtc::MediaStream>> allStreams;
    std::map<std::string, std::shared_ptr<platform::rtc::VideoRenderer>> remoteRenderers;
    std::map<std::optional<std::string>, std::optional<Participant>> participants;
    VoipCallState callState = phase::Idle{};

    // True in idle and ringing, false while connecting, in call and ended.
    bool isLocal() const;

    bool operator==(const VoipState&) const = default;
};

// The engine persists nothing of its call: it writes {} and always restores the initial state.
struct VoipStateCodec {
    static Json toJson(const VoipState&) { return Json::object(); }
    static VoipState fromJson(const Json& stored);
};

}  // namespace tandrell::calls
