#include "platform/async/running_tasks.h"
#include "platform/async/completion.h"
#include "platform/async/lifetime.h"
#include "testing/support/async_sinks.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace platform::async {
namespace {

namespace kit = tandrell::testkit;
using tandrell::testkit::SinkCapture;

class OwnerClosed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An object that runs work for its callers the way owners in this code base do: tracked for its callers,
// following the lifetime rule inside. `counter` is a member the work touches after its wait.
class Owner {
public:
    QCoro::Task<int> work(Completion<int> gate) { return running_.track(workNow(gate), "owner work"); }
    int running() const { return running_.running(); }
    void closeAll() { running_.failAll(std::make_exception_ptr(OwnerClosed("closed on purpose"))); }

private:
    QCoro::Task<int> workNow(Completion<int> gate) {
        auto alive = lifetime_.token();
        QCoro::Task<int> waiting = gate.wait();
        const int step = co_await waiting;
        if (alive.gone("owner work")) {
            throw OwnerGone("the owner is gone");
        }
        counter_ += step;
        co_return counter_;
    }

    int counter_ = 100;
    RunningTasks running_{[] {
        return std::make_exception_ptr(OwnerClosed("owner destroyed"));
    }};
    Lifetime lifetime_;
};

TEST(RunningTasksTest, WhileTheOwnerLivesTheCallerGetsTheTasksOutcome) {
    struct Case {
        const char* name;
        bool fail;
    };
    for (const Case& c : {Case{"value", false}, Case{"failure", true}}) {
        SCOPED_TRACE(c.name);
        Owner owner;
        Completion<int> gate;
        QCoro::Task<int> waiting = owner.work(gate);
        EXPECT_EQ(owner.running(), 1);
        if (c.fail) {
            gate.fail(std::make_exception_ptr(std::runtime_error("gate broke")));
            EXPECT_THROW(kit::waitFor(std::move(waiting)), std::runtime_error);
        } else {
            gate.succeed(5);
            EXPECT_EQ(kit::waitFor(std::move(waiting)), 105);
        }
        EXPECT_EQ(owner.running(), 0);
    }
}

TEST(RunningTasksTest, AnOwnerDestroyedWhileItsTaskWaitsFailsTheCallerAtOnceAndDropsTheLateResult) {
    SinkCapture sinks;
    auto owner = std::make_unique<Owner>();
    Completion<int> gate;
    QCoro::Task<int> waiting = owner->work(gate);
    owner.reset();
    // The gate is still closed: the caller hears of the owner's end without waiting for the work.
    try {
        kit::waitFor(std::move(waiting));
        ADD_FAILURE() << "the caller of a destroyed owner got a value";
    } catch (const OwnerClosed& error) {
        EXPECT_STREQ(error.what(), "owner destroyed");
    }
    EXPECT_FALSE(gate.settled());

    // The work resumes into nothing (the address sanitizer sees any touch) and its end is only a debug line.
    auto dropped =
        sinks.debugLineWith("owner work failed after its owner was destroyed; the failure is dropped");
    gate.succeed(5);
    kit::waitFor(std::move(dropped));
    EXPECT_TRUE(sinks.sawDebug("result of owner work dropped: its owner is gone"));
    EXPECT_TRUE(sinks.failures.empty());
}

TEST(RunningTasksTest, FailAllSettlesEveryWaitingCallerAndTheWorkEndsOnItsOwn) {
    SinkCapture sinks;
    Owner owner;
    Completion<int> gate;
    QCoro::Task<int> first = owner.work(gate);
    QCoro::Task<int> second = owner.work(gate);
    owner.closeAll();
    EXPECT_EQ(owner.running(), 0);
    EXPECT_THROW(kit::waitFor(std::move(first)), OwnerClosed);
    EXPECT_THROW(kit::waitFor(std::move(second)), OwnerClosed);
    auto dropped =
        sinks.debugLineWith("owner work finished after its owner was destroyed; its result is dropped");
    gate.succeed(1);
    kit::waitFor(std::move(dropped));
    EXPECT_TRUE(sinks.failures.empty());
}

}  // namespace
}  // namespace platform::async
