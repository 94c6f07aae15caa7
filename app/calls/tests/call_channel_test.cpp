// The per-call channel through real publications of the API double's real-time double.
#include "call_channel_fixture.h"
#include "platform/async/when_all.h"

#include <gtest/gtest.h>

namespace tandrell::calls::testkit {
namespace {

using tandrell::testkit::ApiReply;
using tandrell::testkit::ScriptedFailure;

// Made of digits so that a publication can also carry the id as the number 4242.
constexpr const char* kCall = "4242";

enum class Phase { idle, ringing, inCall };

// Builds the engine phase for a call. The record starts as ringing, and the in-call phase takes a
// copy set to connected; Idle carries no record, so the uuid is unused there.
VoipCallState phaseOf(Phase phase, const std::string& uuid) {
    const AppCallData record{.state = "s", .uuid = uuid, .callStatus = CallStatus::ringing};
    switch (phase) {
        case Phase::ringing:
            return phase::Ringing{record};
        case Phase::inCall:
            return phase::InCall{record.copyWith(CallStatus::connected)};
        case Phase::idle:
            break;
    }
    return phase::Idle{};
}

// One publication with the two things that decide its effect, the engine's phase and the shared
// record, and the ending it must cause, if any.
struct StatusCase {
    const char* name;
    Phase phase;
    std::optional<CallStatus> shared;  // the shared record of kCall, none when removed
    Json publication;                  // "$device" stands for this device's id
    std::optional<event::CallEnded> ended;
    const char* line;  // a line the handling writes, empty when it writes none beyond the received line
};

// A call counts as current through either source. "finishedRingingHereOnly" has no shared record
// but a ringing phase, and "hangupNumericIdWhileDisconnecting" has an idle phase but a shared
// record; both end. With neither, or with a shared record already ended, the same kind of message
// does nothing. "Accepted" ends a call only while it rings and only when another device, or none,
// is named. The endings by acceptance expect {true, false}, the others {false, false}.
const std::vector<StatusCase>& statusCases() {
    static const std::vector<StatusCase> cases{
        {"foreignCall",
         Phase::ringing,
         CallStatus::ringing,
         {{"status", "Hangup"}, {"callId", "other"}},
         {},
         ""},
        {"noCallId", Phase::ringing, CallStatus::ringing, {{"status", "Hangup"}}, {}, ""},
        {"hangupAfterTeardown", Phase::idle, std::nullopt, {{"status", "Hangup"}, {"callId", kCall}}, {}, ""},
        {"acceptedHere",
         Phase::ringing,
         CallStatus::ringing,
         {{"status", "Accepted"}, {"callId", kCall}, {"acceptedByDeviceId", "$device"}},
         {},
         "Centrifuge Accepted event is from this device, ignoring"},
        {"acceptedNoDeviceRingingHere",
         Phase::ringing,
         std::nullopt,
         {{"status", "Accepted"}, {"callId", kCall}},
         event::CallEnded{true, false},
         "ending incoming call as it was accepted elsewhere (device: null)"},
        {"acceptedElsewhereSharedRinging",
         Phase::idle,
         CallStatus::ringing,
         {{"status", "Accepted"}, {"callId", kCall}, {"acceptedByDeviceId", "phone-2"}},
         event::CallEnded{true, false},
         "ending incoming call as it was accepted elsewhere (device: phone-2)"},
        {"acceptedWhileConnected",
         Phase::inCall,
         CallStatus::connected,
         {{"status", "Accepted"}, {"callId", kCall}, {"acceptedByDeviceId", "phone-2"}},
         {},
         ""},
        {"notAnswerConnected",
         Phase::inCall,
         CallStatus::connected,
         {{"status", "Not Answer"}, {"callId", kCall}},
         event::CallEnded{false, false},
         "Centrifuge call finished (Not Answer) for active call; ending locally"},
        {"finishedRingingHereOnly",
         Phase::ringing,
         std::nullopt,
         {{"status", "Finished"}, {"callId", kCall}},
         event::CallEnded{false, false},
         "Centrifuge call finished (Finished) for active call; ending locally"},
        {"hangupNumericIdWhileDisconnecting",
         Phase::idle,
         CallStatus::disconnecting,
         {{"status", "Hangup"}, {"callId", 4242}},
         event::CallEnded{false, false},
         "Centrifuge call finished (Hangup) for active call"},
        {"rejectedAfterEnded",
         Phase::idle,
         CallStatus::ended,
         {{"status", "Rejected"}, {"callId", kCall}},
         {},
         ""},
        {"otherStatus",
         Phase::inCall,
         CallStatus::connected,
         {{"status", "Started"}, {"callId", kCall}},
         {},
         ""},
    };
    return cases;
}

class CallChannelTest : public CallChannelFixture {};

TEST_F(CallChannelTest, EachStatusActsOnlyForTheCurrentCall) {
    signInAccount();
    placeCall(kCall);
    share(kCall);
    // One subscription serves all cases, so each case has to set the phase, the shared record and
    // the recorded endings anew.
    run(voip->initializeCallEvents(kCall));
    ASSERT_TRUE(subscribed(kCall));
    for (const StatusCase& c : statusCases()) {
        SCOPED_TRACE(c.name);
        voip->ended.clear();
        voip->enter(phaseOf(c.phase, kCall));
        share(c.shared ? std::optional<std::string>(kCall) : std::nullopt,
              c.shared.value_or(CallStatus::idle));
        // The table is shared and constant, and the device id is known only at run time, so the
        // placeholder is replaced in a copy.
        Json publication = c.publication;
        if (publication.value("acceptedByDeviceId", "") == "$device") {
            publication["acceptedByDeviceId"] = deviceId;
        }
        // Lines pile up over the cases, and two cases may write similar ones, so only an increase
        // shows that this case wrote its line.
        const int before = std::string(c.line).empty() ? 0 : count(c.line);
        publish(kCall, publication);
        if (*c.line != '\0') {
            ASSERT_TRUE(waitUntil([&] { return count(c.line) > before; }));
        }
        // The received line comes before the handling is over. Without this, a case that expects
        // no ending could pass before a wrong one arrives.
        drain();
        if (c.ended) {
            EXPECT_EQ(voip->ended, std::vector<event::CallEnded>{*c.ended});
        } else {
            EXPECT_TRUE(voip->ended.empty());
        }
    }
    // The publications come from the server, so the engine must not ask it to end the same calls
    // again.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/endCall")).empty()) << "the server ended these calls";
}

TEST_F(CallChannelTest, TheReceivedLineNamesTheCallsNeverTheRecord) {
    signInAccount();
    placeCall(kCall);
    share(kCall, CallStatus::connected);
    // The secrets are put into the shared record because the received line reports that record's
    // uuid and status, which makes it the place where they could slip into the log.
    CallState withSecrets = callCubit->state();
    withSecrets.ongoingCall->callPin = "pin-9876";
    withSecrets.ongoingCall->token = "gateway-secret";
    callCubit->emit(withSecrets);
    run(voip->initializeCallEvents(kCall));
    // "Started" ends nothing, so the line is examined without any other handling around it.
    publish(kCall, {{"status", "Started"}, {"callId", kCall}});
    EXPECT_EQ(count("Centrifuge call_status received on chat:call:4242: status=Started callId=4242 "
                    "ongoingUuid=4242 ongoingStatus=CallStatus.connected"),
              1);
    EXPECT_FALSE(logged("pin-9876"));
    EXPECT_FALSE(logged("gateway-secret"));
}

TEST_F(CallChannelTest, WhatIsNoJsonObjectIsDroppedAndTheChannelReadsOn) {
    signInAccount();
    placeCall(kCall);
    share(kCall, CallStatus::connected);
    run(voip->initializeCallEvents(kCall));
    // Broken text, an array, a bare string, and an object with an invalid byte before its closing
    // brace. The last would be a valid hangup for this call if that byte were skipped, so it must
    // be dropped as a whole.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray("\"Hangup\""),
                                  QByteArray("{\"status\":\"Hangup\",\"callId\":\"4242\"\xff}")}) {
        // Raw bytes go in directly, since the fixture's publish() takes only JSON and waits for a
        // received line that must not appear here.
        ASSERT_EQ(server.realtime().publish(channelOf(kCall), bad), 1);
    }
    publish(kCall, {{"status", "Hangup"}, {"callId", kCall}});
    drain();
    // One received line and one ending, both from the good message, show that the four bad ones
    // left no trace and did not stop the channel.
    EXPECT_EQ(count(kReceived), 1);
    EXPECT_EQ(voip->ended, (std::vector<event::CallEnded>{{false, false}}));
}

