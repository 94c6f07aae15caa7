/*
 * Runs a gateway step under a time limit and turns its failures into debug lines, so a disposal
 * can carry on with its next step.
 */
#include "calls/media/bounded_step.h"

#include "calls/engine_line.h"
#include "platform/async/time_limit.h"

#include <cstdio>

namespace tandrell::calls {

std::string durationText(std::chrono::microseconds duration) {
    const long long total = duration.count();
    // Worked example: 3,723,000,004 microseconds leave 4 micros, 3 seconds, 2 minutes and 1 hour,
    // written "1:02:03.000004".
    const long long micros = total % 1'000'000;
    const long long seconds = (total / 1'000'000) % 60;
    const long long minutes = (total / 60'000'000) % 60;
    const long long hours = total / 3'600'000'000LL;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%06lld", hours, minutes, seconds, micros);
    return text;
}

QCoro::Task<void> boundedGatewayStep(std::function<QCoro::Task<void>()> step, std::chrono::milliseconds limit,
                                     std::string label, std::function<void(const std::string&)> debugLine) {
    // Calling an empty std::function would throw, and that would be logged as a failed step.
    if (!step) {
        co_return;
    }
    try {
        // `step()` is called inside the try, so an exception thrown while starting it is logged
        // too.
        QCoro::Task<void> running = platform::async::withTimeLimit(step(), limit, label);
        co_await running;
    } catch (const platform::async::TimeLimitExceeded&) {
        debugLine(label + ": janus call timed out after " + durationText(limit));
    } catch (...) {
        debugLine(label + ": janus call failed: " + failureText(std::current_exception()));
    }
}

}  // namespace tandrell::calls
