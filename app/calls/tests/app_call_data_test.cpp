/*
 * Checks how a call record is read from JSON and turned back into its three forms: the written
 * JSON, the stored JSON and the text. A table of small inputs fixes which ones are read and which
 * ones throw, and one full record is then passed through each form. The written form keeps
 * everything and reads back as an equal record, while the other two must not give away the pin or
 * the token.
 */
#include "calls/app_call_data.h"
#include "core/models/json_read_exception.h"

#include <gtest/gtest.h>

namespace tandrell::calls {
namespace {

// Every key has a value, and the keys stand in the order in which they are written, so the same
// text serves as input and as expected output. The values "1234" and "tok" occur in no other
// field, which lets a plain search prove that they are absent.
Json fullRecord() {
    return Json::parse(R"({"state":"incoming","uuid":"c-1","caller_id":"7","caller_id_type":"agent",
        "conversationId":"42","caller_name":"Ann","isScreenSharing":true,"callStatus":"connecting",
        "clientName":"Bob","callPin":"1234","token":"tok","endpoint":"wss://gw","origin":"push"})");
}

// The defaults are what a record without status and sharing must read as, so a minimal case names
// only its JSON. When `reads` is false they are not looked at.
struct ReadCase {
    const char* name;
    const char* json;
    bool reads;
    CallStatus status = CallStatus::idle;
    bool sharing = false;
};

class AppCallDataRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AppCallDataRead, ReadsOrFails) {
    const ReadCase& c = GetParam();
    const Json json = Json::parse(c.json);
    // A failing case ends here, because there is no record to compare.
    if (!c.reads) {
        EXPECT_THROW(AppCallData::fromJson(json), core::models::JsonReadException);
        return;
    }
    const AppCallData call = AppCallData::fromJson(json);
    EXPECT_EQ(call.callStatus, c.status);
    EXPECT_EQ(call.isScreenSharing, c.sharing);
}

// Null counts as absent for status and sharing, but a wrong type does not: the number 42 as
// conversationId fails although the text "42" would do. An unknown status such as "accepted" also
// fails and does not fall back to idle. The case names become test names, so they hold letters
// only.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppCallDataRead,
    ::testing::Values(
        ReadCase{"minimal", R"({"state":"s","uuid":"u"})", true},
        ReadCase{"nullStatusAndSharing",
                 R"({"state":"s","uuid":"u","callStatus":null,"isScreenSharing":null})", true},
        ReadCase{"ringing", R"({"state":"s","uuid":"u","callStatus":"ringing","isScreenSharing":true})", true,
                 CallStatus::ringing, true},
        ReadCase{"unknownStatus", R"({"state":"s","uuid":"u","callStatus":"accepted"})", false},
        ReadCase{"statusNotText", R"({"state":"s","uuid":"u","callStatus":1})", false},
        ReadCase{"missingUuid", R"({"state":"s"})", false},
        ReadCase{"missingState", R"({"uuid":"u"})", false},
        ReadCase{"uuidNumber", R"({"state":"s","uuid":5})", false},
        ReadCase{"optionalTextNumber", R"({"state":"s","uuid":"u","conversationId":42})", false},
        ReadCase{"sharingText", R"({"state":"s","uuid":"u","isScreenSharing":"yes"})", false},
        ReadCase{"notObject", R"(["s","u"])", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppCallData, WritesAllThirteenKeysInOrderAndReadsBack) {
    const AppCallData call = AppCallData::fromJson(fullRecord());
    const Json written = call.toJson();
    std::vector<std::string> keys;
    for (const auto& item : written.items()) {
        keys.push_back(item.key());
    }
    // The keys are compared as a list because their order matters as well as their presence.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"state", "uuid", "caller_id", "caller_id_type", "conversationId",
                                        "caller_name", "isScreenSharing", "callStatus", "clientName",
                                        "callPin", "token", "endpoint", "origin"}));
    EXPECT_EQ(written, fullRecord());
    EXPECT_EQ(AppCallData::fromJson(written), call);

    // Fields that were never set are still written, as null or as their default, so the size stays
    // 13 for a record with only two values given.
    const Json sparse = AppCallData{.state = "s", .uuid = "u"}.toJson();
    EXPECT_EQ(sparse.size(), 13u);
    EXPECT_TRUE(sparse["caller_name"].is_null());
    EXPECT_EQ(sparse["callStatus"], "idle");
}

