/*
 * Sets up a complete call engine against an API double, with recorders in place of the parts that
 * touch the desktop, media and navigation. SetUp signs in, builds the shared CallCubit and the
 * engine, subscribes to both and runs the engine's setup, so a test starts idle with an empty
 * request list. A test then places a call with ring or connect, adds events, and reads the outcome
 * as short texts from phase and sharedText or as request counts. TearDown closes the engine before
 * anything it uses is taken away.
 */
#pragma once

#include "api_harness.h"
#include "calls/voip_cubit.h"
#include "core/device/device_info_service.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/console_line.h"
#include "platform/system/memory_secure_store.h"
#include "testing/calls/call_scenario.h"
#include "testing/calls/recording_seams.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrell::calls::testkit {

using tandrell::testkit::ApiReply;
using tandrell::testkit::ScriptedFailure;

// The call engine with recording seams, shortened timers and a relay that a test can hold, against the API
// double; engine lines and logger lines are both kept.
class VoipEngineFixture : public core::testkit::ApiHarness {
public:
    // The order matters. The base class provides the server and the repository used below, the
    // sink must be in place before the engine prints, and the subscription to callCubit comes
    // before the engine so that sharedHistory includes what its setup emits.
    void SetUp() override {
        ApiHarness::SetUp();
        core::DeviceInfoService::useStorage(std::make_shared<platform::system::MemorySecureStore>());
        previousSink = platform::system::setConsoleSink(
            [this](std::string_view line) { engineLines.emplace_back(line); });
        clientId = signIn();
        scenario = std::make_unique<tandrell::testkit::CallScenario>(server, clientId);
        callCubit = std::make_unique<CallCubit>(repository, logger, storage);
        callSubscription =
            callCubit->listen([this](const CallState& s) { sharedHistory.push_back(s.ongoingCall); });
        VoipCubit::Options options;
        options.connectivity = reachability.get();
        options.storage = storage;
        options.seams = seams.seams();
        // Read at each call, so a test can change signedIn while the engine is running.
        options.isSignedIn = [this] {
            return signedIn;
        };
        // Records the action first, so a test can see it in relayed while the gate still holds the
        // answer. The answer is false in each case.
        options.relayCallAction = [this](std::string action, Json) -> QCoro::Task<bool> {
            relayed.push_back(action);
            if (relayGate && !relayGate->settled()) {
                // A copy of the gate lives in the coroutine, so the wait does not depend on
                // relayGate keeping its value. Copies share their outcome: succeed on the member
                // wakes this waiter.
                const platform::async::Completion<> gate = *relayGate;
                QCoro::Task<void> waiting = gate.wait();
                co_await waiting;
            }
            co_return false;
        };
        options.readinessRepeatDelay = readinessDelay;
        options.reconcilePeriod = reconcilePeriod;
        engine = std::make_unique<VoipCubit>(nullptr, repository, *callCubit, callkeep, logger, options);
        phaseSubscription =
            engine->listen([this](const VoipState& s) { phases.push_back(phaseText(s.callState)); });
        tandrell::testkit::waitFor(engine->handleVoipSetup());
        // Drops the requests made by sign-in and setup, so the counts in a test start at zero.
        server.clearRequests();
    }
    void TearDown() override {
        // The engine closes first so that it starts no new work. The subscriptions and the sink go
        // after the short wait, because their callbacks write into this fixture.
        engine->close();
        // Requests the engine left running get their answers before the client they use goes.
        idle(std::chrono::milliseconds(60));
        phaseSubscription.cancel();
        callSubscription.cancel();
        platform::system::setConsoleSink(previousSink);
    }

