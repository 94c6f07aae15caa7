// The call engine's endings and the call-end reconciler against the API double, with recording seams.
#include "voip_engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tandrell::calls::testkit {
namespace {

// Takes the call engine through its ways of ending a call and checks what each leaves behind in
// the phases, the shared record, the seam log and the server's requests. The teardown tests bring
// a call to ringing or connected, add an ending event, and wait for a log line or a condition
// before checking. Gates and held replies stop a teardown or a poll half way, so that another
// event can land inside it. The reconciler tests use a longer period and schedule the polling
// directly, then count its requests.
class VoipTeardownTest : public VoipEngineFixture {
public:
    // Position of the entry in the seam log, or the log's size when it is not there.
    std::size_t at(const std::string& entry) const {
        // A missing entry ranks after every present one, so a chain of EXPECT_LT must end with a
        // comparison against the log's size to prove that its last entry exists.
        const auto& log = *seams.log;
        return static_cast<std::size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
    }
    // Searches the history because the mark is short-lived: by the end of a teardown the current
    // record may already be cleared. A cleared record appears as an empty entry, hence the check
    // before it is read.
    bool sharedWasMarkedEnded(const std::string& uuid) const {
        return std::any_of(sharedHistory.begin(), sharedHistory.end(), [&](const auto& record) {
            return record && record->uuid == uuid && record->callStatus == CallStatus::ended;
        });
    }
};

TEST_F(VoipTeardownTest, AConnectedCallEndsInOneOrderedTeardown) {
    const std::string uuid = connect("u1");
    // Lets the phases of connecting arrive before both logs are cleared, so that the exact
    // comparison below sees the teardown alone.
    settlePhases();
    seams.log->clear();
    phases.clear();
    // The reconciler's first tick and the background "/endCall" overlap; its status is read after the end.
    hold("/getCallStatus");
    engine->add(event::CallEnded{false, true});
    ASSERT_TRUE(waitLine("[VoipCubit] Call ended → idle"));
    ASSERT_TRUE(waitUntil([&] { return !phases.empty() && phases.back() == "idle"; }));
    EXPECT_EQ(phases, (std::vector<std::string>{"ended(u1)", "idle"}));
    EXPECT_TRUE(sharedWasMarkedEnded(uuid));
    EXPECT_EQ(sharedText(), "none");
    EXPECT_FALSE(callCubit->state().showCallScreen);
    EXPECT_EQ(relayed, std::vector<std::string>{"reroute"});
    // The grant goes first, the media last.
    EXPECT_LT(at("clearGrant"), at("dismissToast"));
    // The seam logs disposeAudio when the release starts and disposedAudio when it is done. The
    // screen share is compared with the second, so it must wait for the audio to finish.
    EXPECT_LT(at("dismissToast"), at("disposeAudio u1"));
    EXPECT_LT(at("disposedAudio u1"), at("disposeScreen u1"));
    EXPECT_LT(at("disposeScreen u1"), seams.log->size());
    // "/endCall" in the background, and the reconciler's first tick at once, until the server is final.
    ASSERT_TRUE(waitUntil([&] {
        return countFor("/endCall", uuid) >= 1 && server.heldCount(QStringLiteral("/getCallStatus")) == 1;
    }));
    server.releaseHeld(QStringLiteral("/getCallStatus"));
    // The poller removes itself once it reads a final status, so this turning false is the sign
    // that the released reply was handled.
    ASSERT_TRUE(waitUntil([&] { return !engine->reconcilingCallEnd(uuid); }));
    EXPECT_TRUE(sawLine("[VoipCubit] reconcile: u1 already final on backend (Hangup); disposing poller"));
}

TEST_F(VoipTeardownTest, ARemoteEndWhileRingingLeavesTheSharedRecordUnmarked) {
    const std::string uuid = ring("u1");
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(u1)"; }));
    // The call was never connected, and here the shared record goes straight to none without
    // passing through ended.
    engine->add(event::CallEnded{true, false});
    ASSERT_TRUE(waitLine("[VoipCubit] Call ended → idle"));
    EXPECT_FALSE(sharedWasMarkedEnded(uuid));
    EXPECT_EQ(sharedText(), "none");
    EXPECT_TRUE(seams.saw("dismissToast"));
    EXPECT_TRUE(seams.saw("disposeAudio u1"));
}

TEST_F(VoipTeardownTest, IdleAndDuplicateEndingsAreIgnored) {
    engine->add(event::CallEnded{false, false});
    // No wait is needed, because an ending without a call is turned away inside add itself. It
    // must not start a reconciler either.
    EXPECT_TRUE(sawLine("[VoipCubit] Call ended ignored: no active call"));
    EXPECT_FALSE(sawLine("reconcile:"));

    // The gate keeps the first ending suspended at its relay, so the second arrives while the
    // first is still running.
    relayGate.emplace();
    ring("u1");
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(u1)"; }));
    engine->add(event::CallEnded{true, false});
    engine->add(event::CallEnded{true, false});
    EXPECT_TRUE(sawLine("[VoipCubit] _onCallEnded: teardown already in flight, ignoring duplicate"));
    relayGate->succeed();
    ASSERT_TRUE(waitLine("[VoipCubit] Call ended → idle"));
    // A single relay shows that the duplicate was dropped and not merely queued behind the first.
    EXPECT_EQ(relayed.size(), 1u);

    // Both flags are clear again: the next call is accepted.
    connect("u2");
}

// An ending that was suspended must check again, once it resumes, which call is current. Here u1's
// ending waits at the relay while u1 is rejected and u2 starts to ring, so the resumed ending may
// clean up what belongs to u1 but must leave u2's phase, record and media alone.
TEST_F(VoipTeardownTest, ANewerCallRingingMidTeardownKeepsItsPhaseRecordAndMedia) {
    relayGate.emplace();
    ring("u1");
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(u1)"; }));
    engine->add(event::CallEnded{true, false});
    // The ending reaches the relay within add, so it is already waiting there when the next event
    // is added.
    ASSERT_EQ(relayed.size(), 1u);
    // The user declines meanwhile and the next call rings while the ending waits for the relay.
    engine->add(event::RejectCall{true, true});
    ASSERT_TRUE(waitLine("[VoipCubit] Call rejected → idle"));
    ring("u2");
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(u2)" && sharedText() == "u2 ringing"; }));
    // Phases of u2 still on their way are let through before clearing, so anything recorded later
    // comes from the resumed ending.
    settlePhases();
    phases.clear();
    relayGate->succeed();
    ASSERT_TRUE(waitLine("[VoipCubit] Call ended → idle"));

    EXPECT_TRUE(sawLine("[VoipCubit] _onCallEnded: skipping ended(u1) emit; cubit has advanced to u2."));
    EXPECT_TRUE(sawLine("a newer call (u2) has taken over from u1."));
    EXPECT_TRUE(sawLine("skipping VoipCallState.idle reset; cubit moved on to u2 from u1."));
    // The streamed message is evaluated only on failure, when the list has an entry, so front() is
    // not called on an empty list.
    EXPECT_TRUE(phases.empty()) << phases.front();
    EXPECT_EQ(phase(), "ringing(u2)");
    EXPECT_EQ(sharedText(), "u2 ringing");
    EXPECT_FALSE(seams.saw("disposeAudio u2"));
    EXPECT_TRUE(seams.saw("disposeAudio u1"));
    // The older call is still followed up on the server, although a newer one has taken its place.
    ASSERT_TRUE(waitUntil([&] { return countFor("/getCallStatus", "u1") >= 1; }));
}

TEST_F(VoipTeardownTest, AConnectedRejectWhoseEndCallFailsStillTearsDown) {
    const std::string uuid = connect("u1");
    script("/endCall", ApiReply::message(500, QStringLiteral("call store down")));
    engine->add(event::RejectCall{false, true});
    // The phase is idle as soon as add returns; the request and the media release go on in the
    // background. The later log lines mark their progress.
    EXPECT_EQ(phase(), "idle");
    ASSERT_TRUE(waitLine("[VoipCubit] reject cleanup: endIncomingCall failed: "));
    ASSERT_TRUE(waitLine("[VoipCubit] Call rejected → idle (desktop background cleanup done)"));
    // A reject leaves the record in place as ended, whereas the endings by CallEnded above clear
    // it to none.
    EXPECT_EQ(sharedText(), "u1 ended");
    EXPECT_TRUE(seams.saw("clearGrant"));
    EXPECT_TRUE(seams.saw("disposeAudio u1"));
    EXPECT_TRUE(seams.saw("disposeScreen u1"));
    EXPECT_TRUE(sawLine("[VoipCubit] reconcile: scheduling backend reconciliation for u1"));
    ASSERT_TRUE(waitUntil([&] { return countFor("/getCallStatus", uuid) >= 1; }));
}

// Media of two calls must not overlap. The gate holds u1's audio release open while u2 is
// accepted, so u2's setup may start only after that release has finished, even though its accept
// request has already gone out.
TEST_F(VoipTeardownTest, ANewJoinWaitsForTheRunningReleaseOfAnotherCallsMedia) {
    connect("u1");
    seams.media->disposalGate.emplace();
    engine->add(event::RejectCall{false, true});
    ASSERT_TRUE(waitUntil([&] { return seams.saw("disposeAudio u1"); }));
    ring("u2");
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(u2)"; }));
    engine->add(event::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return countFor("/acceptCall", "u2") == 1; }));
    // A missing setup proves nothing until the event loop has had time to run a premature one.
    idle();
    EXPECT_FALSE(seams.saw("setup u2"));
    seams.media->disposalGate->succeed();
    ASSERT_TRUE(waitUntil([&] { return phase() == "inCall(u2)"; }));
    EXPECT_LT(at("disposedAudio u1"), at("setup u2"));
    // The release that was under way belongs to u1 and must not reach the media set up for u2.
    EXPECT_FALSE(seams.saw("disposeAudio u2"));
}

