#include "api_harness.h"
#include "calls/call_cubit.h"
#include "core/device/device_info_service.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "testing/support/wait_for.h"

namespace tandrell::calls {
namespace {

using tandrell::testkit::ApiReply;

class AcceptCallTest : public core::testkit::ApiHarness {
protected:
    void SetUp() override {
        ApiHarness::SetUp();
        core::DeviceInfoService::useStorage(std::make_shared<platform::system::MemorySecureStore>());
        cubit = std::make_unique<CallCubit>(repository, logger,
                                            std::make_shared<platform::state::MemoryHydratedStorage>());
    }
    void withCall(const std::string& uuid) {
        CallState state;
        state.ongoingCall = AppCallData{.state = "s", .uuid = uuid, .callStatus = CallStatus::ringing};
        cubit->emit(state);
    }
    bool warned(const std::string& line) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(line) != std::string::npos; });
    }
    std::unique_ptr<CallCubit> cubit;
};

TEST_F(AcceptCallTest, WithoutACallSendsNothing) {
    signIn();
    EXPECT_FALSE(tandrell::testkit::waitFor(cubit->acceptCall()));
    EXPECT_TRUE(server.requestsTo("/acceptCall").empty());
}

TEST_F(AcceptCallTest, AcceptsTheCurrentCallWithTheDeviceId) {
    const int client = signIn();
    server.store().addCall(QStringLiteral("call-1"), client, 5, QStringLiteral("Agent"));
    withCall("call-1");
    EXPECT_TRUE(tandrell::testkit::waitFor(cubit->acceptCall()));
    const auto requests = server.requestsTo("/acceptCall");
    ASSERT_EQ(requests.size(), 1u);
    const QString deviceId = tandrell::testkit::waitFor(core::DeviceInfoService::getDeviceId());
    ASSERT_TRUE(requests[0].json.has_value());
    EXPECT_EQ((*requests[0].json)["deviceId"], deviceId.toStdString());
}

struct FailureCase {
    const char* name;
    const char* message;
    bool skipped;
};

class AcceptCallFailure : public AcceptCallTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AcceptCallFailure, SkipsOnlyCallsThatAreOver) {
    signIn();
    withCall("call-2");
    answer("/acceptCall", ApiReply::message(409, QString::fromUtf8(GetParam().message)));
    if (GetParam().skipped) {
        EXPECT_FALSE(tandrell::testkit::waitFor(cubit->acceptCall()));
        EXPECT_TRUE(warned(std::string("acceptCall skipped for call-2: ") + GetParam().message));
    } else {
        EXPECT_ANY_THROW(tandrell::testkit::waitFor(cubit->acceptCall()));
        EXPECT_FALSE(warned("acceptCall skipped"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptCallFailure,
                         ::testing::Values(FailureCase{"finalState", "Call is in a final state", true},
                                           FailureCase{"cannotAccept", "Call cannot be accepted now", true},
                                           FailureCase{"other", "Something else broke", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tandrell::calls
