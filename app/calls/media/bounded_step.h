#pragma once

// One gateway step of a disposal: waited for at most a limit, never retried, never failing.

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <string>

namespace tandrell::calls {

// "0:00:03.000000": hours, minutes, seconds with six decimals.
std::string durationText(std::chrono::microseconds duration);

// Runs the step (an empty one counts as done at once) and waits at most `limit`. A time-out is written as
// `label` + ": janus call timed out after " + the limit's duration text, any other failure as `label` +
// ": janus call failed: " + the error, both through `debugLine`. The step that runs over goes on unawaited.
QCoro::Task<void> boundedGatewayStep(std::function<QCoro::Task<void>()> step, std::chrono::milliseconds limit,
                                     std::string label, std::function<void(const std::string&)> debugLine);

}  // namespace tandrell::calls
