#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>
#include <vector>

// Typed events of "janus.plugin.audiobridge".
namespace platform::gateway::audiobridge {

struct Participant {
    QString id;
    QString display;
    bool setup = false;
    bool muted = false;
    bool talking = false;
    std::optional<int> spatialPosition;
    bool operator==(const Participant&) const = default;
};

// We joined; the room's other participants.
struct Joined {
    QString room;
    QString id;
    std::vector<Participant> participants;
    bool operator==(const Joined&) const = default;
};

// Participants that joined or changed (e.g. their peer connection came up).
struct Participants {
    QString room;
    std::vector<Participant> participants;
    bool operator==(const Participants&) const = default;
};

struct Talking {
    QString room;
    QString id;
    bool talking = false;
    bool operator==(const Talking&) const = default;
};

struct Leaving {
    QString room;
    QString id;
    bool operator==(const Leaving&) const = default;
};

// A request answered with "result" (configure: "ok", usually with the answer).
struct Result {
    QString room;
    QString result;
    bool operator==(const Result&) const = default;
};

struct Error {
    int code = 0;
    QString error;
    bool operator==(const Error&) const = default;
};

using Event = std::variant<Joined, Participants, Talking, Leaving, Result, Error>;

// The typed form of the plugin data of an event; nothing for kinds not listed above.
std::optional<Event> parseEvent(const nlohmann::ordered_json& data);

}  // namespace platform::gateway::audiobridge
