/*
 * Checks the client, call, login and push token models by reading JSON, writing it back and
 * comparing the results with exact text. The model tests start from a sample given by loadJson,
 * and the failure cases alter one member through withMember, so that an error can be traced to it.
 * readError turns a failed read into its message, and the checks take an empty message as a
 * successful read. The call status enum is tested apart from the fixture, since it involves no
 * dates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/models/call_status.h"
#include "core/models/get_call_status.h"
#include "core/models/get_client_response.h"
#include "core/models/login_response.h"
#include "core/models/push_message_token.h"
#include "core/models/tests/json_test_support.h"
#include "core/models/tests/model_test_data.h"
#include "core/util/tests/scoped_time_zone.h"

namespace tandrell::core::models {
namespace {

using testkit::loadJson;
using testkit::parse;
using testkit::readError;
using testkit::withMember;

class AccountModelsTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the zone is set before the test body runs. This
    // keeps results that involve local time independent of the machine's own zone.
    core::testkit::ScopedTimeZone zone_{"Asia/Kolkata"};
};

TEST_F(AccountModelsTest, EachModelRoundTrips) {
    const auto client = GetClientResponse::fromJson(loadJson("client.json"));
    EXPECT_EQ(GetClientResponse::fromJson(client.toJson()), client);
    // createdAt is written in UTC with its milliseconds, although the fixture's zone is five and a
    // half hours ahead.
    EXPECT_EQ(client.toJson()["createdAt"], "2023-11-05T08:30:00.250Z");
    const auto call = GetCallStatus::fromJson(loadJson("call_status.json"));
    EXPECT_EQ(GetCallStatus::fromJson(call.toJson()), call);
    EXPECT_EQ(call.callStatus, "Finished");
    const auto login = LoginResponse::fromJson(loadJson("login.json"));
    EXPECT_EQ(LoginResponse::fromJson(login.toJson()), login);
    // The JSON has to carry the real token, because a masked one could not be restored by the next
    // read.
    EXPECT_EQ(login.toJson()["accessToken"], "access-secret-token");
    const auto token = PushMessageToken::fromJson(loadJson("push_token.json"));
    EXPECT_EQ(PushMessageToken::fromJson(token.toJson()), token);
}

TEST_F(AccountModelsTest, ClientDeveloperFlagDefaultsToFalse) {
    const Json client = loadJson("client.json");
    const Json nullValue = nullptr;
    EXPECT_FALSE(GetClientResponse::fromJson(withMember(client, "isDeveloper")).isDeveloper);
    // A null flag reads like a missing one: withMember drops the member when given no value and
    // replaces it when given one.
    EXPECT_FALSE(GetClientResponse::fromJson(withMember(client, "isDeveloper", &nullValue)).isDeveloper);
    EXPECT_TRUE(GetClientResponse::fromJson(client).isDeveloper);
    // The id is given as 42.0 to show that a number with a zero fraction is accepted as an
    // integer.
    const auto bare = GetClientResponse::fromJson(parse(
        R"({"id": 42.0, "name": "n", "email": "e", "isEmailVerified": false, "profilePicture": null})"));
    EXPECT_EQ(bare.id, 42);
    EXPECT_FALSE(bare.profilePicture);
    EXPECT_FALSE(bare.createdAt);
    // Comparing the whole dump also fixes the member order. Empty optionals are written as null,
    // while the absent flag comes out as its default, false.
    EXPECT_EQ(
        bare.toJson().dump(),
        R"({"id":42,"name":"n","email":"e","isEmailVerified":false,"profilePicture":null,"createdAt":null,)"
        R"("language":null,"country":null,"isDeveloper":false})");
}

TEST_F(AccountModelsTest, ReadFailures) {
    const Json client = loadJson("client.json");
    const Json call = loadJson("call_status.json");
    const Json login = loadJson("login.json");
    const Json token = loadJson("push_token.json");
    const Json text = "x";
    const Json number = 1;
    struct Case {
        std::function<void()> read;
        std::string error;
    };
    // Each message must name the model, the member, the kind expected and the kind found. The
    // number 1 is not converted to true or to text, and a missing member counts as "nothing". The
    // lambdas capture the samples by reference, so the samples have to outlive this list.
    const std::vector<Case> cases = {
        {[&] { GetCallStatus::fromJson(withMember(call, "startedAt")); },
         "Cannot read GetCallStatus at startedAt: expected ISO-8601 date text, found nothing"},
        {[&] { GetCallStatus::fromJson(withMember(call, "caller", &text)); },
         "Cannot read GetCallStatus at caller: expected integer, found text"},
        {[&] { GetClientResponse::fromJson(withMember(client, "profilePicture", &text)); },
         "Cannot read GetClientResponse at profilePicture: expected object, found text"},
        {[&] { GetClientResponse::fromJson(withMember(client, "email")); },
         "Cannot read GetClientResponse at email: expected text, found nothing"},
        {[&] { LoginResponse::fromJson(withMember(login, "refreshToken", &number)); },
         "Cannot read LoginResponse at refreshToken: expected text, found number"},
        {[&] { LoginResponse::fromJson(withMember(login, "isEmailVerified")); },
         "Cannot read LoginResponse at isEmailVerified: expected boolean, found nothing"},
        {[&] { PushMessageToken::fromJson(withMember(token, "isPushKit", &number)); },
         "Cannot read PushMessageToken at isPushKit: expected boolean, found number"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readError(c.read), c.error);
    }
    // endedAt may be missing, unlike startedAt in the cases above; it reads as empty and is
    // written as null.
    const auto open = GetCallStatus::fromJson(withMember(call, "endedAt"));
    EXPECT_FALSE(open.endedAt);
    EXPECT_TRUE(open.toJson()["endedAt"].is_null());
}

TEST_F(AccountModelsTest, TextFormsMaskTokens) {
    const auto login = LoginResponse::fromJson(loadJson("login.json"));
    EXPECT_EQ(login.toString(),
              "LoginResponse(id: 12, accessToken: ***, refreshToken: ***, isEmailVerified: false)");
    const auto token = PushMessageToken::fromJson(loadJson("push_token.json"));
    EXPECT_EQ(token.toString(),
              "PushMessageToken(token: ***, type: windows, isPushKit: false, "
              "deviceId: 6f1d4c1e-2b7a-4f0e-8a43-5c9d2e7b1a00)");
    const std::string call = GetCallStatus::fromJson(loadJson("call_status.json")).toString();
    EXPECT_EQ(
        call,
        "GetCallStatus(callId: 3f0c9a2e-8d1b-4c55-9e7a-1b2c3d4e5f60, startedAt: 2024-03-01 15:30:00.000, "
        "endedAt: 2024-03-01 15:42:30.500, acceptedAt: null, acceptedByDeviceId: null, clientId: 12, "
        "clientName: Ann Client, caller: 5, callerName: Bob Agent, callStatus: Finished)");
}

TEST_F(AccountModelsTest, PushTokenWithoutDevice) {
    const auto token = PushMessageToken::fromJson(loadJson("push_token.json"));
    PushMessageToken anyDevice = token;
    anyDevice.deviceId.reset();
    EXPECT_NE(anyDevice, token);
    EXPECT_EQ(anyDevice.token, token.token);
    EXPECT_EQ(anyDevice.toJson().dump(),
              R"({"token":"push-secret-token","type":"windows","isPushKit":false,"deviceId":null})");
}

TEST(CallStatusTest, NamesOrderAndTextForm) {
    const std::vector<std::pair<CallStatus, std::string>> expected = {
        {CallStatus::idle, "idle"},
        {CallStatus::ringing, "ringing"},
        {CallStatus::connected, "connected"},
        {CallStatus::ended, "ended"},
        {CallStatus::rejected, "rejected"},
        {CallStatus::connecting, "connecting"},
        {CallStatus::disconnecting, "disconnecting"},
    };
    // The position in the list is the expected numeric value, so connecting must stay 5 and
    // disconnecting 6, after rejected at 4. Inserting or reordering enumerators fails here even
    // when the names still match.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [status, name] = expected[i];
        EXPECT_EQ(static_cast<std::size_t>(status), i);
        EXPECT_EQ(jsonName(status), name);
        EXPECT_EQ(toString(status), "CallStatus." + name);
        EXPECT_EQ(callStatusFromJson(callStatusToJson(status)), status);
    }
    // Names are matched with their case, and the number 0 is refused even though idle has that
    // value.
    for (const Json& bad : {Json("Idle"), Json(""), Json(0), Json(nullptr)}) {
        EXPECT_NE(readError([&] { callStatusFromJson(bad); }), "") << bad.dump();
    }
}

}  // namespace
}  // namespace tandrell::core::models
