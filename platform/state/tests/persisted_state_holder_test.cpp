/*
 * Checks how a holder restores, writes and clears its JSON entry, against an in-memory storage
 * that can be seeded, counted and made to fail. The fixture redirects state warnings into a
 * vector, so a test can assert both that a failure was reported and that nothing was. A restart is
 * simulated by building a second holder over the same storage and key.
 */
#include "platform/state/persisted_state_holder.h"
#include "platform/state/memory_hydrated_storage.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::state {
namespace {

struct CounterState {
    int count = 0;
    std::string label;
    bool operator==(const CounterState&) const = default;
};

struct CounterCodec {
    static Json toJson(const CounterState& state) {
        return Json{{"count", state.count}, {"label", state.label}};
    }
    // `at` throws on a missing key or a non-object and `get` on a mismatched type; the holder
    // relies on such exceptions to fall back to its initial state.
    static CounterState fromJson(const Json& json) {
        return CounterState{json.at("count").get<int>(), json.at("label").get<std::string>()};
    }
};

using CounterHolder = PersistedStateHolder<CounterState, CounterCodec>;

const QString kKey = QStringLiteral("CounterCubit");

class PersistedStateHolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler captures the fixture, so TearDown has to put the previous one back before
        // the fixture is destroyed.
        previous_ =
            setStateWarningHandler([this](std::string_view message) { warnings_.emplace_back(message); });
    }
    void TearDown() override { setStateWarningHandler(previous_); }

    std::shared_ptr<MemoryHydratedStorage> storage_ = std::make_shared<MemoryHydratedStorage>();
    std::vector<std::string> warnings_;
    StateWarningHandler previous_;
};

TEST_F(PersistedStateHolderTest, RestoresTheStoredStateWithoutWriting) {
    storage_->seed(kKey, Json{{"count", 5}, {"label", "five"}});
    CounterHolder holder(kKey, CounterState{}, storage_);
    EXPECT_EQ(holder.state(), (CounterState{5, "five"}));
    // Seeding is not counted, so zero shows that restoring did not write the state back.
    EXPECT_EQ(storage_->writeCount(), 0);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(PersistedStateHolderTest, UnreadableStoredStateGivesTheInitialStateAndAWarning) {
    // The first three are not objects, the fourth holds the count as a string, and the last lacks
    // the count, so each makes `fromJson` throw.
    const std::vector<Json> unreadable = {
        Json(nullptr),
        Json("text"),
        Json::array({1, 2}),
        Json{{"count", "5"}, {"label", "five"}},
        Json{{"label", "no count"}},
    };
    for (const Json& stored : unreadable) {
        SCOPED_TRACE(stored.dump());
        warnings_.clear();
        storage_->seed(kKey, stored);
        CounterHolder holder(kKey, CounterState{1, "initial"}, storage_);
        EXPECT_EQ(holder.state(), (CounterState{1, "initial"}));
        ASSERT_EQ(warnings_.size(), 1u);
        EXPECT_NE(warnings_[0].find("CounterCubit"), std::string::npos);
        EXPECT_EQ(*storage_->read(kKey), stored) << "restoring must not touch the stored entry";
    }
}

TEST_F(PersistedStateHolderTest, WritesEveryChangeAndNothingForAnEqualState) {
    CounterHolder holder(kKey, CounterState{}, storage_);
    holder.publish(CounterState{1, "one"});
    // No event loop turn separates publish from this read, so the test relies on the in-memory
    // write finishing inside publish.
    EXPECT_EQ(*storage_->read(kKey), (Json{{"count", 1}, {"label", "one"}}));
    holder.publish(CounterState{1, "one"});
    holder.publish(CounterState{2, "two"});
    // Three publishes give two writes: the repeated {1, "one"} is rejected before `onPublished` is
    // reached.
    EXPECT_EQ(storage_->writeCount(), 2);
    EXPECT_EQ(*storage_->read(kKey), (Json{{"count", 2}, {"label", "two"}}));

    CounterHolder restarted(kKey, CounterState{}, storage_);
    EXPECT_EQ(restarted.state(), (CounterState{2, "two"}));
}

TEST_F(PersistedStateHolderTest, ClearingTheStoredEntryKeepsTheStateInMemory) {
    CounterHolder holder(kKey, CounterState{}, storage_);
    holder.publish(CounterState{3, "three"});
    ::tandrell::testkit::waitFor(holder.clearStorage());
    EXPECT_FALSE(storage_->read(kKey).has_value());
    EXPECT_EQ(holder.state(), (CounterState{3, "three"}));

    // The initial count differs from the published 3, so getting 9 proves that nothing was
    // restored.
    CounterHolder restarted(kKey, CounterState{9, "initial"}, storage_);
    EXPECT_EQ(restarted.state(), (CounterState{9, "initial"}));
}

TEST_F(PersistedStateHolderTest, FailedWriteIsReportedAndTheStateStillChanges) {
    CounterHolder holder(kKey, CounterState{}, storage_);
    std::vector<CounterState> seen;
    auto subscription = holder.listen([&](const CounterState& state) { seen.push_back(state); });
    storage_->failWith([] { return std::make_exception_ptr(std::runtime_error("disk full")); });

    EXPECT_TRUE(holder.publish(CounterState{4, "four"}));
    // Delivers the queued listener call without running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);

    EXPECT_EQ(holder.state(), (CounterState{4, "four"}));
    EXPECT_EQ(seen, (std::vector<CounterState>{{4, "four"}}));
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("disk full"), std::string::npos);
}

TEST_F(PersistedStateHolderTest, UsesTheInstalledStorageAndFailsWithoutOne) {
    HydratedStorageRegistry::install(nullptr);
    EXPECT_THROW(CounterHolder(kKey, CounterState{}), StorageMissingError);

    HydratedStorageRegistry::install(storage_);
    CounterHolder holder(kKey, CounterState{});
    holder.publish(CounterState{7, "seven"});
    EXPECT_EQ(storage_->read(kKey)->at("count"), 7);
    // The registry outlives this test, so it is emptied again for the tests that follow.
    HydratedStorageRegistry::install(nullptr);
}

}  // namespace
}  // namespace platform::state
