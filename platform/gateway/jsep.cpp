#include "platform/gateway/jsep.h"

#include "platform/gateway/json_fields.h"

namespace platform::gateway {

nlohmann::ordered_json Jsep::toJson() const {
    return {{"type", type.toStdString()}, {"sdp", sdp.toStdString()}};
}

std::optional<Jsep> Jsep::fromJson(const nlohmann::ordered_json& jsep) {
    if (!jsep.is_object() || !jsep.contains("sdp"))
        return std::nullopt;
    return Jsep{fields::text(jsep, "type"), fields::text(jsep, "sdp")};
}

nlohmann::ordered_json TrickleCandidate::toJson() const {
    nlohmann::ordered_json json{{"candidate", candidate.toStdString()}};
    if (!sdpMid.isEmpty())
        json["sdpMid"] = sdpMid.toStdString();
    json["sdpMLineIndex"] = sdpMLineIndex;
    return json;
}

std::optional<TrickleCandidate> TrickleCandidate::fromJson(const nlohmann::ordered_json& candidate) {
    if (!candidate.is_object() || !candidate.contains("candidate"))
        return std::nullopt;
    return TrickleCandidate{fields::text(candidate, "candidate"), fields::text(candidate, "sdpMid"),
                            candidate.value("sdpMLineIndex", 0)};
}

QString idText(const nlohmann::ordered_json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

}  // namespace platform::gateway
