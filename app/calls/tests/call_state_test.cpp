/*
 * Checks the JSON and text forms of CallState, then how CallCubit stores, restores, publishes and
 * clears that state. A table feeds JSON to CallState::fromJson and expects either two field values
 * or a JsonReadException, while the form tests compare whole strings, so key order and spelling
 * count. The cubit tests share one in-memory storage through their fixture, so a second cubit made
 * in the same test starts from what the first one wrote. Writes and listener calls may come after
 * emit returns, so the tests poll for them before they look.
 */
#include "calls/call_cubit.h"
#include "calls_test_support.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "core/models/json_read_exception.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/network_reachability.h"

#include <gtest/gtest.h>

namespace tandrell::calls {
namespace {

using platform::state::MemoryHydratedStorage;

// The defaults of appState and audioBridge are what a read must give when the JSON omits those
// keys or holds null for them. They are not looked at when reads is false.
struct StateCase {
    const char* name;
    const char* json;
    bool reads;
    std::string appState = "foreground";
    bool audioBridge = false;
};

class CallStateRead : public ::testing::TestWithParam<StateCase> {};

TEST_P(CallStateRead, ReadsOrFails) {
    const StateCase& c = GetParam();
    const Json json = Json::parse(c.json);
    if (!c.reads) {
        EXPECT_THROW(CallState::fromJson(json), core::models::JsonReadException);
        return;
    }
    const CallState state = CallState::fromJson(json);
    EXPECT_EQ(state.appState, c.appState);
    EXPECT_EQ(state.audioBridgeConnected, c.audioBridge);
}

// Together the rows fix which keys may be absent. Missing or null appState and
// audioBridgeConnected fall back to the defaults, while a missing showCallScreen, a null muted, a
// numeric appState or a call record with nothing but a uuid must throw.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallStateRead,
    ::testing::Values(
        StateCase{"noAppState", R"({"muted":false,"isSpeakerOn":false,"showCallScreen":true})", true},
        StateCase{"background", R"({"muted":true,"isSpeakerOn":false,"appState":"background",
                   "audioBridgeConnected":true,"showCallScreen":false})",
                  true, "background", true},
        StateCase{"nullFlags", R"({"muted":false,"isSpeakerOn":false,"appState":null,"ongoingCall":null,
                   "audioBridgeConnected":null,"isScreenSharingLoading":null,"showCallScreen":true})",
                  true},
        StateCase{"noShowCallScreen", R"({"muted":false,"isSpeakerOn":false})", false},
        StateCase{"mutedNull", R"({"muted":null,"isSpeakerOn":false,"showCallScreen":true})", false},
        StateCase{"badRecord", R"({"muted":false,"isSpeakerOn":false,"showCallScreen":true,
                   "ongoingCall":{"uuid":"u"}})",
                  false},
        StateCase{"appStateNumber",
                  R"({"muted":false,"isSpeakerOn":false,"showCallScreen":true,"appState":1})", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored and text forms, byte for byte as earlier versions made them.
TEST(CallStateForms, AreTheTextsEarlierVersionsMade) {
    // The pin and the token are set so that the two expected texts can show their loss: the JSON
    // keeps both keys with null, and toString leaves both out.
    CallState state;
    state.muted = true;
    state.appState = CallState::kBackground;
    state.ongoingCall = AppCallData{.state = "s", .uuid = "c-9", .callStatus = CallStatus::ringing};
    state.ongoingCall->callPin = "4321";
    state.ongoingCall->token = "secret-token";
    state.ongoingCall->caller_name = "Ann";
    EXPECT_EQ(
        state.toJson().dump(),
        R"({"muted":true,"isSpeakerOn":false,"appState":"background","ongoingCall":{"state":"s",)"
        R"("uuid":"c-9","caller_id":null,"caller_id_type":null,"conversationId":null,"caller_name":"Ann",)"
        R"("isScreenSharing":false,"callStatus":"ringing","clientName":null,"callPin":null,"token":null,)"
        R"("endpoint":null,"origin":null},"audioBridgeConnected":false,"isScreenSharingLoading":false,)"
        R"("showCallScreen":true})");
    EXPECT_EQ(CallState{}.toJson().dump(),
              R"({"muted":false,"isSpeakerOn":false,"appState":"foreground","ongoingCall":null,)"
              R"("audioBridgeConnected":false,"isScreenSharingLoading":false,"showCallScreen":true})");
    EXPECT_EQ(
        state.toString(),
        "CallState(muted: true, isSpeakerOn: false, appState: background, ongoingCall: AppCallData(state: "
        "s, uuid: c-9, caller_id: null, caller_id_type: null, conversationId: null, caller_name: Ann, "
        "isScreenSharing: false, callStatus: CallStatus.ringing, clientName: null, endpoint: null, "
        "origin: null), audioBridgeConnected: false, isScreenSharingLoading: false, showCallScreen: true)");
    // What toJson nulled cannot come back, so a round trip yields a call without a pin.
    EXPECT_EQ(CallState::fromJson(state.toJson()).ongoingCall->callPin, std::nullopt);
}

// The members depend on their declaration order: client is built from logger, and repository from
// both, so logger has to come first.
class CallCubitTest : public ::testing::Test {
protected:
    CallCubitTest()
        : client(logger,
                 std::make_shared<core::ConnectivityService>(platform::system::NetworkReachability::system()),
                 std::make_shared<core::SessionHooks>()),
          repository(client, logger) {}

    // Each cubit gets the same storage object, so calling this twice in a test stands for a
    // restart of the app.
    std::unique_ptr<CallCubit> make() { return std::make_unique<CallCubit>(repository, logger, storage); }

    core::LoggerRepository logger{[](std::string_view) {
    }};
    core::DioClient client;
    core::AuthRepository repository;
    std::shared_ptr<MemoryHydratedStorage> storage = std::make_shared<MemoryHydratedStorage>();
};

AppCallData securedCall() {
    AppCallData call{.state = "s", .uuid = "c-9", .callStatus = CallStatus::ringing};
    call.callPin = "4321";
    call.token = "secret-token";
    return call;
}

TEST_F(CallCubitTest, StoredFormDropsPinAndTokenWhileMemoryKeepsThem) {
    auto cubit = make();
    CallState next = cubit->state();
    next.ongoingCall = securedCall();
    cubit->emit(next);
    ASSERT_TRUE(testkit::waitUntil([&] { return storage->read("CallCubit").has_value(); }));
    const Json stored = *storage->read("CallCubit");
    EXPECT_TRUE(stored["ongoingCall"]["callPin"].is_null());
    EXPECT_TRUE(stored["ongoingCall"]["token"].is_null());
    EXPECT_EQ(stored["ongoingCall"]["uuid"], "c-9");
    EXPECT_EQ(cubit->state().ongoingCall->callPin, "4321");
    EXPECT_EQ(cubit->state().ongoingCall->token, "secret-token");

    // The second cubit reads the entry written above: the uuid returns, but the pin lived only in
    // the first cubit's memory.
    const auto restored = make();
    EXPECT_EQ(restored->state().ongoingCall->uuid, "c-9");
    EXPECT_FALSE(restored->state().ongoingCall->callPin.has_value());
}

TEST_F(CallCubitTest, UnreadableStoredStateLeavesTheInitialState) {
    // The entry lacks showCallScreen, which CallState::fromJson refuses. The whole entry is then
    // dropped, so its muted value of true does not survive either.
    storage->seed("CallCubit", Json::parse(R"({"muted":true,"isSpeakerOn":false})"));
    EXPECT_EQ(make()->state(), CallState{});
}

TEST_F(CallCubitTest, CanShowCallScreenPublishesOnlyChanges) {
    auto cubit = make();
    std::vector<bool> seen;
    auto subscription = cubit->listen([&](const CallState& s) { seen.push_back(s.showCallScreen); });
    cubit->canShowCallScreen(true);  // already true
    cubit->canShowCallScreen(false);
    // After the first delivery the queue is drained, so a delivery caused by the call that changed
    // nothing would show up in seen as a second entry.
    ASSERT_TRUE(testkit::waitUntil([&] { return !seen.empty(); }));
    testkit::drainEvents();
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_FALSE(cubit->state().showCallScreen);
}

TEST_F(CallCubitTest, ClearDeletesTheStoredStateOnly) {
    auto cubit = make();
    cubit->canShowCallScreen(false);
    ASSERT_TRUE(testkit::waitUntil([&] { return storage->read("CallCubit").has_value(); }));
    bool cleared = false;
    // The cubit and the flag are parameters, not captures: the lambda object is gone after this
    // statement, while the coroutine may still be suspended in clear. Both referents outlive the
    // wait below.
    [](CallCubit& c, bool& done) -> QCoro::Task<void> {
        co_await c.clear();
        done = true;
    }(*cubit, cleared);
    ASSERT_TRUE(testkit::waitUntil([&] { return cleared; }));
    EXPECT_FALSE(storage->read("CallCubit").has_value());
    // The value set before clear is still in memory; only the stored entry went.
    EXPECT_FALSE(cubit->state().showCallScreen);
}

TEST_F(CallCubitTest, CreationWithoutAnOpenStoreFails) {
    // No storage is passed and the test opens none, so the constructor itself has to throw.
    EXPECT_THROW(CallCubit(repository, logger), platform::state::StorageMissingError);
}

}  // namespace
}  // namespace tandrell::calls
