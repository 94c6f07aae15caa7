/*
 * Signs a user in and out and checks that the call side of the application is wiped on the way:
 * the ongoing call held in memory and both persisted call states. Real call and VoIP cubits share
 * the fixture's repository and storage, and the AuthCubit reaches them through its resetCallSide
 * option. The call has to be planted and seen in storage before the sign-out, or the checks would
 * prove nothing.
 */
#include "session_fixture.h"

#include "accounts/call_side_reset.h"
#include "calls/call_cubit.h"
#include "calls/voip_cubit.h"

namespace tandrell::accounts::testkit {
namespace {

class CallSideResetTest : public SessionFixture {};

TEST_F(CallSideResetTest, SignOutClearsTheCallRecordAndBothStoredCallStates) {
    // The engine's entry as an earlier run left it; the engine itself writes one only on a change.
    storage->seed(QString::fromLatin1(calls::VoipCubit::kStorageKey), Json::object());
    calls::CallCubit callCubit(repository, logger, storage);
    tandrell::testkit::ScriptedReachability connectivity;  // Wi-Fi throughout
    calls::CallkeepWrapper callkeep;
    calls::VoipCubit::Options voipOptions;
    voipOptions.connectivity = &connectivity;
    voipOptions.storage = storage;
    calls::VoipCubit voip(nullptr, repository, callCubit, callkeep, logger, voipOptions);

    calls::CallState withCall = callCubit.state();
    withCall.ongoingCall = calls::AppCallData{};
    withCall.ongoingCall->state = "ringing";
    withCall.ongoingCall->uuid = "call-1";
    withCall.ongoingCall->callStatus = core::models::CallStatus::ringing;
    callCubit.emit(withCall);
    // Emitting the state is what persists it. Both entries must exist at this point, since the
    // later checks are that they are gone.
    ASSERT_TRUE(waitUntil([&] { return storage->read(QStringLiteral("CallCubit")).has_value(); }));
    ASSERT_TRUE(storage->read(QStringLiteral("VoipCubit")).has_value());

    start([&](AuthCubit::Options& o) { o.resetCallSide = callSideReset(voip, callCubit); });
    ASSERT_TRUE(run(cubit->login("ann@example.test", "Pass word 1")));
    // Drops the sign-in's own requests, so the loop at the end looks at the sign-out's traffic
    // alone.
    server.clearRequests();
    run(cubit->logout(false));
    EXPECT_FALSE(callCubit.state().ongoingCall);
    EXPECT_FALSE(callCubit.state().showCallScreen);
    EXPECT_FALSE(storage->read(QStringLiteral("CallCubit")).has_value());
    EXPECT_FALSE(storage->read(QStringLiteral("VoipCubit")).has_value());
    EXPECT_FALSE(cubit->state().isLoggedIn);
    // The server is not told about the call again.
    for (const auto& request : server.requests()) {
        EXPECT_FALSE(request.path.contains(QStringLiteral("Call"))) << request.path.toStdString();
    }
}

}  // namespace
}  // namespace tandrell::accounts::testkit
