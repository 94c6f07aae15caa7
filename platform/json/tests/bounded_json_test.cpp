/*
 * Checks the bounded JSON parser and the depth measure at their edges: the nesting limit,
 * malformed text, error messages, and repeated names in small and large objects. Generators build
 * texts of an exact depth or width, and the cases where recursion could hurt run on a small stack,
 * so code that recursed once per level of a very deep input would overflow there.
 */
#include "platform/json/bounded_json.h"

#include "testing/support/small_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::json {
namespace {

using tandrell::testkit::runOnSmallStack;

// The depth equals the argument: 2 gives [[]].
std::string nestedArrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Gives {"a":{"a":1}} for 2; the innermost number adds no level.
std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "{\"a\":";
    }
    text += "1";
    text += std::string(depth, '}');
    return text;
}

// {"k0":0,"k1":1,...}
std::string wideObject(int members) {
    std::string text = "{";
    for (int i = 0; i < members; ++i) {
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

// Every case runs on a thread with the stack of the Windows main thread.
TEST(BoundedJsonTest, ReadsUpToTheLimitAndRefusesDeeperWithAParseError) {
    struct Case {
        const char* name;
        std::string text;
        bool readable;
    };
    // Far more brackets than the limit allows, but inside a string, where they open nothing.
    const std::string bracketsInText = "{\"a\":\"" + std::string(1000, '[') + "\"}";
    const Case cases[] = {
        {"arrays at the limit", nestedArrays(kMaxDepth), true},
        {"arrays one past it", nestedArrays(kMaxDepth + 1), false},
        {"arrays 100,000 deep", nestedArrays(100'000), false},
        {"objects at the limit", nestedObjects(kMaxDepth), true},
        {"objects 100,000 deep", nestedObjects(100'000), false},
        {"deep and unclosed", std::string(100'000, '['), false},
        {"brackets inside a text", bracketsInText, true},
        {"escaped quote before brackets", R"({"a":"\"[[["})", true},
        {"plain document", "{\"a\":1,\"b\":[true,null]}", true},
        {"truncated", "{\"a\":", false},
        {"empty", "", false},
        {"trailing text", "{} x", false},
        {"real past the double range", "[1e400]", false},
        {"invalid UTF-8 in a text", "[\"\xff\"]", false},
    };
    runOnSmallStack([&] {
        for (const auto& c : cases) {
            if (c.readable) {
                EXPECT_NO_THROW(parse(c.text)) << c.name;
            } else {
                // Expects ParseError itself; an exception of another type fails the case as well.
                EXPECT_THROW(parse(c.text), ParseError) << c.name;
            }
        }
    });
}

TEST(BoundedJsonTest, AValueAtTheLimitCanBeCopiedComparedAndWrittenOnASmallStack) {
    runOnSmallStack([] {
        const auto value = parse(nestedObjects(kMaxDepth));
        const auto copy = value;  // NOLINT(performance-unnecessary-copy-initialization): the copy is the test
        EXPECT_EQ(copy, value);
        // The written text can be compared directly because the generator uses the same compact
        // form as dump, without spaces.
        EXPECT_EQ(copy.dump(), nestedObjects(kMaxDepth));
        EXPECT_TRUE(withinDepth(copy));
    });
}

TEST(BoundedJsonTest, TheErrorNamesThePlaceNeverTheText) {
    const auto messageOf = [](const std::string& text) {
        try {
            parse(text);
        } catch (const ParseError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    // The colon is missing after the name, so the parser stops right beside text that must not
    // show up in the message.
    const std::string bad = messageOf("{\"secret-value\" 1}");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(bad.rfind("invalid JSON at byte ", 0), 0u) << bad;
    EXPECT_EQ(bad.find("secret"), std::string::npos) << bad;
    // The number is spelled out here, so a change of kMaxDepth needs a change of this text too.
    EXPECT_EQ(messageOf(nestedArrays(kMaxDepth + 1)), "JSON nested deeper than 128 levels");
}

TEST(BoundedJsonTest, KeepsMemberOrderAndTheLastValueOfARepeatedName) {
    // Small objects and indexed ones (past a few dozen members) behave alike.
    for (const int members : {3, 40, 100'000}) {
        std::string text = wideObject(members);
        // Takes off the closing brace so that more members can be appended.
        text.pop_back();
        text += ",\"k1\":\"again\",\"z\":true}";
        const auto value = parse(text);
        // The repeated k1 adds no member and z adds one, so 3 members become 4.
        ASSERT_EQ(value.size(), static_cast<std::size_t>(members) + 1) << members;
        auto member = value.begin();
        EXPECT_EQ(member.key(), "k0");
        EXPECT_EQ((++member).key(), "k1") << "a repeated name keeps its first place";
        EXPECT_EQ(*member, "again") << "and takes the last value";
        EXPECT_EQ((--value.end()).key(), "z");
        // The last numbered member, k2 in the smallest case, must still hold its own value after
        // the repeat.
        EXPECT_EQ(value.at("k" + std::to_string(members - 1)), members - 1);
    }
}

TEST(BoundedJsonTest, MeasuresDepthWithoutRecursing) {
    const auto value = parse(R"({"z":1,"a":[{"b":2}]})");
    // The outer object, the array and the inner object make 3 levels; the numbers add none.
    EXPECT_TRUE(withinDepth(value, 3));
    EXPECT_FALSE(withinDepth(value, 2));
    EXPECT_TRUE(withinDepth(nlohmann::ordered_json(5), 0));
    runOnSmallStack([] {
        // The bounded parser would refuse this text, so the library's own parser has to build the
        // value.
        const auto deep = nlohmann::ordered_json::parse(nestedArrays(100'000));  // built by the library
        EXPECT_FALSE(withinDepth(deep));
    });
}

}  // namespace
}  // namespace platform::json
