#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>
#include <vector>

// Typed events of "janus.plugin.videoroom".
namespace platform::gateway::videoroom {

struct Publisher {
    QString id;
    QString display;
    bool operator==(const Publisher&) const = default;
};

// We joined as a publisher; the publishers already in the room.
struct Joined {
    QString room;
    QString id;
    QString privateId;
    std::vector<Publisher> publishers;
    bool operator==(const Joined&) const = default;
};

// Publishers that started publishing.
struct Publishers {
    QString room;
    std::vector<Publisher> publishers;
    bool operator==(const Publishers&) const = default;
};

// Our configure request was applied (the answer comes with it).
struct Configured {
    QString room;
    bool operator==(const Configured&) const = default;
};

// A subscription was set up; the gateway's offer comes with it.
struct Attached {
    QString room;
    bool operator==(const Attached&) const = default;
};

// A publisher stopped publishing or left; an empty id means we left ("leaving": "ok").
struct Left {
    QString room;
    QString id;
    bool operator==(const Left&) const = default;
};

struct Error {
    int code = 0;
    QString error;
    bool operator==(const Error&) const = default;
};

using Event = std::variant<Joined, Publishers, Configured, Attached, Left, Error>;

std::optional<Event> parseEvent(const nlohmann::ordered_json& data);

}  // namespace platform::gateway::videoroom
