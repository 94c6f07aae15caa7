/*
 * Checks the call engine's own state, its setup and its reaction to network changes, without a
 * gateway. CountingVoipCubit replaces reconnecting and ringing reports with records the tests can
 * read. The fixture hands the engine a scripted network source, a short quiet period and in-memory
 * storage, and collects logger lines and console lines in two separate lists. Tests drive the
 * engine through publish, add, the shared CallCubit or connectivity changes, then wait for a log
 * line or a recorded call, since much of the work finishes on the event loop.
 */
#include "calls/voip_cubit.h"
#include "calls/engine_line.h"
#include "calls_test_support.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/console_line.h"
#include "platform/system/network_reachability.h"
#include "testing/support/scripted_reachability.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>

namespace tandrell::calls {
namespace {

using platform::state::MemoryHydratedStorage;
using testkit::waitUntil;
using K = ConnectionKind;

// The engine with its gateway side replaced by a counter.
class CountingVoipCubit : public VoipCubit {
public:
    using VoipCubit::VoipCubit;
    int reconnects = 0;
    std::vector<std::string> ringingReports;

protected:
    // Counts the request and finishes at once, so a network change can be judged by this number
    // alone.
    QCoro::Task<void> reconnectCallFromScratch() override {
        ++reconnects;
        co_return;
    }
    // Keeps the uuids in order, so a test sees both which calls were reported and that a stale one
    // was not.
    QCoro::Task<void> reportRingingCall(std::string uuid) override {
        ringingReports.push_back(uuid);
        co_return;
    }
};

class VoipCubitTest : public ::testing::Test {
protected:
    // The logger's callback appends to logLines, which is declared before logger and so exists
    // first and is destroyed after it. The sink that was in place is kept, because the console
    // sink is set for the whole process.
    VoipCubitTest()
        : logger([this](std::string_view line) { logLines.emplace_back(line); }),
          client(logger,
                 std::make_shared<core::ConnectivityService>(platform::system::NetworkReachability::system()),
                 std::make_shared<core::SessionHooks>()),
          repository(client, logger) {
        previousSink = platform::system::setConsoleSink(
            [this](std::string_view line) { engineLines.emplace_back(line); });
    }
    // The installed sink captures this fixture, so it has to be replaced before the fixture's
    // members go.
    ~VoipCubitTest() override { platform::system::setConsoleSink(previousSink); }

    // Replaces callCubit, which the engine receives by reference, so an engine from an earlier
    // call must be destroyed before this is called again. Storage is shared between calls: values
    // seeded beforehand are what the new cubit and engine read.
    std::unique_ptr<CountingVoipCubit> makeEngine() {
        callCubit = std::make_unique<CallCubit>(repository, logger, storage);
        VoipCubit::Options options;
        options.connectivity = &connectivity;
        options.connectivityQuietPeriod = kQuiet;
        options.storage = storage;
        return std::make_unique<CountingVoipCubit>(nullptr, repository, *callCubit, callkeep, logger,
                                                   options);
    }