// `dialogFor` and `waitFor` are the calls that the consent double reports as open and pending, and
// `fails` makes its steps throw. The rest is what the double must have recorded afterwards.
struct ConsentCase {
    const char* name;
    Json publication;
    std::optional<std::string> dialogFor;
    std::optional<std::string> waitFor;
    bool fails;
    std::vector<std::pair<std::string, std::string>> requests;
    int dismissed;
    int aborted;
    const char* line;
};

// A request must name the current call and falls back to a translated default when no agent is
// given. A withdrawal reaches the dialog and the wait only when their call ids match its own: with
// 77 open and 4242 withdrawn, both counts stay 0.
TEST_F(CallChannelTest, ControlRequestsAndWithdrawalsGoToTheConsentFlow) {
    const std::vector<ConsentCase> cases{
        {"requestNamed",
         {{"status", "requestRemoteControl"}, {"callId", kCall}, {"agentName", "Dana"}},
         {},
         {},
         false,
         {{"Dana", kCall}},
         0,
         0,
         "requestRemoteControl received from Dana for 4242; opening consent dialog"},
        {"requestUnnamed",
         {{"status", "requestRemoteControl"}, {"callId", kCall}},
         {},
         {},
         false,
         {{"tr:supportAgentDefault", kCall}},
         0,
         0,
         "requestRemoteControl received from tr:supportAgentDefault"},
        {"requestForAnotherCall",
         {{"status", "requestRemoteControl"}, {"callId", "9"}, {"agentName", "Dana"}},
         {},
         {},
         false,
         {},
         0,
         0,
         ""},
        {"requestFailing",
         {{"status", "requestRemoteControl"}, {"callId", kCall}},
         {},
         {},
         true,
         {{"tr:supportAgentDefault", kCall}},
         0,
         0,
         "remote control dialog failed: consent dialog broke"},
        {"cancelBoth",
         {{"status", "remoteControlCanceled"}, {"callId", kCall}, {"reason", "agent_left"}},
         kCall,
         kCall,
         false,
         {},
         1,
         1,
         "remoteControlCanceled received for 4242 (openDialog=4242, a11yWait=4242, reason=agent_left); "
         "dismissing dialog / aborting a11y wait if applicable"},
        {"cancelLeavesAnotherCallsDialog",
         {{"status", "remoteControlCanceled"}, {"callId", kCall}},
         "77",
         "77",
         false,
         {},
         0,
         0,
         "(openDialog=77, a11yWait=77, reason=null)"},
        {"cancelFailing",
         {{"status", "remoteControlCanceled"}, {"callId", kCall}},
         kCall,
         kCall,
         true,
         {},
         1,
         1,
         "Failed to abort accessibility wait: abort broke"},
    };
    signInAccount();
    placeCall(kCall);
    share(kCall, CallStatus::connected);
    voip->enter(phaseOf(Phase::inCall, kCall));
    run(voip->initializeCallEvents(kCall));
    for (const ConsentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning keeps the object that the engine holds and clears what the last case recorded,
        // so the counts start from 0.
        consent = RecordingConsent{};
        consent.dialogFor = c.dialogFor;
        consent.waitFor = c.waitFor;
        consent.fails = c.fails;
        // "requestFailing" also writes the line that "requestUnnamed" looks for, so texts can
        // recur; the count before tells old lines from new. An empty text is never waited for.
        const int before = count(c.line);
        publish(kCall, c.publication);
        if (*c.line != '\0') {
            ASSERT_TRUE(waitUntil([&] { return count(c.line) > before; }));
        }
        drain();
        EXPECT_EQ(consent.requests, c.requests);
        EXPECT_EQ(consent.dismissed, c.dismissed);
        EXPECT_EQ(consent.aborted, c.aborted);
    }
    // "cancelFailing" waits for the abort's failure, and this finds the dismissal's. Together they
    // show that a failed dismissal does not keep the abort from being tried, and that no failure
    // in the consent flow ends the call.
    EXPECT_TRUE(logged("Failed to auto-dismiss RC dialog: dismiss broke"));
    EXPECT_TRUE(voip->ended.empty());
}

