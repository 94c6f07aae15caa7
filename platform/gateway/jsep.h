#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace platform::gateway {

// A session description as the gateway carries it in "jsep".
struct Jsep {
    QString type;  // "offer" or "answer"
    QString sdp;

    nlohmann::ordered_json toJson() const;
    static std::optional<Jsep> fromJson(const nlohmann::ordered_json& jsep);
    bool operator==(const Jsep&) const = default;
};

// One local ICE candidate for a trickle request.
struct TrickleCandidate {
    QString candidate;  // "candidate:..." without "a="
    QString sdpMid;     // may be empty
    int sdpMLineIndex = 0;

    nlohmann::ordered_json toJson() const;
    // Nothing when "candidate" is no text or "sdpMLineIndex" no index (a text, a real, negative).
    static std::optional<TrickleCandidate> fromJson(const nlohmann::ordered_json& candidate);
    bool operator==(const TrickleCandidate&) const = default;
};

// Text of a member that the gateway sends as text or, without string ids, as a number.
QString idText(const nlohmann::ordered_json& value);

}  // namespace platform::gateway
