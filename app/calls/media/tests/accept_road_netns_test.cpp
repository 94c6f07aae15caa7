// An agent's call from its placing to its hang-up as a signed-in user meets it, with real media: the session
// holder, the chat engine and the call engine over the API and real-time doubles, the call's media on the
// real gateway in the test's private network, and the agent in the call's audio room.
#include "accept_road_fixture.h"

namespace tandrell::calls {
namespace {

using Json = nlohmann::ordered_json;
using testkit::hearsTone;

const auto* const kNoSecrets = ::testing::AddGlobalTestEnvironment(new tandrell::testkit::NoSecretsInLogs);

class AcceptRoadNetns : public testkit::AcceptRoadFixture {};

TEST_F(AcceptRoadNetns, AnAcceptedCallCarriesAudioBothWaysUntilTheAgentHangsUp) {
    tandrell::testkit::CallScenario scenario(server, accountId);
    subscribeConversation(scenario);
    ASSERT_FALSE(HasFailure());
    agent->createRoom("audiobridge", room, pin, {{"audiolevel_event", true}, {"sampling_rate", 48000}});
    agent->joinAudioRoom(room, pin, "Agent", 880);

    const QString callId = scenario.place(placedCall());
    ASSERT_EQ(callId.toStdString(), room);
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(" + room + ")"; }));
    // Nothing reaches the gateway while it rings.
    EXPECT_EQ(media->gatewaySession(), nullptr);

    engine->add(event::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return phase() == "inCall(" + room + ")"; }));
    ASSERT_TRUE(waitUntil([&] { return callCubit->state().audioBridgeConnected; }));
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
    ASSERT_TRUE(waitUntil([&] { return testkit::heardDb(*engine) > -30; }));
    EXPECT_EQ(callCubit->state().ongoingCall->callStatus, CallStatus::connected);

    scenario.hangUp(callId);
    ASSERT_TRUE(waitUntil([&] { return phase() == "idle" && !callCubit->state().ongoingCall; }));
    ASSERT_TRUE(waitUntil([&] { return media->audioBridgeHandle() == nullptr && !media->gatewaySession(); }));
    EXPECT_FALSE(callCubit->state().audioBridgeConnected);
    agent->waitForEvent("audio_leaving");
}

TEST_F(AcceptRoadNetns, AGatewayAddressInTheClearIsRefusedBeforeItIsUsed) {
    tandrell::testkit::CallScenario scenario(server, accountId);
    subscribeConversation(scenario);
    ASSERT_FALSE(HasFailure());
    agent->createRoom("audiobridge", room, pin, {{"audiolevel_event", true}, {"sampling_rate", 48000}});
    agent->joinAudioRoom(room, pin, "Agent", 880);

    // Another machine's gateway over ws:// would get the token and the pin in the clear. (A documentation
    // address: nothing in the test's network answers it.)
    tandrell::testkit::PlacedCall clear = placedCall();
    clear.endpoint = QStringLiteral("ws://198.51.100.7:8188/janus");
    const QString first = scenario.place(clear);
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(" + room + ")"; }));
    engine->add(event::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return phase() == "idle"; }));
    EXPECT_TRUE(
        logged("refusing the media gateway at \"ws://198.51.100.7:8188/janus\": an address that carries "
               "secrets must use wss:// (TLS) unless it is on this machine"));
    EXPECT_TRUE(seams.saw("notice callConnectFailed"));
    EXPECT_EQ(media->gatewaySession(), nullptr);

    // This machine's gateway over ws:// carries the next call.
    room = testkit::newRoom();
    agent->call("leave_audio");
    agent->createRoom("audiobridge", room, pin, {{"audiolevel_event", true}, {"sampling_rate", 48000}});
    agent->joinAudioRoom(room, pin, "Agent", 880);
    const QString second = scenario.place(placedCall());
    ASSERT_NE(second, first);
    ASSERT_EQ(placedCall().endpoint.left(5), QStringLiteral("ws://"));
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(" + room + ")"; }));
    engine->add(event::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return phase() == "inCall(" + room + ")"; }));
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
}

}  // namespace
}  // namespace tandrell::calls
