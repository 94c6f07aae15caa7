/*
 * Feeds request lines to a RealtimeServerControl and checks the answers. The server is never told
 * to listen, so no client connects and the counts stay at zero. A table compares just "ok" for
 * accepted and refused requests; the lines after it check the repeated id and the counts.
 */
#include "realtime_server_control.h"

#include <gtest/gtest.h>

namespace tandrell::testkit {
namespace {

using Json = RealtimeServerControl::Json;

TEST(RealtimeServerControlTest, AnswersRequestsAndRefusesBadOnes) {
    RealtimeServer server;
    std::vector<Json> events;
    RealtimeServerControl control(server, [&](const Json& event) { events.push_back(event); });
    struct Case {
        const char* line;
        bool ok;
    };
    // The sendZeros rows stand around the limit of 67108864 bytes: 0 and 8388608 pass, 67108865 is
    // one too many, and -1, 1.5 and a missing count are refused.
    const Case cases[] = {
        {R"({"id":1,"op":"addConnectToken","token":"t","user":"u","ttl":5})", true},
        {R"({"id":2,"op":"addSubscriptionToken","token":"s","channel":"chat:1","info":{"userId":1}})", true},
        {R"({"id":3,"op":"publish","channel":"chat:1","data":"x"})", true},
        {R"({"id":4,"op":"launch"})", false},
        {R"(not json)", false},
        {R"([1,2])", false},
        {R"({"op":"stats"})", true},
        {R"({"op":"sendZeros","bytes":8388608})", true},
        {R"({"op":"sendZeros","bytes":0})", true},
        {R"({"op":"sendZeros","bytes":67108865})", false},
        {R"({"op":"sendZeros","bytes":-1})", false},
        {R"({"op":"sendZeros","bytes":1.5})", false},
        {R"({"op":"sendZeros"})", false},
    };
    for (const Case& c : cases) {
        const Json answer = control.handleLine(QByteArray(c.line));
        // The fallback is the opposite of what is expected, so an answer without "ok" fails in
        // either case.
        EXPECT_EQ(answer.value("ok", !c.ok), c.ok) << c.line;
    }
    const Json repeated = control.handleLine(R"({"id":"abc","op":"stats"})");
    EXPECT_EQ(repeated["id"], "abc");
    EXPECT_EQ(repeated["connections"], 0);
    EXPECT_EQ(control.handleLine(R"({"op":"publish","channel":"chat:1"})")["reached"], 0);
}

}  // namespace
}  // namespace tandrell::testkit
