// The wait for the input permission over the real facade, with the plugin's side scripted on the stub engine
// and the timers shortened.
#include "calls/control/accessibility_permission_wait.h"

#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "scripted_input_permission.h"
#include "testing/support/wait_for.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace tandrell::calls {
namespace {

using namespace std::chrono_literals;
using tandrell::testkit::waitUntil;

// Long enough never to fire within a test.
constexpr std::chrono::milliseconds kNever = std::chrono::minutes(10);

// One way for the wait to end. A timer set to kNever stays silent, so the result can only come
// from the way under test; source is the word expected after "via" in the log line.
struct WaitCase {
    const char* name;
    std::chrono::milliseconds poll;
    std::chrono::milliseconds limit;
    bool grantedAtFirst;
    // False stands for checks that fail, as opposed to checks that work and answer no.
    bool checksWork;
    // What happens once the wait has made its first check.
    std::function<void(testkit::ScriptedInputPermission&, AccessibilityPermissionWait&)> then;
    bool result;
    const char* source;
};

// Holds the scripted plugin, the captured log and the wait under test. An empty result means the
// wait is still running, which differs from a wait that ended with false.
class PermissionWait : public ::testing::TestWithParam<WaitCase> {
protected:
    void SetUp() override { plugin.start(); }
    void TearDown() override {
        // The wait was built over the plugin's facade, so it has to go before the plugin stops.
        wait.reset();
        plugin.stop();
    }
    std::size_t count(const std::string& part) const {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    QCoro::Task<void> run() {
        QCoro::Task<bool> waiting = wait->wait();
        const bool granted = co_await waiting;
        result = granted;
    }

    testkit::ScriptedInputPermission plugin;
    std::vector<std::string> lines;
    // The callback writes to lines, which is declared earlier and therefore outlives the logger.
    core::LoggerRepository logger{[this](std::string_view line) {
        lines.emplace_back(line);
    }};
    std::unique_ptr<AccessibilityPermissionWait> wait;
    std::optional<bool> result;
};

TEST_P(PermissionWait, EndsOnceWithTheFirstWayAndLetsEverythingGo) {
    const WaitCase& c = GetParam();
    plugin.granted = c.grantedAtFirst;
    plugin.checks = c.checksWork;
    AccessibilityPermissionWait::Options options;
    options.pollInterval = c.poll;
    options.resumeCheckDelay = 10ms;
    options.limit = c.limit;
    wait = std::make_unique<AccessibilityPermissionWait>(*plugin.facade, logger, options);
    platform::async::spawn(run(), "wait");
    // The case may act only when the first check has been made and the stream has its listener; an
    // earlier change could be picked up by the first check and end the wait with the wrong source.
    ASSERT_TRUE(waitUntil([&] { return plugin.permissionChecks() >= 1 && plugin.listens == 1; }));
    if (c.then) {
        c.then(plugin, *wait);
    }
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, c.result);
    EXPECT_EQ(count(std::string("_waitForAccessibilityPermission resolved=") + (c.result ? "true" : "false") +
                    " via " + c.source),
              1u);
    // The stream's listen ends; no check runs any more, whatever would have come next.
    ASSERT_TRUE(waitUntil([&] { return plugin.cancels == plugin.listens; }));
    // Taken after the wait has let go. The lines below then offer it a granted permission and an
    // active application, which would make a leftover check visible as a higher count.
    const int checks = plugin.permissionChecks();
    plugin.granted = true;
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // The predicate cannot hold, so this lasts the full 60 ms: longer than the 10 ms resume delay
    // and the longest short poll of 20 ms.
    waitUntil([] { return false; }, 60ms);
    EXPECT_EQ(plugin.permissionChecks(), checks);
    EXPECT_EQ(count("_waitForAccessibilityPermission resolved="), 1u);
}

// Changes the answer without sending an event, so only the next poll can find it.
void grantNow(testkit::ScriptedInputPermission& plugin, AccessibilityPermissionWait&) {
    plugin.granted = true;
}

// Each case leaves one way open. In theLimitPasses, checks every 10 ms keep answering no until the
// 80 ms limit ends the wait with false.
INSTANTIATE_TEST_SUITE_P(
    Ways, PermissionWait,
    ::testing::Values(
        WaitCase{"grantedAtTheFirstCheck", kNever, kNever, true, true, nullptr, true, "initialCheck"},
        WaitCase{"theStreamSaysConnected", kNever, kNever, false, true,
                 [](testkit::ScriptedInputPermission& plugin, AccessibilityPermissionWait&) {
                     ASSERT_TRUE(waitUntil([&] { return plugin.listening(); }));
                     // Losing the service must not end the wait: the expected result is true, and
                     // it comes from the event after this one.
                     plugin.sendEvent("onServiceLost");
                     plugin.sendEvent("onServiceConnected");
                 },
                 true, "connectionStream"},
        WaitCase{"aPollFindsItGranted", 20ms, kNever, false, true, grantNow, true, "poll"},
        WaitCase{"aCheckAfterTheApplicationIsActiveAgain", kNever, kNever, false, true,
                 [](testkit::ScriptedInputPermission& plugin, AccessibilityPermissionWait&) {
                     // Granted before the state changes, so the check after the return to the
                     // foreground finds it; polling is off and cannot get there first.
                     plugin.granted = true;
                     // Going to the background checks nothing; coming back does, a little later.
                     Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
                     Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
                 },
                 true, "lifecycle"},
        WaitCase{"aborted", kNever, kNever, false, true,
                 [](testkit::ScriptedInputPermission&, AccessibilityPermissionWait& wait) { wait.abort(); },
                 false, "abort"},
        WaitCase{"theLimitPasses", 10ms, 80ms, false, true, nullptr, false, "timeout"},
        WaitCase{"failingChecksAndStreamErrorsKeepItGoing", 10ms, kNever, false, false,
                 [](testkit::ScriptedInputPermission& plugin, AccessibilityPermissionWait&) {
                     ASSERT_TRUE(waitUntil([&] { return plugin.listening(); }));
                     plugin.sendError();
                     // Waits for at least three more checks: with 4 counted here, the loop ends at
                     // the 7th. The wait has then outlived several failures and a stream error
                     // before the event ends it.
                     const int failed = plugin.permissionChecks();
                     waitUntil([&] { return plugin.permissionChecks() > failed + 2; });
                     plugin.sendEvent("onServiceConnected");
                 },
                 true, "connectionStream"}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the fixture without a parameter, so GetParam must not be called here.
TEST_F(PermissionWait, AWaitGoneBeforeItsEndFailsItsWaiter) {
    wait = std::make_unique<AccessibilityPermissionWait>(*plugin.facade, logger);
    bool failed = false;
    // The lambda takes its pointers as parameters because a coroutine copies those into its frame.
    // Captures would live in the temporary lambda, which is gone once this statement ends, while
    // the coroutine is still suspended.
    platform::async::spawn(
        [](AccessibilityPermissionWait* running, bool* gone) -> QCoro::Task<void> {
            try {
                QCoro::Task<bool> waiting = running->wait();
                co_await waiting;
            } catch (const platform::async::OwnerGone&) {
                *gone = true;
            }
        }(wait.get(), &failed),
        "wait");
    ASSERT_TRUE(waitUntil([&] { return plugin.listening(); }));
    wait.reset();
    EXPECT_TRUE(waitUntil([&] { return failed && plugin.cancels == plugin.listens; }));
}

}  // namespace
}  // namespace tandrell::calls
