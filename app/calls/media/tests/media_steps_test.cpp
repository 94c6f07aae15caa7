// The disposal's bounded gateway step, its duration text, and the serial chain of remote descriptions.
#include "calls/media/bounded_step.h"
#include "calls/media/jsep_chain.h"
#include "platform/async/completion.h"
#include "testing/support/wait_for.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tandrell::calls {
namespace {

using namespace std::chrono_literals;
using tandrell::testkit::waitUntil;

// Hours are not padded, minutes and seconds take two digits, and the fraction keeps its six digits
// even when it is zero. For 61,000,001 microseconds, 60 s become one minute, leaving 1 s and 1
// microsecond: "0:01:01.000001".
TEST(DurationText, ReadsAsHoursMinutesAndSecondsWithSixDecimals) {
    struct Case {
        std::chrono::microseconds duration;
        const char* text;
    };
    const Case cases[] = {
        {3s, "0:00:03.000000"},
        {2s, "0:00:02.000000"},
        {250ms, "0:00:00.250000"},
        {std::chrono::microseconds(61'000'001), "0:01:01.000001"},
        {3h + 4min + 5s, "3:04:05.000000"},
        {0s, "0:00:00.000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(durationText(c.duration), c.text) << c.text;
    }
}

class BoundedStep : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    // Passed to the step under test as its log, so each test can check exactly which lines were
    // written.
    std::function<void(const std::string&)> debugLine = [this](const std::string& line) {
        lines.push_back(line);
    };
};

TEST_F(BoundedStep, AStepThatNeverEndsIsAbandonedAtTheLimit) {
    platform::async::Completion<> never;
    // The lambda holds a copy of the completion, which shares its state with the original, so
    // settling `never` below reaches the abandoned wait.
    const std::function<QCoro::Task<void>()> step = [never] {
        return never.wait();
    };
    // Nothing settles the completion before this returns, so only the limit can release the
    // caller. The 50 ms show up in the line as .050000.
    tandrell::testkit::waitFor(boundedGatewayStep(step, 50ms, "disposeAudioBridge", debugLine));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "disposeAudioBridge: janus call timed out after 0:00:00.050000");
    // Not cancelled: it may still end, and nobody hears of it.
    never.succeed();
}

TEST_F(BoundedStep, AFailingStepIsLoggedAndTheCallerGoesOn) {
    const std::function<QCoro::Task<void>()> step = []() -> QCoro::Task<void> {
        // The lambda has no co_await or co_return, so it is a plain function and throws while
        // being called, before any task exists. The bounded step has to catch that too, not just a
        // failure of the awaited task.
        throw std::runtime_error("handle gone");
    };
    tandrell::testkit::waitFor(boundedGatewayStep(step, 1s, "disposeAudioBridge", debugLine));
    ASSERT_EQ(lines.size(), 1u);
    // rfind from position 0 tests the start of the line; the exception's text is looked for
    // separately, so its exact surroundings are left open.
    EXPECT_EQ(lines[0].rfind("disposeAudioBridge: janus call failed: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("handle gone"), std::string::npos);
}

TEST_F(BoundedStep, AnEmptyOrFinishedStepLogsNothing) {
    // The braces make an empty std::function. Calling it would throw std::bad_function_call, so it
    // has to be recognised before the call.
    tandrell::testkit::waitFor(boundedGatewayStep({}, 1s, "x", debugLine));
    const std::function<QCoro::Task<void>()> done = [] {
        return QCoro::sleepFor(1ms);
    };
    tandrell::testkit::waitFor(boundedGatewayStep(done, 1s, "x", debugLine));
    EXPECT_TRUE(lines.empty());
}

TEST(JsepChainOrder, StepsRunOneAfterAnotherInOrderAndAFailureDoesNotBreakTheChain) {
    JsepChain chain;
    std::vector<std::string> ran;
    platform::async::Completion<> firstGate;
    // The first step waits; the later ones must not start before it ends.
    chain.append([&ran, firstGate]() -> QCoro::Task<void> {
        ran.push_back("first started");
        // The pointer and the gate are passed as parameters because a coroutine copies those into
        // its frame. Captures would live in the closure, which can be gone by the time the gate
        // opens.
        return [](std::vector<std::string>* out, platform::async::Completion<> gate) -> QCoro::Task<void> {
            co_await gate.wait();
            out->push_back("first ended");
        }(&ran, firstGate);
    });
    chain.append([&ran]() -> QCoro::Task<void> {
        ran.push_back("second");
        // Thrown from the call itself, as no task is returned; the third step must still run.
        throw std::runtime_error("refused description");
    });
    chain.append([&ran]() -> QCoro::Task<void> {
        ran.push_back("third");
        return QCoro::sleepFor(1ms);
    });
    // No event loop has run yet, so this shows that an idle chain starts its first step within
    // append().
    EXPECT_EQ(ran, std::vector<std::string>{"first started"});
    EXPECT_FALSE(chain.idle());
    firstGate.succeed();
    ASSERT_TRUE(waitUntil([&] { return chain.idle(); }));
    // "second" after "first ended" shows that a step waits for the end of the task before it, not
    // just for its start.
    EXPECT_EQ(ran, (std::vector<std::string>{"first started", "first ended", "second", "third"}));
}

TEST(JsepChainOrder, AResetDropsTheStepsNotYetStarted) {
    JsepChain chain;
    std::vector<std::string> ran;
    platform::async::Completion<> gate;
    chain.append([&ran, gate]() -> QCoro::Task<void> {
        ran.push_back("running");
        return gate.wait();
    });
    chain.append([&ran]() -> QCoro::Task<void> {
        ran.push_back("dropped");
        return QCoro::sleepFor(1ms);
    });
    // The first step is already running and is left to finish; the second is still queued and
    // never runs. The chain becomes idle only after the gate lets the running step end.
    chain.reset();
    gate.succeed();
    ASSERT_TRUE(waitUntil([&] { return chain.idle(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"running"});
    // The chain takes new steps after a reset.
    chain.append([&ran]() -> QCoro::Task<void> {
        ran.push_back("after");
        return QCoro::sleepFor(1ms);
    });
    ASSERT_TRUE(waitUntil([&] { return chain.idle(); }));
    EXPECT_EQ(ran.back(), "after");
}

}  // namespace
}  // namespace tandrell::calls
