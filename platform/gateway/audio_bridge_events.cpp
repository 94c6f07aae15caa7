/*
 * Turns the data object of an audio bridge message into one typed value. parseEvent() checks for
 * an error, then the kind, then the members of a plain event; the first match wins and a message
 * that matches none gives nothing.
 */
#include "platform/gateway/audio_bridge_events.h"

#include "platform/gateway/json_fields.h"

namespace platform::gateway::audiobridge {
namespace {

std::vector<Participant> participantsOf(const nlohmann::ordered_json& data) {
    std::vector<Participant> result;
    for (const auto& item : fields::list(data, "participants")) {
        // Filled by position, so this order must match the fields of Participant; swapped flags
        // would still compile.
        result.push_back({fields::id(item, "id"), fields::text(item, "display"), fields::flag(item, "setup"),
                          fields::flag(item, "muted"), fields::flag(item, "talking"),
                          fields::number<int>(item, "spatial_position")});
    }
    return result;
}

}  // namespace

std::optional<Event> parseEvent(const nlohmann::ordered_json& data) {
    const QString kind = fields::text(data, "audiobridge");
    const QString room = fields::id(data, "room");
    // Tested before the kind: a message with error_code becomes Error even if its kind is
    // "joined".
    if (data.contains("error_code"))
        return Error{fields::integer(data, "error_code"), fields::text(data, "error")};
    if (kind == "joined")
        return Joined{room, fields::id(data, "id"), participantsOf(data)};
    if (kind == "talking" || kind == "stopped-talking")
        return Talking{room, fields::id(data, "id"), kind == "talking"};
    if (kind != "event")
        return std::nullopt;
    // An event holding both participants and result gives Participants, so the result is not
    // reported.
    if (data.contains("participants"))
        return Participants{room, participantsOf(data)};
    if (data.contains("leaving"))
        return Leaving{room, fields::id(data, "leaving")};
    if (data.contains("result"))
        return Result{room, fields::text(data, "result")};
    return std::nullopt;
}

}  // namespace platform::gateway::audiobridge
