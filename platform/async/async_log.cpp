/*
 * Routes the toolkit's diagnostics to two replaceable process-wide sinks. Reporting swallows what
 * a sink throws, because these noexcept functions would otherwise end the process.
 */
#include "platform/async/async_log.h"

#include "platform/async/lifetime.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace platform::async {
namespace {
// A function-local static exists from its first use, so static initializers elsewhere can set or
// use the sink.
FailureSink& failureSink() {
    static FailureSink current;
    return current;
}
DebugSink& debugSink() {
    static DebugSink current;
    return current;
}
}  // namespace

FailureSink setFailureSink(FailureSink sink) {
    // Hands back the former sink, so a caller can restore it later.
    return std::exchange(failureSink(), std::move(sink));
}

DebugSink setDebugSink(DebugSink sink) {
    return std::exchange(debugSink(), std::move(sink));
}

void reportFailure(std::string_view label, std::string_view error) noexcept {
    try {
        if (failureSink()) {
            failureSink()(label, error);
            return;
        }
        // The precision bounds the text, as a string_view need not end in a null.
        std::fprintf(stderr, "%.*s failed: %.*s\n", int(label.size()), label.data(), int(error.size()),
                     error.data());
    } catch (...) {
    }
}

void reportCurrentFailure(std::string_view label) noexcept {
    try {
        // Rethrows to sort by type; OwnerGone must come before its base std::exception.
        throw;
    } catch (const OwnerGone& error) {
        // The lifetime rule at work, not a fault.
        debugLine(std::string(label) + " ended: " + error.what());
    } catch (const std::exception& error) {
        reportFailure(label, error.what());
    } catch (...) {
        reportFailure(label, "unknown failure");
    }
}

void debugLine(const std::string& line) noexcept {
    try {
        if (debugSink()) {
            debugSink()(line);
        }
    } catch (...) {
    }
}

}  // namespace platform::async
