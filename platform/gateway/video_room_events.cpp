/*
 * Maps one video room message to at most one typed event. parseEvent tests in a fixed order: an
 * error code, the "joined" and "attached" kinds, then the members of a plain "event". Whatever
 * matches none of them gives nullopt.
 */
#include "platform/gateway/video_room_events.h"

#include "platform/gateway/json_fields.h"

namespace platform::gateway::videoroom {
namespace {

std::vector<Publisher> publishersOf(const nlohmann::ordered_json& data) {
    std::vector<Publisher> result;
    for (const auto& item : fields::list(data, "publishers"))
        result.push_back({fields::id(item, "id"), fields::text(item, "display")});
    return result;
}

// fields::id reads a member by name, so a bare value is first wrapped in an object: 42 is read
// from {"id": 42}.
Left leftOf(const QString& room, const nlohmann::ordered_json& who) {
    // "leaving": "ok" answers our own leave; otherwise it names the publisher.
    return Left{room, who.is_string() && who == "ok" ? QString() : fields::id({{"id", who}}, "id")};
}

}  // namespace

std::optional<Event> parseEvent(const nlohmann::ordered_json& data) {
    const QString kind = fields::text(data, "videoroom");
    const QString room = fields::id(data, "room");
    // Tested before the kind, so an error is recognised whatever "videoroom" says.
    if (data.contains("error_code"))
        return Error{fields::integer(data, "error_code"), fields::text(data, "error")};
    if (kind == "joined")
        return Joined{room, fields::id(data, "id"), fields::id(data, "private_id"), publishersOf(data)};
    if (kind == "attached")
        return Attached{room};
    if (kind != "event")
        return std::nullopt;
    // The order matters when an event has several of these members: "configured" wins over
    // "publishers", and "unpublished" over "leaving".
    if (data.contains("configured"))
        return Configured{room};
    if (data.contains("publishers"))
        return Publishers{room, publishersOf(data)};
    if (data.contains("unpublished"))
        return leftOf(room, data["unpublished"]);
    if (data.contains("leaving"))
        return leftOf(room, data["leaving"]);
    return std::nullopt;
}

}  // namespace platform::gateway::videoroom
