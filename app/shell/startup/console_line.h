#pragma once

#include <functional>
#include <string_view>

namespace tandrell::shell {

// Start-up diagnostics printed as plain lines on the standard output, outside the logger.
using ConsoleSink = std::function<void(std::string_view line)>;

// Replaces where printed lines go (tests read them); returns the previous sink.
ConsoleSink setConsoleSink(ConsoleSink sink);
void printLine(std::string_view line);

}  // namespace tandrell::shell
