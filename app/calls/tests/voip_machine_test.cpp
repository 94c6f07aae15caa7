// The call engine's incoming, accept, reject and connected handlers against the API double, with recording
// seams.
#include "voip_engine_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace tandrell::calls::testkit {
namespace {

// One row of the table: act sends the events, and the rest describes the settled result. The phase
// and shared texts have the forms given by phase() and sharedText(). Lines and seam calls may come
// in any order.
struct MachineCase {
    const char* name;
    std::function<void(VoipEngineFixture&)> act;
    std::string phase;
    std::string shared;
    std::vector<std::pair<const char*, std::size_t>> requests;  // exact counts once settled
    std::vector<std::string> lines;                             // each seen
    std::vector<std::string> seamCalls;                         // each seen
    std::vector<std::string> absent = {};                       // lines never seen
};

class VoipMachine : public VoipEngineFixture, public ::testing::WithParamInterface<MachineCase> {};

TEST_P(VoipMachine, PhaseEventAndGuardGiveTheNextStep) {
    const MachineCase& c = GetParam();
    c.act(*this);
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& [path, n] : c.requests) {
            // While waiting, a count is only a lower bound, since a request too many cannot be
            // undone by waiting longer.
            if (count(path) < n) {
                return false;
            }
        }
        for (const auto& line : c.lines) {
            if (!sawLine(line)) {
                return false;
            }
        }
        return phase() == c.phase && sharedText() == c.shared;
    })) << "phase "
        << phase() << ", shared " << sharedText();
    // Gives late work time to appear before the exact comparison. Without it, an expected count of
    // 0 would be met before the engine had a chance to send anything.
    idle();
    EXPECT_EQ(phase(), c.phase);
    EXPECT_EQ(sharedText(), c.shared);
    for (const auto& [path, n] : c.requests) {
        EXPECT_EQ(count(path), n) << path;
    }
    for (const auto& call : c.seamCalls) {
        EXPECT_TRUE(seams.saw(call)) << call;
    }
    for (const auto& line : c.absent) {
        EXPECT_FALSE(sawLine(line)) << line;
    }
}

// Cases call this before the next event, because an accept or reject that arrives before the
// ringing phase is deferred and would take another path.
void waitRinging(VoipEngineFixture& f, const char* uuid) {
    ASSERT_TRUE(
        tandrell::testkit::waitUntil([&] { return f.phase() == std::string("ringing(") + uuid + ")"; }));
}

