/*
 * Checks how text becomes a remote control command and how a command is written back. A table
 * feeds whole texts to parseEvent and compares only whether a command came out; the single tests
 * then look at nesting depth, field values, key order and the error type. Bad input gives an empty
 * result from parseEvent but an exception from fromJson. The command helper supplies the fixed
 * header fields, so a case states just the members it is about.
 */
#include <gtest/gtest.h>

#include "core/models/json_read_exception.h"
#include "remote_control/remote_control_event.h"
#include "testing/support/small_stack.h"

namespace tandrell::remote_control {
namespace {

struct ParseCase {
    const char* name;
    std::string text;
    bool accepted;
};

// Puts members behind header fields that are all valid, so that a refusal points at what the case
// adds. The header ends in a comma, so members needs at least one key and no comma at either end.
std::string command(const std::string& members) {
    return R"({"type":"veltrac","version":1,"id":"c1","timestamp":1700000000000,)" + members + "}";
}

class ParseEventTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEventTable, AcceptsOnlyWellFormedCommands) {
    const auto& c = GetParam();
    EXPECT_EQ(parseEvent(c.text).has_value(), c.accepted) << c.text;
}

// Type and action are matched by case, and params may be absent but not a list. The version limit
// is exact: 9223372036854775808 is one past the largest signed 64-bit value and fails, while
// -9223372036854775808 is the smallest and passes. The truncated case keeps 40 characters and so
// ends just after the comma behind the id. The oversized case fills one value with the whole byte
// limit, so the wrapper pushes it over. GoogleTest needs the names to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, ParseEventTable,
    ::testing::Values(
        ParseCase{"tap", command(R"("action":"tap","params":{"x":0.5,"y":0.5})"), true},
        ParseCase{"lastAction", command(R"("action":"pressVolumeDown")"), true},
        ParseCase{"typeInOtherCase",
                  R"({"type":"Veltrac","version":1,"id":"a","timestamp":1,"action":"tap"})", false},
        ParseCase{"typeNotText", R"({"type":1,"version":1,"id":"a","timestamp":1,"action":"tap"})", false},
        ParseCase{"pluginOnlyAction", command(R"("action":"rightClick")"), false},
        ParseCase{"actionInOtherCase", command(R"("action":"Tap")"), false},
        ParseCase{"actionNotText", command(R"("action":7)"), false},
        ParseCase{"timestampAsText",
                  R"({"type":"veltrac","version":1,"id":"a","timestamp":"1","action":"tap"})", false},
        ParseCase{"noId", R"({"type":"veltrac","version":1,"timestamp":1,"action":"tap"})", false},
        ParseCase{"idNull", R"({"type":"veltrac","version":1,"id":null,"timestamp":1,"action":"tap"})",
                  false},
        ParseCase{"noVersion", R"({"type":"veltrac","id":"a","timestamp":1,"action":"tap"})", false},
        ParseCase{"paramsNotObject", command(R"("action":"tap","params":[1,2])"), false},
        ParseCase{"extraKeys", command(R"("action":"tap","extra":{"deep":[1]})"), true},
        ParseCase{"array", "[" + command(R"("action":"tap")") + "]", false},
        ParseCase{"string", R"("veltrac")", false}, ParseCase{"null", "null", false},
        ParseCase{"truncated", command(R"("action":"tap")").substr(0, 40), false},
        ParseCase{"empty", "", false},
        ParseCase{"versionPastInt64",
                  R"({"type":"veltrac","version":9223372036854775808,"id":"a","timestamp":1,)"
                  R"("action":"tap"})",
                  false},
        ParseCase{"versionHugeReal",
                  R"({"type":"veltrac","version":1e300,"id":"a","timestamp":1,"action":"tap"})", false},
        ParseCase{
            "versionInt64Min",
            R"({"type":"veltrac","version":-9223372036854775808,"id":"a","timestamp":1,"action":"tap"})",
            true},
        ParseCase{"oversized",
                  command(R"("action":"inputText","params":{"text":")" +
                          std::string(kMaxCommandTextBytes, 'a') + R"("})"),
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// The command object and its parameters take two levels; the limit counts the whole text.
TEST(RemoteControlEvent, CommandsNestedBeyondTheLimitAreRefusedOnASmallStack) {
    const auto withDepth = [](std::size_t depth) {
        return command(R"("action":"tap","params":{"deep":)" + std::string(depth, '[') +
                       std::string(depth, ']') + "}");
    };
    // Each level costs two bytes, one bracket on either side, so the room left by the bare command
    // is halved. Rounding down keeps the text within the byte limit, so its depth must cause the
    // refusal.
    const std::size_t mostThatFits = (kMaxCommandTextBytes - withDepth(0).size()) / 2;
    struct Case {
        std::size_t depth;
        bool accepted;
    };
    // With the two outer levels, 126 arrays make 128 levels and pass; 127 make 129 and fail.
    const Case cases[] = {{126, true}, {127, false}, {8'000, false}, {mostThatFits, false}};
    tandrell::testkit::runOnSmallStack([&] {
        for (const auto& c : cases) {
            const std::string text = withDepth(c.depth);
            ASSERT_LE(text.size(), kMaxCommandTextBytes);
            const auto event = parseEvent(text);
            ASSERT_EQ(event.has_value(), c.accepted) << c.depth;
            if (event) {
                // At the deepest accepted nesting, writing, reading back and comparing have to
                // work on the same stack too.
                EXPECT_EQ(RemoteControlEvent::fromJson(event->toJson()), *event);
                EXPECT_EQ(
                    event->toString(),
                    "RemoteControlEvent(type: veltrac, version: 1, id: c1, timestamp: 1700000000000, action: "
                    "tap, params: {deep: " +
                        std::string(c.depth, '[') + std::string(c.depth, ']') + "})");
            }
        }
    });
}

TEST(RemoteControlEvent, ReadsFieldsAndTruncatesRealNumbers) {
    // Fractions are cut towards zero: 1.9 gives 1 and -2.5 gives -2, not -3. A null params becomes
    // an empty object, unlike a list, which the table expects to be refused.
    const auto event = parseEvent(
        R"({"type":"veltrac","version":1.9,"id":"c7","timestamp":-2.5,"action":"pinch","params":null,"x":1})");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->version, 1);
    EXPECT_EQ(event->timestamp, -2);
    EXPECT_EQ(event->id, "c7");
    EXPECT_EQ(event->action, "pinch");
    EXPECT_TRUE(event->params.is_object());
    EXPECT_TRUE(event->params.empty());
}

TEST(RemoteControlEvent, ToJsonGivesTheSixKeysInOrderAndDropsExtras) {
    // The input puts params before action and y before x. The output has the fixed key order again
    // but keeps the order inside params as it was sent.
    const auto event = parseEvent(command(R"("params":{"y":2,"x":1},"action":"tap","more":true)"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->toJson().dump(),
              R"({"type":"veltrac","version":1,"id":"c1","timestamp":1700000000000,"action":"tap",)"
              R"("params":{"y":2,"x":1}})");
}

TEST(RemoteControlEvent, FromJsonFailsWithTheModelsReadError) {
    EXPECT_THROW(RemoteControlEvent::fromJson(Json::array()), core::models::JsonReadException);
    EXPECT_THROW(RemoteControlEvent::fromJson(Json::parse(R"({"type":"veltrac"})")),
                 core::models::JsonReadException);
}

}  // namespace
}  // namespace tandrell::remote_control
