/*
 * Turns the text room's JSON into typed values and builds the join request. parseEvent takes
 * handle events that are already JSON, while parseRoomEvent takes raw data-channel text, parses it
 * and picks the variant by its "textroom" member. Both read members through the fields helpers.
 */
#include "platform/gateway/text_room_events.h"

#include "platform/gateway/json_fields.h"
#include "platform/json/bounded_json.h"

#include <stdexcept>

namespace platform::gateway::textroom {

std::optional<Event> parseEvent(const nlohmann::ordered_json& data) {
    // Tested first, so data that carries both members gives an Error.
    if (data.contains("error_code"))
        return Error{fields::integer(data, "error_code"), fields::text(data, "error")};
    if (data.contains("result"))
        return Result{fields::text(data, "result")};
    return std::nullopt;
}

RoomEvent parseRoomEvent(const QString& text) {
    nlohmann::ordered_json data;
    try {
        data = platform::json::parse(text.toStdString());
    } catch (const platform::json::ParseError& error) {
        // The parser's own error becomes invalid_argument with the same message, so callers handle
        // malformed text and a wrong shape alike.
        throw std::invalid_argument(error.what());
    }
    // Valid JSON such as [1] or 5 parses but has no members to read, so it stops here.
    if (!data.is_object())
        throw std::invalid_argument("not a JSON object");
    const QString kind = fields::text(data, "textroom");
    const QString room = fields::id(data, "room");
    if (kind == "join")
        return RoomJoin{room, fields::text(data, "username"), fields::text(data, "display")};
    if (kind == "leave")
        return RoomLeave{room, fields::text(data, "username")};
    if (kind == "message") {
        RoomMessage message{room, fields::text(data, "from"), fields::text(data, "date"), std::nullopt};
        // A missing member leaves the optional empty, while a present one must be a string: null
        // is refused as well, not taken as absent.
        if (auto it = data.find("text"); it != data.end()) {
            if (!it->is_string())
                throw std::invalid_argument("\"text\" is not text");
            message.text = QString::fromStdString(it->get<std::string>());
        }
        return message;
    }
    if (kind == "success") {
        // The room is not kept in a success or an error; the transaction is what ties them to a
        // request.
        RoomSuccess success{fields::text(data, "transaction"), {}};
        for (const auto& item : fields::list(data, "participants"))
            success.participants.push_back({fields::text(item, "username"), fields::text(item, "display")});
        return success;
    }
    if (kind == "error")
        return RoomError{fields::text(data, "transaction"), fields::integer(data, "error_code"),
                         fields::text(data, "error")};
    return RoomOther{kind};
}

nlohmann::ordered_json joinRequest(const QString& transaction, const QString& room, const QString& pin,
                                   const QString& username, const QString& display) {
    // ordered_json keeps the order written here when dumped; the plain json type would sort the
    // members by key.
    return {{"textroom", "join"},
            {"transaction", transaction.toStdString()},
            {"room", room.toStdString()},
            {"pin", pin.toStdString()},
            {"username", username.toStdString()},
            {"display", display.toStdString()}};
}

}  // namespace platform::gateway::textroom