// A screen share that fails to close is logged, and the ending still reaches idle with the shared
// record cleared.
TEST_F(VoipTeardownTest, FailedMediaStepsAreLoggedAndTheTeardownGoesOn) {
    seams.media->failScreenShare = true;
    connect("u1");
    engine->add(event::CallEnded{false, false});
    ASSERT_TRUE(waitLine("[VoipCubit] Call ended → idle"));
    EXPECT_TRUE(sawLine("[VoipCubit] disposeScreenShare failed: "));
    EXPECT_EQ(phase(), "idle");
    EXPECT_EQ(sharedText(), "none");
}

// Without a session the ending skips the status polling altogether: no poller is registered and no
// status request is sent.
TEST_F(VoipTeardownTest, NoReconcilerWithoutASession) {
    signedIn = false;
    ring("u1");
    ASSERT_TRUE(waitUntil([&] { return phase() == "ringing(u1)"; }));
    engine->add(event::CallEnded{true, false});
    ASSERT_TRUE(waitLine("[VoipCubit] reconcile: skip u1 (not logged in)"));
    EXPECT_FALSE(engine->reconcilingCallEnd("u1"));
    EXPECT_EQ(count("/getCallStatus"), 0u);
}

struct ReconcileCase {
    const char* name;
    std::optional<const char*> scriptedStatus;  // every status answer; none: the double's own record
    const char* initialStatus;                  // the double's record when nothing is scripted
    // Takes precedence over scriptedStatus: each status request is then answered with a 500.
    bool statusFails;
    std::size_t statusRequests;
    std::size_t endCalls;
    // May be a fragment, as the check looks for it within the logged lines.
    std::string line;
};