const MachineCase kMachineCases[] = {
    {"ringFromIdle",
     [](VoipEngineFixture& f) { f.ring("u1"); },
     "ringing(u1)",
     "u1 ringing",
     {{"/acknowledgeCallPush", 1}, {"/updateCallStatus", 1}, {"/acceptCall", 0}},
     {"[VoipCubit] _onIncomingCall u1", "[VoipCubit] Emitted ringing"},
     {"toast u1 Support Agent", "dialog u1"}},
    {"duplicateRingIsAcknowledgedAgain",
     [](VoipEngineFixture& f) {
         // The second delivery of u1 changes neither phase nor record but is acknowledged again,
         // hence 2 acknowledgements.
         f.ring("u1");
         waitRinging(f, "u1");
         f.ringAgain("u1");
     },
     "ringing(u1)",
     "u1 ringing",
     {{"/acknowledgeCallPush", 2}},
     {"[VoipCubit] Duplicate incoming call ignored (native ring continues)"},
     {}},
    {"foreignRingIsIgnoredUnacknowledged",
     [](VoipEngineFixture& f) {
         // Another call arriving while u1 is live is dropped without an acknowledgement, so the
         // count stays at 1.
         f.ring("u1");
         waitRinging(f, "u1");
         f.ring("u2");
     },
     "ringing(u1)",
     "u1 ringing",
     {{"/acknowledgeCallPush", 1}},
     {"[VoipCubit] Incoming call u2 ignored; live call u1 is already active"},
     {}},
    {"acceptWhileRinging",
     [](VoipEngineFixture& f) {
         // The usual path: ringing, connecting, inCall. Readiness is signalled twice, the second
         // time after readinessDelay, so this case settles only once that delay has passed.
         f.ring("u1");
         waitRinging(f, "u1");
         f.engine->add(event::AcceptCall{});
     },
     "inCall(u1)",
     "u1 connected",
     {{"/acceptCall", 1}, {"/signalClientReadyForRemoteControl", 2}},
     {"[VoipCubit] _onAcceptCall callState=ringing(u1)",
      "[VoipCubit] markCallAsAnswered: backend accept succeeded for u1",
      "[VoipCubit] Call accepted → connecting", "[VoipCubit] Janus connected → inCall"},
     {"dismissToast", "setup u1"}},
    {"acceptBeforeRingIsDeferredThenCarriedOut",
     [](VoipEngineFixture& f) {
         // The record is shared but the phase is idle, so the engine remembers the accept for u1.
         // When the ring arrives with the same uuid, it carries the accept out without a second
         // event.
         f.shareBeforeRinging("u1");
         f.engine->add(event::AcceptCall{});
         f.ringAgain("u1");
     },
     "inCall(u1)",
     "u1 connected",
     {{"/acceptCall", 1}},
     {"[VoipCubit] Accept deferred for u1: state is not ringing yet (callState=_Idle, ongoingCall=u1)",
      "[VoipCubit] Skipping incoming FSI for u1 (already accepted or connecting)",
      "[VoipCubit] Auto-accepting deferred call u1"},
     {"toast u1 Support Agent", "dialog u1", "setup u1"}},
    {"deferredAcceptBeatsDeferredReject",
     [](VoipEngineFixture& f) {
         // Both answers are pending for u1 when it rings. The accept wins although the reject came
         // first, so no /endCall is sent and no auto-reject line appears.
         f.shareBeforeRinging("u1");
         f.engine->add(event::RejectCall{true, true});
         f.engine->add(event::AcceptCall{});
         f.ringAgain("u1");
     },
     "inCall(u1)",
     "u1 connected",
     {{"/acceptCall", 1}, {"/endCall", 0}},
     {"[VoipCubit] Reject deferred for u1: state is not ringing yet (callState=_Idle, ongoingCall=u1)",
      "[VoipCubit] Auto-accepting deferred call u1"},
     {"setup u1"},
     {"Auto-rejecting"}},
    {"staleDeferredAcceptIsDropped",
     [](VoipEngineFixture& f) {
         // A remembered accept is tied to its uuid. The one for u0 does not match the incoming u1,
         // so it is discarded and u1 keeps ringing.
         f.shareBeforeRinging("u0");
         f.engine->add(event::AcceptCall{});
         f.ring("u1");
     },
     "ringing(u1)",
     "u1 ringing",
     {{"/acceptCall", 0}},
     {"[VoipCubit] Discarding stale _pendingAcceptForUUID=u0 (incoming uuid=u1)"},
     {}},
    {"deferredRejectIsCarriedOut",
     [](VoipEngineFixture& f) {
         // After a reject the shared record stays with status ended, whereas an ended call leaves
         // none.
         f.shareBeforeRinging("u1");
         f.engine->add(event::RejectCall{true, true});
         f.ringAgain("u1");
     },
     "idle",
     "u1 ended",
     {{"/endCall", 1}, {"/acceptCall", 0}},
     {"[VoipCubit] Auto-rejecting deferred call u1",
      "[VoipCubit] Call rejected → idle (desktop background cleanup done)"},
     {"dismissDialog", "disposeAudio u1"}},
    {"rejectWhileRingingOnTheCallPage",
     [](VoipEngineFixture& f) {
         // Starting on the call page makes the navigation visible: the reject has to lead to
         // /chats.
         f.seams.router->at = "/call";
         f.ring("u1");
         waitRinging(f, "u1");
         f.engine->add(event::RejectCall{true, true});
     },
     "idle",
     "u1 ended",
     {{"/endCall", 1}},
     {"[VoipCubit] Call rejected → idle (desktop background cleanup done)"},
     {"clearGrant", "dismissDialog", "dismissToast", "go /chats", "disposeAudio u1", "disposeScreen u1"}},
    {"rejectWhileConnected",
     [](VoipEngineFixture& f) {
         // Rejecting also works once the call is connected; it still sends one /endCall and
         // releases both audio and screen.
         f.connect("u1");
         f.engine->add(event::RejectCall{false, true});
     },
     "idle",
     "u1 ended",
     {{"/endCall", 1}},
     {"[VoipCubit] Call rejected → idle"},
     {"clearGrant", "disposeAudio u1", "disposeScreen u1"}},
    {"connectedOutsideConnectingDoesNothing",
     [](VoipEngineFixture& f) {
         // CallConnected takes effect only from the connecting phase. Here it is logged, and
         // neither the phase nor the readiness count moves.
         f.ring("u1");
         waitRinging(f, "u1");
         f.engine->add(event::CallConnected{});
     },
     "ringing(u1)",
     "u1 ringing",
     {{"/signalClientReadyForRemoteControl", 0}},
     {"[VoipCubit] _onCallConnected callState=ringing(u1)"},
     {}},
    {"acceptDuringATeardownIsIgnored",
     [](VoipEngineFixture& f) {
         // The gate holds the relay inside the CallEnded handler. Since add starts handlers at
         // once, the accept meets a teardown still in progress and is ignored; succeed then lets
         // the teardown finish.
         f.relayGate.emplace();
         f.ring("u1");
         waitRinging(f, "u1");
         f.engine->add(event::CallEnded{true, false});
         f.engine->add(event::AcceptCall{});
         f.relayGate->succeed();
     },
     "idle",
     "none",
     {{"/acceptCall", 0}},
     {"[VoipCubit] _onAcceptCall: ignored; call teardown already in progress",
      "[VoipCubit] Call ended → idle"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, VoipMachine, ::testing::ValuesIn(kMachineCases),
                         [](const auto& info) { return std::string(info.param.name); });

class VoipAcceptTest : public VoipEngineFixture {};

TEST_F(VoipAcceptTest, AnEndingWhileTheServerHoldsTheAcceptStopsItBeforeTheJoin) {
    hold("/acceptCall");
    const std::string uuid = ring("u1");
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(u1)"; }));
    engine->add(event::AcceptCall{});
    // The accept must have reached the server before the call is ended, otherwise the engine might
    // stop at an earlier check than the one meant here.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/acceptCall")) == 1; }));
    engine->add(event::CallEnded{false, false});
    ASSERT_TRUE(waitLine("[VoipCubit] Call ended → idle"));
    server.releaseHeld(QStringLiteral("/acceptCall"));
    // The server did accept (accepted=true), but the call ended during the wait, so the engine
    // checks again after the answer and does not join.
    ASSERT_TRUE(waitLine("[VoipCubit] Accept aborted after markCallAsAnswered for u1 (accepted=true)"));
    EXPECT_TRUE(seams.media->joins.empty());
    EXPECT_EQ(phase(), "idle");

    // The accept's exit cleared the abort flag: the next call is accepted as usual.
    ring("u2");
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(u2)"; }));
    engine->add(event::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return phase() == "inCall(u2)"; }));
    // Exactly one join in the whole test, which shows that u1 did not join and that u2 was given
    // its own credentials.
    ASSERT_EQ(seams.media->joins.size(), 1u);
    EXPECT_EQ(seams.media->joins[0].uuid, "u2");
    EXPECT_EQ(seams.media->joins[0].pin, "pin-4711");
    EXPECT_EQ(seams.media->joins[0].clientName, "Ann");
}

