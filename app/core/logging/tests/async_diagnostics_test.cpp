/*
 * Lets a detached task fail and checks that the failure arrives at the logger's sink as a single
 * error line. A gate holds the task back until the test opens it, and the sink completes a second
 * signal that the test waits for, so no fixed delay is needed.
 */
#include "core/logging/async_diagnostics.h"
#include "core/logging/logger_repository.h"
#include "platform/async/async_log.h"
#include "platform/async/completion.h"
#include "platform/async/spawn.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tandrell::core {
namespace {

// The gate comes by value, so the suspended coroutine holds its own copy instead of a reference.
QCoro::Task<void> failAfter(platform::async::Completion<void> gate) {
    QCoro::Task<void> waiting = gate.wait();
    co_await waiting;
    throw std::runtime_error("the window is gone");
}

TEST(AsyncDiagnosticsTest, AFailedDetachedTaskBecomesAnErrorRecordOfTheLogger) {
    std::vector<std::string> lines;
    platform::async::Completion<void> logged;
    LoggerRepository logger([&](std::string_view line) {
        lines.emplace_back(line);
        logged.succeed();
    });
    routeAsyncDiagnostics(logger);
    platform::async::Completion<void> gate;
    platform::async::spawn(failAfter(gate), "[Tray] show");
    gate.succeed();
    tandrell::testkit::waitFor(logged.wait());
    // The sinks refer to the local logger and must go before it does. This happens ahead of the
    // ASSERT, which leaves the test at once when it fails.
    platform::async::setFailureSink({});
    platform::async::setDebugSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("SEVERE: [Tray] show failed: the window is gone"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace tandrell::core

int main(int argc, char** argv) {
    // Qt's event loop needs an application object, so it exists before the first test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