// Long enough that a tick's requests on the loopback are back before the next tick starts.
class VoipReconcilerTimers : public VoipEngineFixture {
public:
    void SetUp() override {
        // Set before the base SetUp so that the period is in place while the fixture is being
        // built. With the first tick at once, six attempts span five periods, about 1.25 seconds.
        reconcilePeriod = std::chrono::milliseconds(250);
        VoipEngineFixture::SetUp();
    }
};

// Keeps the parameter apart from the timing, so that a plain TEST_F can use the longer period too.
class VoipReconciler : public VoipReconcilerTimers, public ::testing::WithParamInterface<ReconcileCase> {};

TEST_P(VoipReconciler, AsksUntilFinalOrTheBudgetIsSpent) {
    const ReconcileCase& c = GetParam();
    tandrell::testkit::PlacedCall details;
    details.callId = QStringLiteral("r1");
    scenario->place(details);
    scenario->setServerStatus(QStringLiteral("r1"), QString::fromLatin1(c.initialStatus));
    if (c.statusFails) {
        script("/getCallStatus", ApiReply::message(500, QStringLiteral("status store down")), -1);
    } else if (c.scriptedStatus) {
        // Starts from the double's own record and replaces the status alone, so the rest of the
        // answer keeps its usual shape.
        Json served = server.store().call(QStringLiteral("r1"))->json;
        served["callStatus"] = *c.scriptedStatus;
        script("/getCallStatus", ApiReply::data(served), -1);
        // The forced end succeeds, but the scripted status never changes, so the call stays
        // non-final until the attempts run out.
        script("/endCall", ApiReply::data(Json{{"callId", "r1"}}), -1);
    }
    engine->scheduleCallEndReconciliation("r1");
    // The second request for the same call must join the running poller. With two pollers, the
    // case that is final at once would count two status requests and not one.
    engine->scheduleCallEndReconciliation("r1");
    EXPECT_TRUE(sawLine("[VoipCubit] reconcile: already scheduled for r1"));
    ASSERT_TRUE(waitUntil([&] { return !engine->reconcilingCallEnd("r1"); }));
    // Leaves time for a stray late request to arrive before the exact counts are taken.
    idle(std::chrono::milliseconds(100));
    EXPECT_EQ(count("/getCallStatus"), c.statusRequests);
    EXPECT_EQ(count("/endCall"), c.endCalls);
    EXPECT_TRUE(sawLine(c.line)) << c.line;
}

