/*
 * Checks the parts of the gateway message layer that need no connection: masking of secrets in the
 * wire trace, checked number reading, candidates, error texts, UUIDs, and the parsers that turn
 * gateway JSON into typed values. Most tests are tables in which a JSON text stands beside the
 * value it must become, so a new case is usually one more row. The plugin tests share a path:
 * eventOf wraps plugin data in a gateway envelope, parsePluginEvent reads it, and expectTyped
 * compares the result with the expected variant. The logging test changes process-wide rules and
 * puts them back; the others work on local values.
 */
#include "platform/gateway/core_events.h"
#include "platform/gateway/gateway_errors.h"
#include "platform/gateway/jsep.h"
#include "platform/gateway/json_fields.h"
#include "platform/gateway/plugin_event.h"
#include "platform/gateway/uuid.h"
#include "platform/gateway/wire_trace.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>

using nlohmann::ordered_json;
using namespace platform::gateway;

namespace {

TEST(WireTrace, SecretsArePlacedOutOfSightAtAnyDepth) {
    // In a raw string the \r\n stays as backslash sequences, and the JSON parser turns them into
    // real line breaks. The SDP therefore reaches traceText as separate lines, as it would from a
    // peer.
    const ordered_json message = ordered_json::parse(R"({
        "janus": "message", "token": "tok-123", "transaction": "t",
        "body": {"request": "join", "room": "r", "pin": "4821", "display": "Alice",
                 "secret": "s1", "new_pin": "9", "list": [{"admin_key": "k"}]},
        "jsep": {"type": "offer", "sdp": "v=0\r\na=ice-ufrag:abcd\r\na=ice-pwd:hunter2hunter2\r\n"}})");
    const QString line = traceText(message);
    // Short secrets are searched with their quotes, because bare letters would match innocent
    // text: a plain k also occurs in "token". The list covers the top level, the body, an object
    // inside an array, and the password inside the SDP.
    for (const char* secret : {"tok-123", "4821", "s1\"", "\"9\"", "\"k\"", "hunter2"})
        EXPECT_FALSE(line.contains(secret)) << secret << " in " << line.toStdString();
    // Masking replaces the value and keeps the key, so a trace still shows that a pin or token was
    // sent. Inside the SDP just the ice-pwd value goes, while the ufrag line stays readable.
    for (const char* kept : {"\"display\":\"Alice\"", "\"room\":\"r\"", "a=ice-ufrag:abcd", "a=ice-pwd:***",
                             "\"pin\":\"***\"", "\"token\":\"***\""})
        EXPECT_TRUE(line.contains(kept)) << kept << " missing in " << line.toStdString();
    EXPECT_EQ(message["body"]["pin"], "4821") << "the message itself is left alone";
}

TEST(WireTrace, IsOffUnlessTheLoggingRulesAskForIt) {
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(lcGatewayWire().isDebugEnabled());
    EXPECT_TRUE(lcGateway().isWarningEnabled());
    // Qt applies new filter rules to categories that already exist, so the same lcGatewayWire()
    // changes its answer without being created again.
    QLoggingCategory::setFilterRules(QStringLiteral("tandrell.gateway.wire.debug=true"));
    EXPECT_TRUE(lcGatewayWire().isDebugEnabled());
    // Filter rules belong to the whole process. Without this reset, later tests in the same binary
    // would run with the wire trace on.
    QLoggingCategory::setFilterRules(QString());
}