// The ringing listener and the connect handler subscribe the same call; then the teardown releases it.
TEST_F(CallChannelTest, OneSubscriptionPerCallFromRingingToTeardownAndAFreshOneNextCall) {
    signInAccount();
    placeCall("c1");
    share("c1");
    // Both tasks are started before either is waited for, so the second finds the first one's
    // subscription still under way and has to join it.
    std::vector<QCoro::Task<void>> both;
    both.push_back(voip->initializeCallEvents("c1"));
    both.push_back(voip->initializeCallEvents("c1"));
    run(platform::async::whenAll(std::move(both)));
    share("c1", CallStatus::connected);
    run(voip->initializeCallEvents("c1"));  // at connect
    ASSERT_TRUE(subscribed("c1"));
    // Three calls to subscribe, two at once and one after connecting, must cost one token request
    // and one subscribe command.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/getChatSubscriptionToken")).size(), 1u);
    EXPECT_EQ(server.realtime().commandCount(QStringLiteral("subscribe")), 1);
    EXPECT_EQ(server.realtime().subscriberCount(channelOf("c1")), 1);
    publish("c1", {{"status", "Started"}, {"callId", "c1"}});
    drain();
    EXPECT_EQ(count(kReceived), 1) << "one handler";

    // Kept to compare after the teardown, which must release the call's subscription but not the
    // client.
    RealtimeClient* kept = client();
    run(voip->disposeCallEvents("c1"));
    EXPECT_EQ(voip->callEvents().subscription(channelOf("c1")), nullptr);
    // The engine forgets its subscription at once, but the server learns of it over the
    // connection, so this side has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return server.realtime().subscriberCount(channelOf("c1")) == 0; }));
    // The result is the number of receivers, so 0 means that a late hangup reaches nobody.
    EXPECT_EQ(server.realtimeLink().publishOnCall(QStringLiteral("c1"), {{"status", "Hangup"}}), 0);
    EXPECT_EQ(kept->state(), RealtimeClient::State::Connected) << "the client stays for the next call";

    placeCall("c2");
    share("c2");
    run(voip->initializeCallEvents("c2"));
    EXPECT_EQ(client(), kept);
    ASSERT_TRUE(subscribed("c2"));
    publish("c2", {{"status", "Hangup"}, {"callId", "c2"}});
    drain();
    // One line from the first call and one from the second; a handler left over from the first
    // would raise the count.
    EXPECT_EQ(count(kReceived), 2);
    EXPECT_EQ(voip->ended, (std::vector<event::CallEnded>{{false, false}}));
    // Both calls ran over the same connection.
    EXPECT_EQ(server.realtime().connectionCount(), 1);
}

