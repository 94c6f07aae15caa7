/*
 * Checks the async toolkit by its visible effects: completions, time limits, lifetime tokens,
 * detached tasks and joined tasks. A test typically starts coroutines, settles or releases
 * something, then lets kit::waitFor run the event loop, because resumptions do not happen inside
 * the settling call. Where an outcome has no caller left to receive it, SinkCapture collects the
 * debug lines and reported failures, so it is created before the tasks.
 */
#include "platform/async/async.h"
#include "testing/support/async_sinks.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::async {
namespace {

using namespace std::chrono_literals;
namespace kit = tandrell::testkit;

using tandrell::testkit::SinkCapture;

// The coroutine keeps its own copy of the completion but only a reference to `order`, so the
// vector must outlive the task.
QCoro::Task<int> waitAndRecord(Completion<int> completion, std::vector<int>& order, int who) {
    const int value = co_await completion.wait();
    order.push_back(who);
    co_return value;
}

TEST(CompletionTest, WaitersResumeAfterTheSettlingCallInArrivalOrder) {
    Completion<int> completion;
    std::vector<int> order;
    auto first = waitAndRecord(completion, order, 1);
    auto second = waitAndRecord(completion, order, 2);
    // QCoro tasks start eagerly, so both coroutines have already run up to their co_await here.
    EXPECT_EQ(completion.waiting(), 2);
    EXPECT_TRUE(completion.succeed(7));
    EXPECT_TRUE(order.empty()) << "waiters must not resume inside succeed()";
    // The first settlement wins: 8 is refused, and both waiters below still read 7.
    EXPECT_FALSE(completion.succeed(8));
    EXPECT_EQ(kit::waitFor(std::move(first)), 7);
    EXPECT_EQ(kit::waitFor(std::move(second)), 7);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(kit::waitFor(completion.wait()), 7) << "a late waiter gets the value at once";
}

TEST(CompletionTest, EveryWaiterGetsItsOwnCopyOfTheValue) {
    Completion<QString> completion;
    // The completion comes in as a parameter, which the coroutine frame copies; a capture would
    // live in the lambda object instead.
    auto waitText = [](Completion<QString> shared) -> QCoro::Task<QString> {
        QString text = co_await shared.wait();
        co_return text;
    };
    std::vector<QCoro::Task<QString>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(waitText(completion));
    }
    // If the value were moved out to the first waiter, the later ones could read an empty string.
    completion.succeed(QStringLiteral("abc"));
    for (auto& waiter : waiters) {
        EXPECT_EQ(kit::waitFor(std::move(waiter)), QStringLiteral("abc"));
    }
}

TEST(CompletionTest, ASettledValueNobodyWaitsForIsReleasedAtOnce) {
    auto value = std::make_shared<int>(1);
    std::weak_ptr<int> watch = value;
    {
        Completion<std::shared_ptr<int>> completion;
        // The completion takes over the last strong reference, and the event loop does not run
        // before the check, so anything still queued would show up as a live `watch`.
        completion.succeed(std::move(value));
    }
    EXPECT_TRUE(watch.expired()) << "the queued announcement must not keep the value";
}

TEST(CompletionTest, AFailureReachesEveryWaiterAndOutlivesTheSettler) {
    auto completion = std::make_unique<Completion<void>>();
    auto waiting = completion->wait();
    completion->fail(std::make_exception_ptr(std::runtime_error("closed")));
    // The waiter has not resumed yet, so the failure has to survive in state that the task shares.
    completion.reset();
    EXPECT_THROW(kit::waitFor(std::move(waiting)), std::runtime_error);
}

QCoro::Task<int> afterTimer(std::chrono::milliseconds delay, int value, bool fail = false) {
    // Not qCoro(&timer, &QTimer::timeout): its private-signal argument arrives as a null reference.
    co_await QCoro::sleepFor(delay);
    // Thrown after the sleep, so the failure comes from a resumed coroutine and not from the call
    // that made the task.
    if (fail) {
        throw std::runtime_error("late failure");
    }
    co_return value;
}

TEST(TimeLimitTest, InTimeResultsAndFailuresPassThrough) {
    EXPECT_EQ(kit::waitFor(withTimeLimit(afterTimer(0ms, 5), 10s, "quick")), 5);
    EXPECT_THROW(kit::waitFor(withTimeLimit(afterTimer(0ms, 5, true), 10s, "quick")), std::runtime_error);
}