// A final status ends the polling after one request and forces no end. A readable non-final status
// costs one status request and one "/endCall" per attempt, so six attempts give 6 and 6. When the
// status cannot be read, the attempts are spent as well, but no end is forced, giving 6 and 0. The
// comparison is case-sensitive: "Finished" is final and "finished" is not.
const ReconcileCase kReconcileCases[] = {
    {"finalAtTheFirstTick", std::nullopt, "Finished", false, 1, 0,
     "[VoipCubit] reconcile: r1 already final on backend (Finished); disposing poller"},
    {"stuckRinging", "Ringing", "Ringing", false, 6, 6,
     "Call r1 is still not final on the server after 6 reconcile attempts (last status: Ringing)"},
    {"notAnswerIsNotFinal", "Not Answer", "Ringing", false, 6, 6,
     "[VoipCubit] reconcile: r1 stuck non-final on backend (Not Answer) on attempt 6 — forcing /endCall"},
    {"onlyExactTextsAreFinal", "finished", "Ringing", false, 6, 6,
     "[VoipCubit] reconcile: attempt budget exhausted for r1; disposing poller"},
    {"statusFailuresAreRetried", std::nullopt, "Ringing", true, 6, 0, "(last status: unknown)"},
};

// The row's name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, VoipReconciler, ::testing::ValuesIn(kReconcileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoipReconcilerTimers, TicksOverlapAndCloseCancelsThem) {
    tandrell::testkit::PlacedCall details;
    details.callId = QStringLiteral("r1");
    scenario->place(details);
    ScriptedFailure held;
    held.hold = true;
    // Holds every status request, not just the first, so that several can be pending together.
    held.times = -1;
    server.script(QStringLiteral("/getCallStatus"), held);
    engine->scheduleCallEndReconciliation("r1");
    // A tick whose request has not come back does not keep the next from starting.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getCallStatus")) >= 2; }));
    // Closing with requests still pending must drop the poller at once, without waiting for their
    // replies.
    engine->close();
    EXPECT_FALSE(engine->reconcilingCallEnd("r1"));
    EXPECT_TRUE(seams.saw("closeConsent"));
    // Counted before the release, so that a tick set off by the late replies would show as a
    // higher number.
    const std::size_t asked = count("/getCallStatus");
    server.releaseHeld(QStringLiteral("/getCallStatus"));
    idle();
    EXPECT_EQ(count("/getCallStatus"), asked);
}

}  // namespace
}  // namespace tandrell::calls::testkit
