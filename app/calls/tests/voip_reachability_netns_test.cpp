// The engine's reachability watcher over the Linux query against real links: the test runs in a network
// namespace of its own (lo, and a veth pair v0/v1 that comes up with it) and changes the links with `ip`.
#include "calls/voip_cubit.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/interface_reachability.h"
#include "test_network.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tandrell::calls {
namespace {

using tandrell::testkit::TestNetwork;
using tandrell::testkit::waitUntil;

// Drives a call engine through real link changes and counts the reconnects it asks for, as the
// override only raises a counter and returns. One query object serves both the client's
// ConnectivityService and the engine's options, so both read the same interfaces. The steps build
// on each other: wait for ethernet, start the watcher, take the link down, bring it up, then
// dispose. Progress shows in the collected log lines and in the counter.
class CountingVoipCubit : public VoipCubit {
public:
    using VoipCubit::VoipCubit;
    int reconnects = 0;

protected:
    QCoro::Task<void> reconnectCallFromScratch() override {
        ++reconnects;
        co_return;
    }
};

TEST(VoipReachabilityNetns, ALinkDownIsNoneWithoutReconnectAndBackUpReconnectsOnce) {
    ASSERT_TRUE(TestNetwork::entered());
    // The logger's sink holds a reference to this vector, so it is declared first and outlives the
    // logger and the engine.
    std::vector<std::string> lines;
    core::LoggerRepository logger([&lines](std::string_view line) { lines.emplace_back(line); });
    platform::system::InterfaceReachability query;
    // The pair was just brought up; its carrier may still be on its way.
    ASSERT_TRUE(waitUntil([&] {
        // The whole set is compared, so loopback must not add a kind of its own.
        return query.checkConnectivity() ==
               platform::system::NetworkReachability::Kinds{ConnectionKind::ethernet};
    }));
    core::DioClient client(logger, std::make_shared<core::ConnectivityService>(query),
                           std::make_shared<core::SessionHooks>());
    core::AuthRepository repository(client, logger);
    auto storage = std::make_shared<platform::state::MemoryHydratedStorage>();
    CallCubit callCubit(repository, logger, storage);
    CallkeepWrapper callkeep;
    VoipCubit::Options options;
    options.connectivity = &query;
    options.connectivityQuietPeriod = std::chrono::milliseconds(20);
    options.storage = storage;
    CountingVoipCubit engine(nullptr, repository, callCubit, callkeep, logger, options);
    CallState bridged;
    // Starts as true so that the false read after the link goes down must come from the engine.
    bridged.audioBridgeConnected = true;
    callCubit.emit(bridged);
    // Matches a line logged at any time so far, so it cannot tell a second ethernet from the
    // first. That is why the link's return is awaited through the counter.
    const auto applied = [&lines](const std::string& kinds) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("Connectivity status changed: " + kinds) != std::string::npos;
        });
    };

    tandrell::testkit::waitFor(engine.initConectivity());
    // The starting state must be applied before the link drops, or the first state seen could
    // already be none.
    ASSERT_TRUE(waitUntil([&] { return applied("[ConnectivityResult.ethernet]"); }));

    TestNetwork::ip({"link", "set", TestNetwork::kInterface, "down"});
    ASSERT_TRUE(waitUntil([&] { return applied("[ConnectivityResult.none]"); }));
    EXPECT_FALSE(callCubit.state().audioBridgeConnected);
    EXPECT_EQ(engine.reconnects, 0);

    TestNetwork::ip({"link", "set", TestNetwork::kInterface, "up"});
    ASSERT_TRUE(waitUntil([&] { return engine.reconnects > 0; }));
    EXPECT_EQ(engine.reconnects, 1);
    // The initial reading was recorded without a reconnect, so the one counted belongs to the link
    // coming back.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Initial connectivity state recorded, skipping spurious reconnect") !=
               std::string::npos;
    }));
    engine.disposeConectivity();
}

}  // namespace
}  // namespace tandrell::calls