TEST(TimeLimitTest, PastTheLimitTheTaskRunsOnAndItsLateOutcomeIsReported) {
    SinkCapture sinks;
    // The gate keeps the task unfinished for as long as the test wants, so the 1ms limit is sure
    // to pass first.
    Completion<void> release;
    bool finished = false;
    auto slow = [](Completion<void> gate, bool& done) -> QCoro::Task<int> {
        co_await gate.wait();
        done = true;
        throw std::runtime_error("gave up");
    };
    EXPECT_THROW(kit::waitFor(withTimeLimit(slow(release, finished), 1ms, "slow step")), TimeLimitExceeded);
    EXPECT_FALSE(finished);
    release.succeed();
    kit::waitFor(release.wait());
    // succeed() does not resume the task itself; the loop has to run before `finished` and the
    // sink can change.
    QCoreApplication::processEvents();
    EXPECT_TRUE(finished);
    ASSERT_EQ(sinks.failures.size(), 1u);
    EXPECT_EQ(sinks.failures[0], "slow step (after its time limit): gave up");
}

TEST(TimeLimitTest, PastTheLimitALateResultIsDroppedWithADebugLineAndNoFailure) {
    SinkCapture sinks;
    Completion<void> release;
    auto slow = [](Completion<void> gate) -> QCoro::Task<int> {
        co_await gate.wait();
        co_return 7;
    };
    EXPECT_THROW(kit::waitFor(withTimeLimit(slow(release), 1ms, "slow step")), TimeLimitExceeded);
    // Requested before the release, so the wait is in place when the line is written.
    auto dropped = sinks.debugLineWith("slow step finished after its time limit; its result is dropped");
    release.succeed();
    kit::waitFor(std::move(dropped));
    EXPECT_TRUE(sinks.failures.empty());
}

TEST(LifetimeTest, ATokenGoesDeadWithItsOwnerAndSaysWhichResultWasDropped) {
    SinkCapture sinks;
    auto lifetime = std::make_unique<Lifetime>();
    LifetimeToken token = lifetime->token();
    EXPECT_TRUE(token);
    // Asking a live token writes nothing, and neither does the bool test after the reset: the
    // single debug line counted below comes from the second gone().
    EXPECT_FALSE(token.gone("getClient"));
    lifetime.reset();
    EXPECT_FALSE(token);
    EXPECT_TRUE(token.gone("getClient"));
    ASSERT_EQ(sinks.debug.size(), 1u);
    EXPECT_EQ(sinks.debug[0], "result of getClient dropped: its owner is gone");
}

TEST(SpawnTest, AFailureOfADetachedTaskReachesTheSinkWithItsLabel) {
    SinkCapture sinks;
    spawn(afterTimer(0ms, 1, true), "refresh");
    // spawn returns nothing to await, so this longer timer keeps the loop running while the
    // detached task fails.
    kit::waitFor(afterTimer(1ms, 0));
    ASSERT_EQ(sinks.failures.size(), 1u);
    EXPECT_EQ(sinks.failures[0], "refresh: late failure");
}

TEST(SpawnTest, ADetachedTaskThatMetItsGoneOwnerIsADebugLineNotAFailure) {
    SinkCapture sinks;
    auto ended = sinks.debugLineWith("profile refresh ended: the holder was destroyed");
    auto meetsGoneOwner = []() -> QCoro::Task<void> {
        co_await afterTimer(0ms, 0);
        // runDetached hands every exception to reportCurrentFailure; the type OwnerGone is what
        // turns this one into a debug line.
        throw OwnerGone("the holder was destroyed");
    };
    spawn(meetsGoneOwner(), "profile refresh");
    kit::waitFor(std::move(ended));
    EXPECT_TRUE(sinks.failures.empty());
}

TEST(WhenAllTest, WaitsForEveryTaskThenRethrowsTheFirstFailure) {
    int ended = 0;
    auto step = [](int& count, bool fail) -> QCoro::Task<void> {
        co_await afterTimer(1ms, 0);
        // Counted before the throw, so the failing step counts too; a whenAll that gave up at the
        // first failure could leave the count at 1.
        ++count;
        if (fail) {
            throw std::runtime_error("step failed");
        }
    };
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(step(ended, true));
    tasks.push_back(step(ended, false));
    EXPECT_THROW(kit::waitFor(whenAll(std::move(tasks))), std::runtime_error);
    EXPECT_EQ(ended, 2);
}

}  // namespace
}  // namespace platform::async