    // A call placed at the double and handed to the engine as the chat engine does.
    std::string ring(tandrell::testkit::PlacedCall details = {}) {
        const QString callId = scenario->place(details);
        AppCallData record = AppCallData::fromJson(recordOf(callId));
        callCubit->canShowCallScreen(true);
        engine->add(event::IncomingCall{record});
        return callId.toStdString();
    }
    std::string ring(const char* callId) {
        tandrell::testkit::PlacedCall details;
        details.callId = QString::fromLatin1(callId);
        return ring(details);
    }
    // The same record handed over once more, as a second "incoming_call".
    void ringAgain(const std::string& callId) {
        // Places no new call at the double, so the id must belong to one placed before.
        engine->add(event::IncomingCall{AppCallData::fromJson(recordOf(QString::fromStdString(callId)))});
    }
    // A call placed at the double whose record is shared before the engine rings it.
    void shareBeforeRinging(const char* callId) {
        tandrell::testkit::PlacedCall details;
        details.callId = QString::fromLatin1(callId);
        const QString placed = server.calls().place(clientId, [&] {
            details.conversationId = scenario->conversation();
            return details;
        }());
        CallState shared = callCubit->state();
        // Leaves a ringing record in the shared state while the engine's phase is still idle,
        // which is the situation in which an accept or a reject is deferred.
        shared.ongoingCall = AppCallData::fromJson(recordOf(placed)).copyWith(CallStatus::ringing);
        callCubit->emit(shared);
    }
    // "none", or the shared record's uuid and status: "u1 ringing".
    std::string sharedText() const {
        const auto& shared = callCubit->state().ongoingCall;
        if (!shared) {
            return "none";
        }
        // The status text has a prefix: in "CallStatus.ringing" the dot is at index 10, so the cut
        // starts at 11 and leaves "ringing". Without a dot, npos + 1 wraps to 0 and the whole text
        // stays.
        std::string status = core::models::toString(shared->callStatus);
        return shared->uuid + " " + status.substr(status.find('.') + 1);
    }
    // Requests to the path about the call.
    std::size_t countFor(const char* path, const std::string& callId) const {
        std::size_t n = 0;
        for (const auto& request : server.requestsTo(QString::fromLatin1(path))) {
            // Requests without a JSON body, or about another call, add nothing; a repeated request
            // is counted again.
            n += request.json && request.json->value("callId", std::string()) == callId ? 1 : 0;
        }
        return n;
    }
    // The record the double published for the call.
    Json recordOf(const QString& callId) {
        // The call must exist at the double, since the lookup is dereferenced unchecked. The pin,
        // client name and token are fixed values that a test can find again in the recorded join.
        const Json& served = server.store().call(callId)->json;
        return Json{{"state", "incoming"},
                    {"uuid", callId.toStdString()},
                    {"caller_name", served.value("callerName", std::string())},
                    {"clientName", "Ann"},
                    {"callPin", "pin-4711"},
                    {"token", "gw-token-0815"},
                    {"endpoint", "ws://127.0.0.1:8188/janus"}};
    }
    // Waits until the listener has been given the current phase.
    void settlePhases() {
        // Deliveries can lag behind engine->state(), so the last recorded phase is compared with
        // the current one.
        ASSERT_TRUE(waitUntil([&] { return !phases.empty() && phases.back() == phase(); }));
    }
    std::string phase() const { return phaseText(engine->state().callState); }
    std::optional<CallStatus> sharedStatus() const {
        const auto& shared = callCubit->state().ongoingCall;
        return shared ? std::optional<CallStatus>(shared->callStatus) : std::nullopt;
    }
    std::size_t count(const char* path) const { return server.requestsTo(QString::fromLatin1(path)).size(); }
    // Looks in the console lines first and then in the logger's, so a test need not know which way
    // a line went.
    bool sawLine(const std::string& part) const {
        for (const auto& line : engineLines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return logged(part);
    }
    // Returns at once if the line was seen earlier in the test, so waiting for a second occurrence
    // of the same text does not work.
    bool waitLine(const std::string& part) {
        return waitUntil([&] { return sawLine(part); });
    }
    // Runs the loop for a short while, for checks that something did not happen.
    static void idle(std::chrono::milliseconds span = std::chrono::milliseconds(150)) {
        // The condition is never true, so this runs for the full span.
        tandrell::testkit::waitUntil([] { return false; }, span);
    }
    void script(const char* path, ApiReply reply, int times = 1) {
        answer(QString::fromLatin1(path), reply, times);
    }
    // The request is received but gets no answer until the test calls server.releaseHeld for the
    // path.
    void hold(const char* path) {
        ScriptedFailure held;
        held.hold = true;
        server.script(QString::fromLatin1(path), held);
    }
    // Rings a call and accepts it; waits until it is in call.
    std::string connect(const char* callId = nullptr) {
        // Ringing is awaited before the accept, because an accept in an earlier phase would be
        // deferred. EXPECT is used since a fatal assertion cannot stand in a function that returns
        // a value.
        const std::string uuid = callId ? ring(callId) : ring();
        EXPECT_TRUE(waitUntil([&] { return phase() == "ringing(" + uuid + ")"; }));
        engine->add(event::AcceptCall{});
        EXPECT_TRUE(waitUntil([&] { return phase() == "inCall(" + uuid + ")"; }));
        return uuid;
    }

    // Both durations are copied into the engine's options in SetUp, so changing them in a test
    // body has no effect on the engine. The long reconcile period keeps that timer from firing
    // during a test.
    std::chrono::milliseconds readinessDelay{300};
    std::chrono::milliseconds reconcilePeriod{std::chrono::minutes(10)};
    int clientId = 0;
    bool signedIn = true;
    std::vector<std::string> engineLines;
    std::vector<std::string> relayed;
    // Empty means the relay answers immediately; a test emplaces it to hold a teardown halfway.
    std::optional<platform::async::Completion<>> relayGate;
    std::vector<std::string> phases;
    std::vector<std::optional<AppCallData>> sharedHistory;
    tandrell::testkit::RecordingSeams seams;
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    CallkeepWrapper callkeep;
    platform::system::ConsoleSink previousSink;
    std::unique_ptr<tandrell::testkit::CallScenario> scenario;
    std::unique_ptr<CallCubit> callCubit;
    // Declared after callCubit, callkeep and the seams, so it is destroyed before them.
    std::unique_ptr<VoipCubit> engine;
    platform::state::Subscription phaseSubscription;
    platform::state::Subscription callSubscription;
};

}  // namespace tandrell::calls::testkit
