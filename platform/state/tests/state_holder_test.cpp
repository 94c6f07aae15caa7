/*
 * Checks the delivery rules of the state holder: which publishes count as changes, when listeners
 * run, and who sees which state. Publishing only queues a delivery, so the tests publish first,
 * then call `deliverQueued` and compare what the listeners recorded. Subscriptions are kept in
 * named variables or containers because dropping one removes its listener. The last tests count
 * copies and compare addresses to pin down how long a state object lives and who shares it.
 */
#include "platform/state/state_holder.h"
#include "platform/state/state_warnings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::state {
namespace {

// Runs every queued delivery, also those queued by listeners (one pass leaves those for the next).
void deliverQueued() {
    // Each pass handles one more link in a chain of listeners that publish; the bound keeps an
    // endless chain from hanging the test.
    constexpr int kPasses = 16;
    for (int pass = 0; pass < kPasses; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}

struct Recorder {
    std::vector<int> seen;
    // The returned listener captures `this`, so the recorder must stay at its address for as long
    // as deliveries can reach it.
    StateHolder<int>::Listener listener() {
        return [this](const int& state) {
            seen.push_back(state);
        };
    }
};

TEST(StateHolderTest, PublishesOnlyRealChangesAfterPublishReturns) {
    StateHolder<int> holder(0);
    Recorder recorder;
    auto subscription = holder.listen(recorder.listener());

    EXPECT_FALSE(holder.publish(0));
    EXPECT_TRUE(holder.publish(1));
    EXPECT_FALSE(holder.publish(1));
    EXPECT_TRUE(holder.publish(2));
    // Accepted although 1 was published before: only the current state, now 2, is compared.
    EXPECT_TRUE(holder.publish(1));

    EXPECT_EQ(holder.state(), 1);
    EXPECT_TRUE(recorder.seen.empty()) << "listeners must not run inside publish";
    deliverQueued();
    EXPECT_EQ(recorder.seen, (std::vector<int>{1, 2, 1}));
}

TEST(StateHolderTest, EveryListenerSeesEveryStateInOrder) {
    StateHolder<int> holder(0);
    // Sized up front, so the recorders never move while listeners point at them.
    std::vector<Recorder> recorders(3);
    std::vector<Subscription> subscriptions;
    for (auto& recorder : recorders) {
        subscriptions.push_back(holder.listen(recorder.listener()));
    }
    for (int state = 1; state <= 5; ++state) {
        holder.publish(state);
    }
    deliverQueued();
    for (const auto& recorder : recorders) {
        EXPECT_EQ(recorder.seen, (std::vector<int>{1, 2, 3, 4, 5}));
    }
}

TEST(StateHolderTest, ListenerThatPublishesDoesNotReenter) {
    StateHolder<int> holder(0);
    int depth = 0;
    int deepest = 0;
    std::vector<std::string> calls;
    // Publishing 2 from inside the delivery of 1 only queues it, so `second` still receives 1
    // before anyone receives 2. A nested call would raise `depth` to 2.
    auto first = holder.listen([&](const int& state) {
        ++depth;
        deepest = std::max(deepest, depth);
        calls.push_back("first:" + std::to_string(state));
        if (state < 3) {
            holder.publish(state + 1);
        }
        --depth;
    });
    auto second = holder.listen([&](const int& state) {
        ++depth;
        deepest = std::max(deepest, depth);
        calls.push_back("second:" + std::to_string(state));
        --depth;
    });

    holder.publish(1);
    deliverQueued();

    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first:1", "second:1", "first:2", "second:2", "first:3",
                                               "second:3"}));
    EXPECT_EQ(holder.state(), 3);
}

