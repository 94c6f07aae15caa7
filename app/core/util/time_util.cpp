/*
 * Keeps the running stopwatches in one table keyed by label: starting stores the current time,
 * stopping removes the entry and returns the time since.
 */
#include "core/util/time_util.h"

#include <map>

#include "core/logging/logger_repository.h"

namespace tandrell::core {
namespace {

std::map<std::string, std::chrono::steady_clock::time_point>& stopwatches() {
    // Created at the first call, so it is ready even for a caller that runs during static
    // initialisation.
    static std::map<std::string, std::chrono::steady_clock::time_point> table;
    return table;
}

}  // namespace

void TimeUtil::start(const std::string& label) {
    stopwatches().insert_or_assign(label, std::chrono::steady_clock::now());
}

std::chrono::microseconds TimeUtil::stop(const std::string& label) {
    auto& table = stopwatches();
    const auto found = table.find(label);
    if (found == table.end()) {
        throw TimerNotStartedException("Timer '" + label + "' was never started");
    }
    // Taken before the erase and the logging, so neither counts. An elapsed 1999 microseconds is
    // returned in full but logged as 1 ms.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - found->second);
    table.erase(found);
    LoggerRepository::instance().debug(
        label + " took " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) + " ms");
    return elapsed;
}

}  // namespace tandrell::core