    // Searches the logger's lines only; what the engine prints to the console is in engineLines.
    bool logged(const std::string& fragment) const {
        for (const auto& line : logLines) {
            if (line.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Counts lines that contain the fragment, not occurrences, so a line holding it twice adds
    // one.
    int loggedCount(const std::string& fragment) const {
        int count = 0;
        for (const auto& line : logLines) {
            count += line.find(fragment) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    // Short enough to keep the tests quick. Reports made in one go without running the event loop
    // still fall into a single period.
    static constexpr std::chrono::milliseconds kQuiet{5};
    std::vector<std::string> logLines;
    std::vector<std::string> engineLines;
    platform::system::ConsoleSink previousSink;
    core::LoggerRepository logger;
    core::DioClient client;
    core::AuthRepository repository;
    std::shared_ptr<MemoryHydratedStorage> storage = std::make_shared<MemoryHydratedStorage>();
    tandrell::testkit::ScriptedReachability connectivity;
    CallkeepWrapper callkeep;
    std::unique_ptr<CallCubit> callCubit;
};

AppCallData call(const std::string& uuid, CallStatus status) {
    return AppCallData{.state = "s", .uuid = uuid, .callStatus = status};
}

// The three stored values are an empty object, a complete ringing state and a plain string. None
// may bring back a call or make creation fail. Clearing engineLines before each creation makes the
// comparison cover that creation alone, so the coercion line has to be its only output.
TEST_F(VoipCubitTest, AlwaysRestoresIdleWhateverIsStored) {
    const std::vector<Json> stored{
        Json::object(),
        Json::parse(R"({"callState":{"runtimeType":"ringing","callData":{"state":"s","uuid":"u"}}})"),
        Json("not an object")};
    for (const Json& value : stored) {
        engineLines.clear();
        storage->seed("VoipCubit", value);
        const auto engine = makeEngine();
        EXPECT_EQ(engine->state(), VoipState{}) << value.dump();
        EXPECT_EQ(engineLines,
                  std::vector<std::string>{
                      "[VoipCubit] fromJson — coerce to idle (call state rebuilt from CallEventQueue)"});
    }
}

TEST_F(VoipCubitTest, WritesOnlyAnEmptyObject) {
    const auto engine = makeEngine();
    // A ringing state with a record is published so that there is something that could be written;
    // the stored entry must still be {}.
    VoipState ringing;
    ringing.callState = phase::Ringing{call("u1", CallStatus::ringing)};
    EXPECT_TRUE(engine->publish(ringing));
    ASSERT_TRUE(waitUntil([&] { return storage->read("VoipCubit").has_value(); }));
    EXPECT_EQ(*storage->read("VoipCubit"), Json::object());
}

TEST(VoipState, IsLocalPerPhase) {
    const AppCallData record = call("u", CallStatus::ringing);
    // Only idle and ringing count as local; from connecting on, ended included, the answer is
    // false.
    const std::vector<std::pair<VoipCallState, bool>> cases{{phase::Idle{}, true},
                                                            {phase::Ringing{record}, true},
                                                            {phase::Connecting{record}, false},
                                                            {phase::InCall{record}, false},
                                                            {phase::Ended{record}, false}};
    for (const auto& [phaseValue, local] : cases) {
        EXPECT_EQ(VoipState{.callState = phaseValue}.isLocal(), local)
            << voipCallStateToJson(phaseValue).dump();
    }
}

// A handler given for another phase is passed over, so an in-call value with only a ringing
// handler yields the fallback. With an inCall handler it receives the phase's record and returns
// "u".
TEST(VoipState, MaybeWhenFallsBackAndPhasesCompareByRecord) {
    const AppCallData record = call("u", CallStatus::connected);
    const VoipCallState inCall = phase::InCall{record};
    const std::string chosen = maybeWhen<std::string>(inCall,
                                                      {.ringing =
                                                           [](const AppCallData&) {
                                                               return std::string("ringing");
                                                           }},
                                                      [] { return std::string("fallback"); });
    EXPECT_EQ(chosen, "fallback");
    EXPECT_EQ(maybeWhen<std::string>(inCall,
                                     {.inCall =
                                          [](const AppCallData& c) {
                                              return c.uuid;
                                          }},
                                     [] { return std::string(); }),
              "u");
    EXPECT_EQ(VoipCallState(phase::Ringing{record}), VoipCallState(phase::Ringing{record}));
    // Both hold the same record, so the inequality comes from the phase type alone.
    EXPECT_NE(VoipCallState(phase::Ringing{record}), VoipCallState(phase::Connecting{record}));
    // Ended may carry no record; its key is then written as null, not left out.
    EXPECT_EQ(voipCallStateToJson(phase::Ended{}), Json::parse(R"({"lastCall":null,"runtimeType":"ended"})"));
    EXPECT_EQ(voipCallStateToJson(phase::Ringing{record})["runtimeType"], "ringing");
}

// The phases' JSON forms, byte for byte as earlier versions made them.
TEST(VoipState, PhaseFormsAreTheTextsEarlierVersionsMade) {
    AppCallData record = call("u", CallStatus::connected);
    // The phase form writes the pin as it is, unlike CallState::toJson, which nulls it. The pin is
    // set here so that the expected text fixes this difference.
    record.callPin = "p";
    const std::string recordText =
        R"({"state":"s","uuid":"u","caller_id":null,"caller_id_type":null,"conversationId":null,)"
        R"("caller_name":null,"isScreenSharing":false,"callStatus":"connected","clientName":null,)"
        R"("callPin":"p","token":null,"endpoint":null,"origin":null})";
    // The key for the record is callData in the ringing, connecting and inCall phases but lastCall
    // in ended, and runtimeType comes last in each text.
    const std::vector<std::pair<VoipCallState, std::string>> cases{
        {phase::Idle{}, R"({"runtimeType":"idle"})"},
        {phase::Ringing{record}, R"({"callData":)" + recordText + R"(,"runtimeType":"ringing"})"},
        {phase::Connecting{record}, R"({"callData":)" + recordText + R"(,"runtimeType":"connecting"})"},
        {phase::InCall{record}, R"({"callData":)" + recordText + R"(,"runtimeType":"inCall"})"},
        {phase::Ended{record}, R"({"lastCall":)" + recordText + R"(,"runtimeType":"ended"})"},
        {phase::Ended{}, R"({"lastCall":null,"runtimeType":"ended"})"},
    };
    for (const auto& [phaseValue, text] : cases) {
        EXPECT_EQ(voipCallStateToJson(phaseValue).dump(), text);
    }
}

TEST_F(VoipCubitTest, EqualStateReachesNoListener) {
    const auto engine = makeEngine();
    int deliveries = 0;
    auto subscription = engine->listen([&](const VoipState&) { ++deliveries; });
    // The engine starts idle, so publishing a default state changes nothing and publish returns
    // false. The ended state that follows differs and returns true.
    EXPECT_FALSE(engine->publish(VoipState{}));
    VoipState ended;
    ended.callState = phase::Ended{};
    EXPECT_TRUE(engine->publish(ended));
    ASSERT_TRUE(waitUntil([&] { return deliveries > 0; }));
    // Runs what is still queued, so that a delivery for the equal state would raise the count to
    // 2.
    testkit::drainEvents();
    EXPECT_EQ(deliveries, 1);
}

TEST_F(VoipCubitTest, SetupDiscardsACallLeftByAnEarlierRun) {
    // Each field set here differs from its default, so the later comparison with CallState{} fails
    // if setup forgets to reset one of them.
    CallState left;
    left.muted = true;
    left.isSpeakerOn = true;
    left.appState = "background";
    left.audioBridgeConnected = true;
    left.showCallScreen = false;
    left.ongoingCall = call("old", CallStatus::connected);
    storage->seed("CallCubit", left.toJson());
    const auto engine = makeEngine();
    // Makes sure the old call was really restored; otherwise the reset checked below would prove
    // nothing.
    ASSERT_EQ(callCubit->state().ongoingCall->uuid, "old");

    tandrell::testkit::waitFor(engine->handleVoipSetup());
    EXPECT_EQ(callCubit->state(), CallState{});
    EXPECT_TRUE(isIdle(engine->state().callState));
}

TEST_F(VoipCubitTest, SetupFollowsRingingRecordsAndSkipsStaleOnes) {
    const auto engine = makeEngine();
    tandrell::testkit::waitFor(engine->handleVoipSetup());

    CallState ringing;
    ringing.ongoingCall = call("r1", CallStatus::ringing);
    callCubit->emit(ringing);
    ASSERT_TRUE(waitUntil([&] { return !engine->ringingReports.empty(); }));
    EXPECT_EQ(engine->ringingReports, std::vector<std::string>{"r1"});

    // A ringing state already overtaken by the time it is delivered.
    CallState second = ringing;
    // Both states for r2 are emitted without letting the event loop run in between. When the
    // ringing one is delivered, the cubit already holds the connected one, so the engine compares
    // against the latest status and skips the report.
    second.ongoingCall = call("r2", CallStatus::ringing);
    callCubit->emit(second);
    CallState connected = second;
    connected.ongoingCall = call("r2", CallStatus::connected);
    callCubit->emit(connected);
    const std::string stale =
        "[VoipCubit] Skipping stale RINGING /updateCallStatus for r2: latest status is CallStatus.connected "
        "(uuid=r2).";
    ASSERT_TRUE(waitUntil([&] { return !engineLines.empty() && engineLines.back() == stale; }));
    // Only r1 was reported; r2 left nothing but the skip line.
    EXPECT_EQ(engine->ringingReports, std::vector<std::string>{"r1"});
}

TEST_F(VoipCubitTest, AddedEventsStartTheirHandlersAtOnce) {
    const auto engine = makeEngine();
    engine->add(event::IncomingCall{call("i1", CallStatus::idle)});
    // Before add returns: the handler started, without waiting for the loop.
    ASSERT_FALSE(engineLines.empty());
    EXPECT_NE(std::find(engineLines.begin(), engineLines.end(), "[VoipCubit] _onIncomingCall i1"),
              engineLines.end());
}

// The first report only sets the baseline that later ones are compared with. The scripted source
// starts on wifi, so the change line is logged, but the engine has nothing to reconnect from.
TEST_F(VoipCubitTest, FirstReportNeverReconnects) {
    const auto engine = makeEngine();
    tandrell::testkit::waitFor(engine->initConectivity());
    ASSERT_TRUE(waitUntil(
        [&] { return logged("Initial connectivity state recorded, skipping spurious reconnect"); }));
    EXPECT_TRUE(logged("Connectivity status changed: [ConnectivityResult.wifi]"));
    EXPECT_EQ(engine->reconnects, 0);
}

// The expected reconnects are the total over all bursts of a case, and bridgeReset tells whether
// the shared audioBridgeConnected flag, set to true beforehand, must have been turned off.
struct ChangeCase {
    const char* name;
    std::vector<std::vector<K>> bursts;  // each burst is reported at once, then the quiet period runs out
    int reconnects;
    bool bridgeReset;
};

class ConnectivityChange : public VoipCubitTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ConnectivityChange, AppliesTheLastReportOfEachBurst) {
    const ChangeCase& c = GetParam();
    const auto engine = makeEngine();
    CallState bridged;
    bridged.audioBridgeConnected = true;
    callCubit->emit(bridged);
    tandrell::testkit::waitFor(engine->initConectivity());
    // The baseline has to be recorded before the first burst. Otherwise that burst would fall into
    // the opening quiet period and be taken as the first report.
    ASSERT_TRUE(waitUntil([&] { return logged("Initial connectivity state recorded"); }));
    for (const auto& burst : c.bursts) {
        // The change line is logged for each applied report, even one equal to the baseline.
        // Waiting for the count to rise above its value before the burst therefore works for the
        // unchanged cases too, and keeps one burst from merging into the next.
        const int applied = loggedCount("Connectivity status changed: ");
        connectivity.change(burst);
        ASSERT_TRUE(waitUntil([&] { return loggedCount("Connectivity status changed: ") > applied; }));
    }
    EXPECT_EQ(engine->reconnects, c.reconnects);
    EXPECT_EQ(callCubit->state().audioBridgeConnected, !c.bridgeReset);
}

// In wifiToNoneThenWifi the network changes twice, yet one reconnect is expected in total. Adding
// vpn beside wifi counts as a change, while wifi listed twice equals wifi listed once.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectivityChange,
                         ::testing::Values(ChangeCase{"unchanged", {{K::wifi}}, 0, false},
                                           ChangeCase{"wifiToEthernet", {{K::ethernet}}, 1, true},
                                           ChangeCase{"wifiToNoneThenWifi", {{K::none}, {K::wifi}}, 1, true},
                                           ChangeCase{"vpnAdded", {{K::wifi, K::vpn}}, 1, true},
                                           ChangeCase{"duplicatesIgnored", {{K::wifi, K::wifi}}, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoipCubitTest, ReportsCloseTogetherAreMerged) {
    const auto engine = makeEngine();
    tandrell::testkit::waitFor(engine->initConectivity());
    ASSERT_TRUE(waitUntil([&] { return logged("Initial connectivity state recorded"); }));
    // Reported synchronously, so all three land inside one quiet period.
    connectivity.change({K::wifi});
    // The loss in the middle is overwritten before the quiet period ends. Only the last report is
    // applied, and it equals the wifi baseline, so nothing reconnects.
    connectivity.change({K::none});
    connectivity.change({K::wifi});
    ASSERT_TRUE(waitUntil([&] { return logged("Connectivity unchanged, skipping reconnect"); }));
    testkit::drainEvents();
    // One line is for the baseline and one for the merged burst; three separate reports would have
    // made it 4.
    EXPECT_EQ(loggedCount("Connectivity status changed: "), 2);
    EXPECT_EQ(engine->reconnects, 0);
}

TEST_F(VoipCubitTest, FailedFirstQueryLeavesTheWatcherOff) {
    // With the first query failing, the engine logs the error and registers no listener. The
    // closing disposeConectivity shows that stopping a watcher that did not start is allowed.
    connectivity.fails = true;
    const auto engine = makeEngine();
    tandrell::testkit::waitFor(engine->initConectivity());
    EXPECT_TRUE(logged("Couldn't check connectivity status: "));
    EXPECT_EQ(connectivity.listenerCount(), 0u);
    engine->disposeConectivity();
}

TEST_F(VoipCubitTest, DisposeStopsFollowingAndCancelsThePendingReport) {
    const auto engine = makeEngine();
    // Disposing is accepted at any point here: before the watcher exists, and while its first
    // report is waiting. In the second case the listener must be gone as soon as the call returns.
    engine->disposeConectivity();  // before any start
    tandrell::testkit::waitFor(engine->initConectivity());
    engine->disposeConectivity();  // the first report is still waiting for its quiet period
    EXPECT_EQ(connectivity.listenerCount(), 0u);
    testkit::drainEvents();
    EXPECT_FALSE(logged("Connectivity status changed: "));
}

}  // namespace
}  // namespace tandrell::calls
