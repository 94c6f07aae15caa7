#pragma once

#include <QLoggingCategory>

namespace platform::realtime {

// Diagnostics of the real-time client ("tandrell.realtime"); its debug lines are off unless asked for.
Q_DECLARE_LOGGING_CATEGORY(lcRealtime)

// Sends libprotobuf's own log lines (one per invalid text field of a server frame, for one) to lcRealtime at
// debug level instead of stderr: a peer's bad frame is handled as a bad frame, not reported as our error.
// Once per process; later calls do nothing.
void routeProtobufLog();

}  // namespace platform::realtime
