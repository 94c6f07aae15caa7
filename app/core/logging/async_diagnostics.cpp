/*
 * Hands the asynchronous toolkit two callbacks that hold the logger by reference, so whoever
 * destroys that logger earlier must first set other sinks.
 */
#include "core/logging/async_diagnostics.h"

#include "core/logging/logger_repository.h"
#include "platform/async/async_log.h"

#include <string>

namespace tandrell::core {

void routeAsyncDiagnostics(LoggerRepository& logger) {
    platform::async::setFailureSink([&logger](std::string_view label, std::string_view error) {
        logger.error(std::string(label) + " failed: " + std::string(error));
    });
    platform::async::setDebugSink([&logger](std::string_view line) { logger.debug(line); });
}

}  // namespace tandrell::core