TEST_F(VoipAcceptTest, ARejectDuringTheJoinReleasesWhatTheLateJoinGot) {
    // Holds the media setup so that the reject can overtake a join already under way.
    seams.media->setupGate.emplace();
    const std::string uuid = ring("u1");
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(u1)"; }));
    engine->add(event::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return seams.saw("setup u1"); }));
    engine->add(event::RejectCall{false, true});
    ASSERT_TRUE(waitLine("[VoipCubit] Call rejected → idle (desktop background cleanup done)"));
    // The reject has made its own releases by now. Entries from this index on belong to the late
    // join.
    const std::size_t releasedAt = seams.log->size();
    seams.media->setupGate->succeed();
    ASSERT_TRUE(waitLine("[VoipCubit] Accept aborted after audio bridge for u1: the phase is idle"));
    ASSERT_TRUE(waitUntil([&] { return seams.log->back() == "disposeScreen u1"; }));
    const std::vector<std::string> after(seams.log->begin() + static_cast<std::ptrdiff_t>(releasedAt),
                                         seams.log->end());
    // The join still completes after the reject, so it obtains audio that the earlier release
    // could not cover. The order is therefore joined, audio released, then screen released.
    EXPECT_EQ(after, (std::vector<std::string>{"joined u1", "disposeAudio u1", "disposedAudio u1",
                                               "disposeScreen u1"}));
    EXPECT_EQ(phase(), "idle");
    // A join cut short by the user's reject is no failure, so no notice is shown.
    EXPECT_FALSE(seams.saw("notice callConnectFailed"));
}