TEST_F(CallChannelTest, SignOutClosesTheClientAndTheNextUserGetsHisOwn) {
    signInAccount();
    placeCall("c1");
    share("c1");
    run(voip->initializeCallEvents("c1"));
    ASSERT_TRUE(subscribed("c1"));

    // Signing out runs the fixture's call-side reset, which has to close the real-time client
    // along with the session.
    run(cubit->logout(false));
    settle();
    EXPECT_EQ(client(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return server.realtime().connectionCount() == 0; }));
    run(voip->initializeCallEvents("c1"));  // signed out: no client is made
    EXPECT_EQ(client(), nullptr);

    // A second account, so that a client kept from the first user would show up under the wrong
    // name.
    const int bob = server.store().addAccount(QStringLiteral("bob@example.test"),
                                              QString::fromLatin1(accounts::testkit::kAccountPassword),
                                              QStringLiteral("Bob"));
    ASSERT_TRUE(run(cubit->login("bob@example.test", accounts::testkit::kAccountPassword)));
    settle();
    placeCall("b1", bob);
    share("b1");
    run(voip->initializeCallEvents("b1"));
    ASSERT_TRUE(subscribed("b1"));
    // The server's own view of the subscriber proves whose connection it is; the engine's state
    // alone could not tell.
    EXPECT_EQ(server.realtime().subscribers(channelOf("b1")).front().user, QString::number(bob));
}