TEST(StateHolderTest, ListenersSeeOnlyStatesOfTheirSubscription) {
    StateHolder<int> holder(0);
    Recorder early;
    Recorder late;
    Recorder cancelled;
    auto earlySubscription = holder.listen(early.listener());
    auto cancelledSubscription = holder.listen(cancelled.listener());

    holder.publish(1);
    // The late listener gets id 2. The delivery of state 1 was queued with bound 2 and so skips
    // it, while that of state 2 has bound 3 and includes it.
    auto lateSubscription = holder.listen(late.listener());
    holder.publish(2);
    // Cancelling before the queue runs also drops the states already queued, so this listener
    // misses even state 1.
    cancelledSubscription.cancel();
    deliverQueued();

    EXPECT_EQ(early.seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(late.seen, (std::vector<int>{2}));
    EXPECT_TRUE(cancelled.seen.empty());
}

TEST(StateHolderTest, ListenerMayCancelAnotherDuringDelivery) {
    StateHolder<int> holder(0);
    Recorder victim;
    Subscription victimSubscription;
    // Listeners run in ascending id order, so the killer goes first. The victim's id was already
    // collected for this delivery, but the fresh lookup before its call no longer finds it.
    auto killer = holder.listen([&](const int&) { victimSubscription.cancel(); });
    victimSubscription = holder.listen(victim.listener());

    holder.publish(1);
    deliverQueued();
    EXPECT_TRUE(victim.seen.empty());
}

TEST(StateHolderTest, DroppedHolderDeliversNothing) {
    Recorder recorder;
    // Declared outside the block so that it outlives the holder.
    Subscription subscription;
    {
        StateHolder<int> holder(0);
        subscription = holder.listen(recorder.listener());
        // The delivery is still queued when the holder dies, and Qt discards events posted to a
        // destroyed QObject.
        holder.publish(1);
    }
    deliverQueued();
    EXPECT_TRUE(recorder.seen.empty());
    subscription.cancel();  // outliving the holder is harmless
}

TEST(StateHolderTest, ThrowingListenerIsReportedAndOthersStillRun) {
    std::vector<std::string> warnings;
    auto previous = setStateWarningHandler([&](std::string_view message) { warnings.emplace_back(message); });
    StateHolder<int> holder(0);
    Recorder recorder;
    // Registered first, so the recorder's result shows that the exception did not end the delivery
    // loop.
    auto thrower = holder.listen([](const int&) { throw std::runtime_error("boom"); });
    auto subscription = holder.listen(recorder.listener());

    holder.publish(1);
    deliverQueued();
    // The handler refers to the local `warnings`, so it must be replaced before the test returns.
    setStateWarningHandler(previous);

    EXPECT_EQ(recorder.seen, (std::vector<int>{1}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("boom"), std::string::npos);
}

struct Profile {
    std::string name;
    std::vector<std::string> tags;
    bool operator==(const Profile&) const = default;
};

TEST(StateHolderTest, ValueEqualityDecidesOverIdentity) {
    StateHolder<Profile> holder(Profile{"ann", {"a"}});
    std::vector<Profile> seen;
    auto subscription = holder.listen([&](const Profile& state) { seen.push_back(state); });

    // A separate object with equal contents counts as no change, which is why only one state is
    // delivered below.
    EXPECT_FALSE(holder.publish(Profile{"ann", {"a"}}));
    EXPECT_TRUE(holder.publish(Profile{"ann", {"a", "b"}}));
    deliverQueued();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].tags, (std::vector<std::string>{"a", "b"}));
}

// A state that counts the copies made of it.
struct Counted {
    static inline int copies = 0;
    int value = 0;

    explicit Counted(int v) : value(v) {}
    Counted(const Counted& other) : value(other.value) { ++copies; }
    // Moves are not counted, since publish moves its argument into the shared object.
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted& other) {
        value = other.value;
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
    bool operator==(const Counted&) const = default;
};

TEST(StateHolderTest, EveryListenerOfAnEmissionIsHandedTheOneStateItPublished) {
    StateHolder<Counted> holder(Counted(0));
    std::vector<const Counted*> objects;
    std::vector<int> values;
    const auto record = [&](const Counted& state) {
        objects.push_back(&state);
        values.push_back(state.value);
    };
    auto first = holder.listen(record);
    auto second = holder.listen(record);
    // Reset after the setup, so only publishing and delivery are measured.
    Counted::copies = 0;

    holder.publish(Counted(1));
    // State 1 stays alive in the queue while state 2 is allocated, so the two addresses differ. At
    // the end the pointers are only compared, because state 1 is released once the deliveries have
    // run.
    const Counted* one = &holder.state();
    holder.publish(Counted(2));
    const Counted* two = &holder.state();
    deliverQueued();

    EXPECT_EQ(Counted::copies, 0) << "a delivery copied the state";
    EXPECT_EQ(values, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(objects, (std::vector<const Counted*>{one, one, two, two}));
}

TEST(StateHolderTest, AStateReplacedByAPublishStaysAsItWasUntilThatDeliveryHasRun) {
    StateHolder<Profile> holder(Profile{"ann", {"a"}});
    std::vector<std::string> seen;
    auto subscription = holder.listen([&](const Profile& state) { seen.push_back(state.name); });
    // Refers to the initial state, which the first publish's queued delivery keeps alive. It must
    // not be read after `deliverQueued`, which releases that object.
    const Profile& before = holder.state();

    holder.publish(Profile{"bob", {"b"}});
    holder.publish(Profile{"cy", {"c"}});

    EXPECT_EQ(before.name, "ann");
    EXPECT_EQ(before.tags, (std::vector<std::string>{"a"}));
    EXPECT_EQ(holder.state().name, "cy");
    deliverQueued();
    EXPECT_EQ(seen, (std::vector<std::string>{"bob", "cy"}));
}

}  // namespace
}  // namespace platform::state
