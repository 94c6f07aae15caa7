#pragma once

#include "realtime_server.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace tandrell::testkit {

// Drives a RealtimeServer from JSON requests, one object a line, so that scripts in other
// languages can use the double as a program. Requests carry "op" and an optional "id" that the
// answer repeats; server events are reported as objects with "event".
class RealtimeServerControl {
public:
    using Json = nlohmann::ordered_json;
    using Sink = std::function<void(const Json&)>;

    RealtimeServerControl(RealtimeServer& server, Sink events);

    Json handle(const Json& request);
    // Parses one line; malformed input gets an error answer, never a crash.
    Json handleLine(const QByteArray& line);

private:
    RealtimeServer& server_;
    Sink events_;
};

}  // namespace tandrell::testkit