TEST(AppCallData, SecretsStayOutOfTheTextAndTheStoredForm) {
    const AppCallData call = AppCallData::fromJson(fullRecord());
    const std::string text = call.toString();
    // rfind() with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("AppCallData(state: incoming, uuid: c-1, ", 0), 0u) << text;
    EXPECT_EQ(text.find("1234"), std::string::npos);
    // This rules out the key name "token" as well as its value, since both contain "tok".
    EXPECT_EQ(text.find("tok"), std::string::npos);
    EXPECT_EQ(text.find("callPin"), std::string::npos);
    const Json stored = call.toStoredJson();
    // The stored form keeps the two keys and empties them, where the text form leaves the keys out
    // altogether.
    EXPECT_TRUE(stored["callPin"].is_null());
    EXPECT_TRUE(stored["token"].is_null());
    EXPECT_EQ(stored["endpoint"], "wss://gw");
}

// The written, stored and text forms, byte for byte as earlier versions made them.
TEST(AppCallData, FormsAreTheTextsEarlierVersionsMade) {
    const AppCallData call = AppCallData::fromJson(fullRecord());
    // Comparing dumped text also catches a changed key order or a changed way of writing a value.
    EXPECT_EQ(call.toJson().dump(),
              R"({"state":"incoming","uuid":"c-1","caller_id":"7","caller_id_type":"agent",)"
              R"("conversationId":"42","caller_name":"Ann","isScreenSharing":true,"callStatus":"connecting",)"
              R"("clientName":"Bob","callPin":"1234","token":"tok","endpoint":"wss://gw","origin":"push"})");
    EXPECT_EQ(call.toStoredJson().dump(),
              R"({"state":"incoming","uuid":"c-1","caller_id":"7","caller_id_type":"agent",)"
              R"("conversationId":"42","caller_name":"Ann","isScreenSharing":true,"callStatus":"connecting",)"
              R"("clientName":"Bob","callPin":null,"token":null,"endpoint":"wss://gw","origin":"push"})");
    EXPECT_EQ(
        call.toString(),
        "AppCallData(state: incoming, uuid: c-1, caller_id: 7, caller_id_type: agent, "
        "conversationId: 42, caller_name: Ann, isScreenSharing: true, callStatus: CallStatus.connecting, "
        "clientName: Bob, endpoint: wss://gw, origin: push)");
    // Absent texts appear as the word null, while sharing and status show their defaults.
    EXPECT_EQ((AppCallData{.state = "s", .uuid = "u"}.toString()),
              "AppCallData(state: s, uuid: u, caller_id: null, caller_id_type: null, conversationId: null, "
              "caller_name: null, isScreenSharing: false, callStatus: CallStatus.idle, clientName: null, "
              "endpoint: null, origin: null)");
}

TEST(AppCallData, CopyWithChangesOnlyStatusAndSharing) {
    const AppCallData call = AppCallData::fromJson(fullRecord());
    const AppCallData copy = call.copyWith(CallStatus::ended, false);
    EXPECT_EQ(copy.callStatus, CallStatus::ended);
    EXPECT_FALSE(copy.isScreenSharing);
    // Putting the two old values back must give an equal record, which proves that the other
    // eleven fields came through the copy unchanged.
    EXPECT_EQ(copy.copyWith(CallStatus::connecting, true), call);
}

}  // namespace
}  // namespace tandrell::calls