TEST_F(CallChannelTest, SignOutDuringASubscriptionLeavesNothingBehind) {
    signInAccount();
    placeCall("c1");
    share("c1");
    ScriptedFailure held;
    // The server keeps the token request unanswered, which stops the subscription halfway for as
    // long as the test needs.
    held.hold = true;
    server.script(QStringLiteral("/getChatSubscriptionToken"), held);
    QCoro::Task<void> subscribing = voip->initializeCallEvents("c1");
    // Waiting for the held request makes sure that the close falls in the middle of the
    // subscription and not before it.
    ASSERT_TRUE(
        waitUntil([&] { return server.heldCount(QStringLiteral("/getChatSubscriptionToken")) == 1; }));
    voip->closeCallEvents();
    // The token now arrives for a client that is gone. The task must still finish, without making
    // a new client or subscription.
    server.releaseHeld(QStringLiteral("/getChatSubscriptionToken"));
    run(std::move(subscribing));
    EXPECT_EQ(client(), nullptr);
    EXPECT_EQ(server.realtime().subscriberCount(channelOf("c1")), 0);
    // Being closed on the way is an expected end and must not be logged as a failure.
    EXPECT_FALSE(logged("_addSubscription failed"));
}

struct NoChannelCase {
    const char* name;
    bool signIn;
    std::optional<std::pair<const char*, ApiReply>> reply;
    const char* line;
};

TEST_F(CallChannelTest, WithoutClientOrTokenTheCallGoesOnWithoutItsChannel) {
    // The order counts. The signed-out case needs a session that has not begun, and the missing
    // address needs a client that has not been made. Once the second case has retried, the client
    // stays, and only the token is left to fail.
    const std::vector<NoChannelCase> cases{
        {"signedOut", false, {}, "Centrifuge client is not initialized"},
        {"noAddress", true, std::pair{"/getChatServiceHost", ApiReply::data(Json{{"webSocketUrl", nullptr}})},
         "WebSocket URL is null"},
        {"tokenRefused", true,
         std::pair{"/getChatSubscriptionToken", ApiReply::message(403, QStringLiteral("Not your call"))},
         "_addSubscription failed for chat:call:c1: "},
    };
    for (const NoChannelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Signs in once, at the first case that needs it; later cases go on with the same session.
        if (c.signIn && !cubit->state().isLoggedIn) {
            signInAccount();
        }
        placeCall("c1");
        if (c.reply) {
            answer(QString::fromLatin1(c.reply->first), c.reply->second);
        }
        run(voip->initializeCallEvents("c1"));
        // Each failure is only logged. The task still completes, because a call has to work
        // without its channel.
        EXPECT_TRUE(logged(c.line));
        EXPECT_FALSE(subscribed("c1"));
        if (c.signIn) {
            // The scripted answer has been used up by now, so the second try must succeed, which
            // shows that a failure leaves nothing behind that blocks it.
            run(voip->initializeCallEvents("c1"));  // the connect handler tries again
            EXPECT_TRUE(subscribed("c1"));
            // Releases the channel, so that the next case has to subscribe from the start and can
            // fail in its own way.
            run(voip->disposeCallEvents("c1"));
        }
        // Otherwise a line from an earlier case could satisfy the next one's check.
        lines.clear();
    }
}

}  // namespace
}  // namespace tandrell::calls::testkit
