#pragma once

#include <functional>
#include <string_view>

namespace platform::system {

// Diagnostics printed as plain lines on the standard output, outside the logger: the start-up steps, the
// window and tray, the call engine's trace. One sink for all of them, so a test reads every line in order.
using ConsoleSink = std::function<void(std::string_view line)>;

// Replaces where printed lines go (tests read them); returns the previous sink. Main thread only.
ConsoleSink setConsoleSink(ConsoleSink sink);
void printLine(std::string_view line);

}  // namespace platform::system
