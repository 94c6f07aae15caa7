#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform::async {

// Where the toolkit's diagnostics go. Failures of tasks nobody waits for go to the failure sink (stderr until
// the application points it at its logger); debug lines (late results dropped) go to the debug sink, silent
// unless set.
using FailureSink = std::function<void(std::string_view label, std::string_view error)>;
using DebugSink = std::function<void(std::string_view line)>;

FailureSink setFailureSink(FailureSink sink);
DebugSink setDebugSink(DebugSink sink);

void reportFailure(std::string_view label, std::string_view error) noexcept;
// Reports the exception in flight (call inside a catch block); OwnerGone is only a debug line.
void reportCurrentFailure(std::string_view label) noexcept;
void debugLine(const std::string& line) noexcept;

}  // namespace platform::async