// Numbers of gateway messages are read by one checked reader: what does not fit exactly is none.
TEST(JsonFields, NumbersAreReadOnlyWhenTheyFit) {
    // One JSON text with the result expected from each of three target types; nullopt means the
    // reader must give no value for that type.
    struct Case {
        const char* json;
        std::optional<int> asInt;
        std::optional<qint64> asLong;
        std::optional<quint64> asId;
    };
    // The rows sit on the edges of the types. 2147483648 is one past the largest int, so it is
    // none there but fits both 64-bit types. A real counts when it is whole: 2.0 is 2, 2.5 is
    // none. 1.8446744073709552e19 is 2^64, one past the largest quint64; a check against that
    // maximum converted to double would miss it, since the maximum itself rounds up to 2^64.
    const Case cases[] = {
        {"5", 5, 5, 5u},
        {"-5", -5, -5, std::nullopt},
        {"2.0", 2, 2, 2u},
        {"-0.0", 0, 0, 0u},
        {"2.5", std::nullopt, std::nullopt, std::nullopt},
        {"2147483647", 2147483647, 2147483647, 2147483647u},
        {"2147483648", std::nullopt, 2147483648LL, 2147483648u},
        {"-2147483649", std::nullopt, -2147483649LL, std::nullopt},
        {"1e10", std::nullopt, 10000000000LL, 10000000000u},
        {"9223372036854775807", std::nullopt, 9223372036854775807LL, 9223372036854775807u},
        {"9223372036854775808", std::nullopt, std::nullopt, 9223372036854775808u},
        {"18446744073709551615", std::nullopt, std::nullopt, 18446744073709551615u},
        {"1.8446744073709552e19", std::nullopt, std::nullopt, std::nullopt},  // 2^64
        {"-9.223372036854775808e18", std::nullopt, std::numeric_limits<qint64>::min(), std::nullopt},
        {"1e300", std::nullopt, std::nullopt, std::nullopt},
        {"\"5\"", std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A braced pair that begins with a string becomes an object member in nlohmann's
        // initializer lists, so this is {"n": value} and not an array.
        const ordered_json object{{"n", ordered_json::parse(c.json)}};
        EXPECT_EQ(fields::number<int>(object, "n"), c.asInt) << c.json;
        EXPECT_EQ(fields::number<qint64>(object, "n"), c.asLong) << c.json;
        EXPECT_EQ(fields::number<quint64>(object, "n"), c.asId) << c.json;
    }
    EXPECT_EQ(fields::number<int>(ordered_json::parse("[5]"), "n"), std::nullopt) << "not an object";
    // The last argument is the fallback: 1e10 does not fit, so -1 comes back instead of a cut-off
    // number.
    EXPECT_EQ(fields::integer(ordered_json{{"n", 1e10}}, "n", -1), -1);
}

// An absent or null index counts as 0, but one that is present and unusable rejects the whole
// candidate. Reading "0" or 0.5 as 0 would quietly tie the candidate to the first media section.
TEST(Jsep, CandidatesWithoutAUsableIndexAreNone) {
    const char* const host = "candidate:1 1 udp 1 10.0.0.1 9 typ host";
    struct Case {
        ordered_json candidate;
        std::optional<TrickleCandidate> expected;
    };
    // The last three rows fail for want of a candidate text: it is a number, it is missing from an
    // end-of-candidates message, or the value is an array instead of an object.
    const Case cases[] = {
        {{{"candidate", host}, {"sdpMid", "0"}, {"sdpMLineIndex", 1}}, TrickleCandidate{host, "0", 1}},
        {{{"candidate", host}}, TrickleCandidate{host, "", 0}},
        {{{"candidate", host}, {"sdpMLineIndex", nullptr}}, TrickleCandidate{host, "", 0}},
        {{{"candidate", host}, {"sdpMLineIndex", "0"}}, std::nullopt},
        {{{"candidate", host}, {"sdpMLineIndex", 0.5}}, std::nullopt},
        {{{"candidate", host}, {"sdpMLineIndex", -1}}, std::nullopt},
        {{{"candidate", host}, {"sdpMLineIndex", 1e10}}, std::nullopt},
        {{{"candidate", 5}}, std::nullopt},
        {{{"completed", true}}, std::nullopt},
        {ordered_json::array({host}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrickleCandidate::fromJson(c.candidate), c.expected) << c.candidate.dump();
}

TEST(GatewayErrors, TextHoldsTheErrorAndItsCode) {
    const PluginError plugin(485, "No such room (abc)");
    // The text is compared whole, so the reason followed by the code in parentheses is a fixed
    // format for PluginError. For the request error below, just the presence of the code is
    // checked.
    EXPECT_STREQ(plugin.what(), "No such room (abc) (error_code: 485)");
    EXPECT_EQ(plugin.code(), 485);
    const GatewayRequestError request(403, "Unauthorized request (wrong or missing secret/token)");
    EXPECT_NE(std::string(request.what()).find("error_code: 403"), std::string::npos);
}

TEST(Uuid, IsAFreshVersionFourText) {
    // The third group starts with the version digit 4 and the fourth with 8, 9, a or b, the
    // variant bits. The anchors also rule out the braces that QUuid writes by default, and
    // upper-case digits fail.
    static const QRegularExpression shape(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    // A set drops duplicates, so a size of 100 after 100 insertions proves that no text came
    // twice.
    std::set<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = newUuid();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// Builds the envelope around one plugin's data, given as JSON text. Sender and transaction are
// fixed, and without a jsep argument the key is left out altogether rather than set to null.
ordered_json eventOf(const char* plugin, const char* data, const char* jsep = nullptr) {
    ordered_json message{{"janus", "event"},
                         {"sender", 7},
                         {"transaction", "tx"},
                         {"plugindata", {{"plugin", plugin}, {"data", ordered_json::parse(data)}}}};
    if (jsep)
        message["jsep"] = ordered_json::parse(jsep);
    return message;
}

// Event is the variant of one plugin's messages, so a single table can expect a different
// alternative in each row.
template <typename Event>
struct TypedCase {
    const char* data;
    Event expected;
};

// There are two layers of choice: event.typed holds one plugin's Event, and that Event holds the
// message kind. Comparing the whole Event checks the kind and its fields together.
template <typename Event>
void expectTyped(const char* plugin, const std::vector<TypedCase<Event>>& cases) {
    for (const auto& c : cases) {
        const auto event = parsePluginEvent(eventOf(plugin, c.data));
        const auto* typed = std::get_if<Event>(&event.typed);
        // The pointer is dereferenced next, so a failure must stop here. ASSERT_NE returns from
        // this helper, which skips the remaining rows but not the rest of the calling test.
        ASSERT_NE(typed, nullptr) << c.data;
        EXPECT_EQ(*typed, c.expected) << c.data;
    }
}

TEST(PluginEvents, AudioBridgeEventsAreTyped) {
    using namespace audiobridge;
    // The kind "event" is shared, so the other members decide: participants, leaving, result or
    // error_code. Flags missing from a participant read as false and a missing spatial_position as
    // none, as Bob's row shows. The error row needs the R"j( delimiter because its text contains
    // )" and would end a plain raw string early.
    const std::vector<TypedCase<Event>> cases = {
        {R"({"audiobridge":"joined","room":"r","id":"me","participants":[{"id":"p1","display":"Agent","setup":true,"muted":false,"talking":true,"spatial_position":50}]})",
         Joined{"r", "me", {{"p1", "Agent", true, false, true, 50}}}},
        {R"({"audiobridge":"event","room":"r","participants":[{"id":"p2","display":"Bob"}]})",
         Participants{"r", {{"p2", "Bob", false, false, false, std::nullopt}}}},
        {R"({"audiobridge":"talking","room":"r","id":"p1"})", Talking{"r", "p1", true}},
        {R"({"audiobridge":"stopped-talking","room":"r","id":"p1"})", Talking{"r", "p1", false}},
        {R"({"audiobridge":"event","room":"r","leaving":"p2"})", Leaving{"r", "p2"}},
        {R"({"audiobridge":"event","room":"r","result":"ok"})", Result{"r", "ok"}},
        {R"j({"audiobridge":"event","error_code":485,"error":"No such room (r)"})j",
         Error{485, "No such room (r)"}},
        // Without string ids the gateway sends numbers; they arrive as text all the same.
        {R"({"audiobridge":"joined","room":1234,"id":99,"participants":[]})", Joined{"1234", "99", {}}},
    };
    expectTyped<Event>(kAudioBridgePlugin, cases);
}

TEST(PluginEvents, VideoRoomEventsAreTyped) {
    using namespace videoroom;
    // Both "unpublished" and "leaving" become Left. The value "ok" is not taken for a publisher
    // id, so that row expects an empty one.
    const std::vector<TypedCase<Event>> cases = {
        {R"({"videoroom":"joined","room":"r","id":"me","private_id":"pv","publishers":[{"id":"p","display":"A_screenshare"}]})",
         Joined{"r", "me", "pv", {{"p", "A_screenshare"}}}},
        {R"({"videoroom":"event","room":"r","publishers":[{"id":"p","display":"B"}]})",
         Publishers{"r", {{"p", "B"}}}},
        {R"({"videoroom":"event","room":"r","configured":"ok"})", Configured{"r"}},
        {R"({"videoroom":"attached","room":"r","streams":[]})", Attached{"r"}},
        {R"({"videoroom":"event","room":"r","unpublished":"p"})", Left{"r", "p"}},
        {R"({"videoroom":"event","room":"r","leaving":"ok"})", Left{"r", ""}},
        {R"j({"videoroom":"event","error_code":433,"error":"Unauthorized (wrong pin)"})j",
         Error{433, "Unauthorized (wrong pin)"}},
    };
    expectTyped<Event>(kVideoRoomPlugin, cases);
}

TEST(PluginEvents, CarryTheirJsepAndTransactionAndLeaveUnknownKindsUntyped) {
    const auto setup = parsePluginEvent(eventOf(kTextRoomPlugin, R"({"textroom":"event","result":"ok"})",
                                                R"({"type":"offer","sdp":"v=0\r\n"})"));
    // Asserted first because the next line dereferences the pointer.
    ASSERT_NE(setup.as<textroom::Result>(), nullptr);
    EXPECT_EQ(setup.as<textroom::Result>()->result, "ok");
    EXPECT_EQ(setup.jsep, (Jsep{"offer", "v=0\r\n"}));
    EXPECT_EQ(setup.transaction, "tx");
    // The plugins have result types of the same name; asking for another plugin's type must give
    // null, not a reinterpretation.
    EXPECT_EQ(setup.as<audiobridge::Result>(), nullptr);

    // An unknown kind is no error: typed stays at monostate and the raw data is kept, so a caller
    // can still look at the message.
    const auto unknown = parsePluginEvent(eventOf(kAudioBridgePlugin, R"({"audiobridge":"roomchanged"})"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(unknown.typed));
    EXPECT_EQ(unknown.data["audiobridge"], "roomchanged");
    EXPECT_FALSE(unknown.jsep.has_value());
}

TEST(CoreEvents, MediaSlowLinkAndHangupAreRead) {
    EXPECT_EQ(parseMediaEvent(ordered_json::parse(
                  R"({"janus":"media","type":"video","mid":"0","receiving":true,"substream":2})")),
              (MediaEvent{"video", "0", true, 2}));
    // Absent members have their own defaults: mid becomes an empty text, while substream becomes
    // none, which keeps it apart from substream 0.
    EXPECT_EQ(parseMediaEvent(ordered_json::parse(R"({"janus":"media","type":"audio","receiving":false})")),
              (MediaEvent{"audio", "", false, std::nullopt}));
    EXPECT_EQ(parseSlowLinkEvent(ordered_json::parse(
                  R"({"janus":"slowlink","uplink":true,"media":"video","mid":"0","lost":12})")),
              (SlowLinkEvent{true, "video", "0", 12}));
    EXPECT_EQ(parseHangupEvent(ordered_json::parse(R"({"janus":"hangup","reason":"DTLS alert"})")),
              (HangupEvent{"DTLS alert"}));
}

TEST(TextRoomMessages, ParseByKind) {
    using namespace textroom;
    struct Case {
        const char* text;
        RoomEvent expected;
    };
    // The text of a message may itself be JSON; it is unescaped once and handed on as text, not
    // parsed. A missing text is none, a missing date is empty, and an unknown kind such as
    // "announcement" keeps just its name.
    const Case cases[] = {
        {R"({"textroom":"join","room":"r","username":"agent_1","display":"Agent"})",
         RoomJoin{"r", "agent_1", "Agent"}},
        {R"({"textroom":"leave","room":"r","username":"agent_1"})", RoomLeave{"r", "agent_1"}},
        {R"({"textroom":"message","room":"r","from":"agent_1","date":"d","text":"{\"type\":\"click\"}"})",
         RoomMessage{"r", "agent_1", "d", QString(R"({"type":"click"})")}},
        {R"({"textroom":"message","room":"r","from":"agent_1"})",
         RoomMessage{"r", "agent_1", "", std::nullopt}},
        {R"({"textroom":"success","transaction":"t","participants":[{"username":"u","display":"D"}]})",
         RoomSuccess{"t", {{"u", "D"}}}},
        {R"j({"textroom":"error","transaction":"t","error_code":419,"error":"Unauthorized (wrong pin)"})j",
         RoomError{"t", 419, "Unauthorized (wrong pin)"}},
        {R"({"textroom":"announcement","room":"r","text":"x"})", RoomOther{"announcement"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRoomEvent(c.text), c.expected) << c.text;

    // A missing text is accepted above, but one of the wrong type is refused. Broken JSON and a
    // non-object throw the same exception type, so one catch covers them.
    for (const char* bad : {"not json", "[1,2]", R"({"textroom":"message","text":5})"})
        EXPECT_THROW(parseRoomEvent(bad), std::invalid_argument) << bad;
    // A data-channel message nested too deep is refused before any value is built.
    const QString deep = QString(100'000, '[') + QString(100'000, ']');
    // The brackets balance, so the message is well-formed JSON and its depth is what gets it
    // refused, even though the deep part sits in a member with no typed field.
    EXPECT_THROW(parseRoomEvent(R"({"textroom":"message","text":"x","extra":)" + deep + "}"),
                 std::invalid_argument);
}

TEST(TextRoomMessages, JoinRequestKeepsTheRoomsMemberOrder) {
    const auto join = textroom::joinRequest("t", "room", "999", "app_1234abcd", "Tandrell App");
    // The dumped text is compared, not the JSON value, so the order of members counts. A JSON type
    // that sorts its keys would put "display" first and fail.
    EXPECT_EQ(
        join.dump(),
        R"({"textroom":"join","transaction":"t","room":"room","pin":"999","username":"app_1234abcd","display":"Tandrell App"})");
}

}  // namespace
