#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>
#include <vector>

// "janus.plugin.textroom": events of the handle, and the room's messages on its data channel.
namespace platform::gateway::textroom {

// Events of the handle (setup and ack are answered with a result; setup carries the offer).
struct Result {
    QString result;
    bool operator==(const Result&) const = default;
};

struct Error {
    int code = 0;
    QString error;
    bool operator==(const Error&) const = default;
};

using Event = std::variant<Result, Error>;

std::optional<Event> parseEvent(const nlohmann::ordered_json& data);

// Messages of the room, received as JSON text on the data channel.
struct Participant {
    QString username;
    QString display;
    bool operator==(const Participant&) const = default;
};

struct RoomJoin {
    QString room;
    QString username;
    QString display;
    bool operator==(const RoomJoin&) const = default;
};

struct RoomLeave {
    QString room;
    QString username;
    bool operator==(const RoomLeave&) const = default;
};

struct RoomMessage {
    QString room;
    QString from;
    QString date;
    std::optional<QString> text;  // absent when the member is missing
    bool operator==(const RoomMessage&) const = default;
};

struct RoomSuccess {
    QString transaction;
    std::vector<Participant> participants;
    bool operator==(const RoomSuccess&) const = default;
};

struct RoomError {
    QString transaction;
    int code = 0;
    QString error;
    bool operator==(const RoomError&) const = default;
};

// Any other kind ("announcement", "destroyed", ...), by name.
struct RoomOther {
    QString kind;
    bool operator==(const RoomOther&) const = default;
};

using RoomEvent = std::variant<RoomJoin, RoomLeave, RoomMessage, RoomSuccess, RoomError, RoomOther>;

// Parses one data-channel text. Throws std::invalid_argument when it is not a JSON object or
// "text" is neither text nor absent.
RoomEvent parseRoomEvent(const QString& text);

// The room join sent on the data channel, members in the order the room expects.
nlohmann::ordered_json joinRequest(const QString& transaction, const QString& room, const QString& pin,
                                   const QString& username, const QString& display);

}  // namespace platform::gateway::textroom
