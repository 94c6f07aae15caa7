/*
 * Checks the named stopwatches through their public calls: a stop gives a non-negative duration,
 * forgets its label and leaves other labels running. The stopwatches outlive a test, so the tests
 * stop what they start.
 */
#include "core/util/time_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/logging/logger_repository.h"

namespace tandrell::core {
namespace {

// An empty result means that stop() did not throw, so comparing with the expected message also
// catches a missing exception.
std::string stopMessage(const std::string& label) {
    try {
        TimeUtil::stop(label);
    } catch (const TimerNotStartedException& e) {
        return e.what();
    }
    return "";
}

TEST(TimeUtilTest, StopWithoutStartFails) {
    EXPECT_EQ(stopMessage("fetchMessages"), "Timer 'fetchMessages' was never started");
}

TEST(TimeUtilTest, StopRemovesTheStopwatch) {
    std::vector<std::string> lines;
    auto previous = LoggerRepository::instance().setSink([&](std::string_view l) { lines.emplace_back(l); });
    TimeUtil::start("fetchMessages");
    // The second start replaces the first stopwatch, so a single stop leaves nothing under the
    // label.
    TimeUtil::start("fetchMessages");
    EXPECT_GE(TimeUtil::stop("fetchMessages").count(), 0);
    EXPECT_EQ(stopMessage("fetchMessages"), "Timer 'fetchMessages' was never started");
    LoggerRepository::instance().setSink(std::move(previous));
    EXPECT_TRUE(lines.empty());  // the duration goes to the debug level, which is not printed
}

TEST(TimeUtilTest, LabelsAreIndependent) {
    TimeUtil::start("a");
    TimeUtil::start("b");
    TimeUtil::stop("a");
    EXPECT_NO_THROW(TimeUtil::stop("b"));
    EXPECT_EQ(stopMessage("a"), "Timer 'a' was never started");
}

}  // namespace
}  // namespace tandrell::core
