/*
 * Checks that callers who overlap share one run, that the run survives its SharedOperation, and
 * that a later call starts a new one. GatedOperation holds a run open until release(), which lets
 * a second caller join it. collect() plays one caller and stores what it got in an Outcome, so
 * both callers can be compared after the loop has run.
 */
#include "platform/async/shared_operation.h"
#include "testing/support/wait_for.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace platform::async {
namespace {

// An operation that runs until the test releases it, counting how often it was started.
class GatedOperation {
public:
    QCoro::Task<int> start() {
        ++starts;
        const int value = co_await gate_.future();
        // A negative release stands for failure, so one gate can drive both outcomes: 42 is
        // returned, -1 throws.
        if (value < 0) {
            throw std::runtime_error("gate failed");
        }
        co_return value;
    }
    // Works once per object: the result must be added before finish(), which closes the promise.
    void release(int value) {
        gate_.addResult(value);
        gate_.finish();
    }
    // Marks the promise as started, so its future counts as running until release().
    GatedOperation() { gate_.start(); }
    int starts = 0;

private:
    QPromise<int> gate_;
};

// Either `value` or `failure` is filled once `done` is true.
struct Outcome {
    std::optional<int> value;
    std::optional<std::string> failure;
    bool done = false;
};

// `shared` is used only for the run() call, so it may be destroyed while this waits; `operation`
// and `outcome` must live until the end.
QCoro::Task<void> collect(SharedOperation<int>& shared, GatedOperation& operation, Outcome& outcome) {
    try {
        outcome.value = co_await shared.run([&operation] { return operation.start(); });
    } catch (const std::exception& error) {
        outcome.failure = error.what();
    }
    outcome.done = true;
}

TEST(SharedOperationTest, ConcurrentCallersShareOneRunAndItsOutcome) {
    struct Case {
        int released;
        std::optional<int> value;
        std::optional<std::string> failure;
    };
    for (const Case& c : {Case{42, 42, std::nullopt}, Case{-1, std::nullopt, "gate failed"}}) {
        SCOPED_TRACE(c.released);
        SharedOperation<int> shared;
        GatedOperation operation;
        Outcome first;
        Outcome second;
        auto firstRun = collect(shared, operation, first);
        auto secondRun = collect(shared, operation, second);
        EXPECT_TRUE(shared.running());
        // The first collect() has already started the run, and the second found it pending, so its
        // own start function was never called.
        EXPECT_EQ(operation.starts, 1);

        operation.release(c.released);
        ::tandrell::testkit::waitFor(std::move(firstRun));
        ::tandrell::testkit::waitFor(std::move(secondRun));
        ASSERT_TRUE(first.done && second.done);

        EXPECT_EQ(first.value, c.value);
        EXPECT_EQ(second.value, c.value);
        EXPECT_EQ(first.failure, c.failure);
        EXPECT_EQ(second.failure, c.failure);
        EXPECT_FALSE(shared.running());
    }
}

TEST(SharedOperationTest, ARunOutlivesTheOwnerOfTheOperationAndStillReachesItsWaiters) {
    // The owner holds the operation, as a process-wide cache or a client does; it goes away mid-run.
    struct CacheOwner {
        SharedOperation<int> fetch;
    };
    auto owner = std::make_unique<CacheOwner>();
    GatedOperation operation;
    Outcome first;
    Outcome second;
    auto firstRun = collect(owner->fetch, operation, first);
    auto secondRun = collect(owner->fetch, operation, second);
    // The caller that started the run is not counted, so two callers give 1.
    EXPECT_EQ(owner->fetch.waiting(), 1) << "the second caller waits for the first one's run";
    // The running coroutine holds its own pointer to the pending state and can still clear it
    // after this.
    owner.reset();

    operation.release(9);
    ::tandrell::testkit::waitFor(std::move(firstRun));
    ::tandrell::testkit::waitFor(std::move(secondRun));
    EXPECT_EQ(first.value, 9);
    EXPECT_EQ(second.value, 9);
    EXPECT_EQ(operation.starts, 1);
}

TEST(SharedOperationTest, ARunAfterTheLastOneEndedStartsAgain) {
    SharedOperation<int> shared;
    int starts = 0;
    // Ends without suspending, so the run is over before run() returns. The pending entry is set
    // before the start and cleared by the run; otherwise the second call would join the old
    // outcome and get 1.
    auto once = [&starts]() -> QCoro::Task<int> {
        co_return ++starts;
    };
    EXPECT_EQ(::tandrell::testkit::waitFor(shared.run(once)), 1);
    EXPECT_EQ(::tandrell::testkit::waitFor(shared.run(once)), 2);
}

}  // namespace
}  // namespace platform::async