// A 409 on accept does not settle the matter by itself. The engine goes by the status the server
// holds: Finished stops the accept, Ringing lets it go on to the join.
TEST_F(VoipAcceptTest, AFinalStateAnswerLetsTheServersStatusDecide) {
    struct Case {
        const char* serverStatus;
        bool joins;
    };
    for (const Case c : {Case{"Finished", false}, Case{"Ringing", true}}) {
        SCOPED_TRACE(c.serverStatus);
        // Each round uses its own id, so a line or phase left by the first round cannot satisfy a
        // wait in the second.
        const std::string uuid = ring(c.joins ? "joins" : "stays");
        ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(" + uuid + ")"; }));
        script("/acceptCall", ApiReply::message(409, QStringLiteral("Call is already in a final state")));
        scenario->setServerStatus(QString::fromStdString(uuid), QString::fromLatin1(c.serverStatus));
        // The recorded joins add up over the rounds, so each one compares with its starting count.
        const std::size_t joinsBefore = seams.media->joins.size();
        engine->add(event::AcceptCall{});
        if (c.joins) {
            ASSERT_TRUE(waitUntil([&] { return phase() == "inCall(" + uuid + ")"; }));
            EXPECT_EQ(seams.media->joins.size(), joinsBefore + 1);
        } else {
            ASSERT_TRUE(waitLine("[VoipCubit] Accept aborted: backend already final (Finished) for " + uuid));
            // The aborted accept leaves the call in connecting. It does not tear the call down
            // itself, which is why the round ends with a CallEnded event that returns the engine
            // to idle.
            EXPECT_EQ(phase(), "connecting(" + uuid + ")");
            EXPECT_EQ(sharedText(), uuid + " connecting");
            EXPECT_EQ(seams.media->joins.size(), joinsBefore);
        }
        EXPECT_TRUE(sawLine("acceptCall skipped for " + uuid + ": Call is already in a final state"));
        engine->add(event::CallEnded{false, false});
        ASSERT_TRUE(waitUntil([&] { return phase() == "idle"; }));
    }
}

TEST_F(VoipAcceptTest, AFailedJoinEndsTheCallWithANotice) {
    // The server accepts the call but the media setup throws no result the engine can use, so the
    // engine ends the call by itself: the user gets a notice, the shared record is removed and the
    // server is told.
    seams.media->failSetup = true;
    const std::string uuid = ring("u1");
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(u1)"; }));
    engine->add(event::AcceptCall{});
    ASSERT_TRUE(waitLine("[VoipCubit] Call ended → idle"));
    EXPECT_TRUE(seams.saw("notice callConnectFailed"));
    EXPECT_EQ(phase(), "idle");
    EXPECT_EQ(sharedText(), "none");
    ASSERT_TRUE(waitUntil([&] { return countFor("/endCall", uuid) >= 1; }));
}

TEST_F(VoipAcceptTest, ReadinessIsSignalledAgainOnlyWhileTheCallLasts) {
    const std::string first = connect();
    // The second signal is awaited while the call is still up; ending it sooner would suppress
    // that signal, as the second half shows.
    ASSERT_TRUE(waitUntil([&] { return countFor("/signalClientReadyForRemoteControl", first) == 2; }));
    engine->add(event::CallEnded{false, false});
    // The whole teardown, the call's channel released included: an accept during it is ignored.
    ASSERT_TRUE(waitLine("[VoipCubit] Call ended → idle"));

    // Ended at once, well before the second signal is due: the timer finds the call gone.
    const std::string second = connect();
    engine->add(event::CallEnded{false, false});
    ASSERT_TRUE(waitUntil([&] { return phase() == "idle"; }));
    // Waits 600 ms with the default delay of 300 ms, long enough for the repeat to have fired. The
    // count of 1 is the signal sent on connecting.
    idle(readinessDelay * 2);
    EXPECT_EQ(countFor("/signalClientReadyForRemoteControl", second), 1u);
}

}  // namespace
}  // namespace tandrell::calls::testkit
