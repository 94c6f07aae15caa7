#include "platform/json/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::json {
namespace {

std::string nestedArrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(BoundedJsonTest, ReadsUpToTheLimitAndRefusesDeeperWithAParseError) {
    struct Case {
        std::string text;
        bool readable;
    };
    const Case cases[] = {
        {nestedArrays(kMaxDepth), true},
        {nestedArrays(kMaxDepth + 1), false},
        {nestedArrays(100'000), false},
        {R"({"a":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", true},
        {R"({"a":"\"[[["})", true},
        {"{\"a\":1,\"b\":[true,null]}", true},
        {"{\"a\":", false},
        {"", false},
    };
    for (const auto& c : cases) {
        if (c.readable) {
            EXPECT_NO_THROW(parse(c.text)) << c.text.substr(0, 40);
        } else {
            EXPECT_THROW(parse(c.text), ParseError) << c.text.substr(0, 40);
        }
    }
}

TEST(BoundedJsonTest, KeepsMemberOrderAndMeasuresDepthWithoutRecursing) {
    const auto value = parse(R"({"z":1,"a":[{"b":2}]})");
    EXPECT_EQ(value.begin().key(), "z");
    EXPECT_TRUE(withinDepth(value, 3));
    EXPECT_FALSE(withinDepth(value, 2));
    EXPECT_TRUE(withinDepth(nlohmann::ordered_json(5), 0));
}

}  // namespace
}  // namespace platform::json
