/*
 * Checks how values of many types are read from a call's argument map as integers, doubles, text
 * and text lists, and how a double becomes a pixel. Each table row is put under the key "v", read
 * back with a default that no conversion in that table yields, and compared, so a fallback cannot
 * pass for a converted value. Arguments that are null or no map give the default too.
 */
#include "veltrac/method_arguments.h"

#include <gtest/gtest.h>

#include <limits>

#include "recording_result.h"

namespace veltrac_plugin {
namespace {

using ue::EncodableList;
using ue::EncodableValue;
using veltrac_plugin::testkit::describe;
using veltrac_plugin::testkit::makeMap;

EncodableValue withValue(EncodableValue value) {
    return makeMap({{EncodableValue("v"), value}});
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(GetIntArgTest, Table) {
    struct Case {
        EncodableValue value;
        int expected;
    };
    // A 64-bit integer is cut to its low 32 bits, so 0x1'FFFF'FFFF leaves FFFFFFFF, which is -1. A
    // double is not wrapped that way: 3e9 is past the range and gives the default.
    const std::vector<Case> table{
        {int32_t{42}, 42},
        {int32_t{-7}, -7},
        {int64_t{5}, 5},
        {int64_t{0x1'0000'0005}, 5},  // the low 32 bits
        {int64_t{0x1'FFFF'FFFF}, -1},
        {int64_t{-1}, -1},
        {2.9, 2},  // truncated toward zero
        {-2.9, -2},
        {2147483647.0, 2147483647},
        {kNaN, -99},  // the default
        {kInf, -99},
        {-kInf, -99},
        {1e300, -99},
        {3e9, -99},
        {EncodableValue("12"), -99},
        {true, -99},
        {EncodableValue(), -99},
        {EncodableList{EncodableValue(int32_t{1})}, -99},
    };
    for (const Case& c : table) {
        const EncodableValue arguments = withValue(c.value);
        EXPECT_EQ(getIntArg(&arguments, "v", -99), c.expected) << describe(c.value);
    }
}

TEST(GetDoubleArgTest, Table) {
    struct Case {
        EncodableValue value;
        double expected;
    };
    // Unlike the integer reader, this one clamps a number out of range instead of falling back: 1
    // << 40 reads as 2147483647.0. NaN, text and booleans still give 0.25.
    const std::vector<Case> table{
        {1.5, 1.5},
        {int32_t{3}, 3.0},
        {int64_t{-4}, -4.0},
        {kNaN, 0.25},
        // Past the 32-bit range: the end of the range it lies beyond.
        {kInf, 2147483647.0},
        {-kInf, -2147483648.0},
        {1e300, 2147483647.0},
        {-1e300, -2147483648.0},
        {2147483648.0, 2147483647.0},
        {int64_t{1} << 40, 2147483647.0},
        {-(int64_t{1} << 40), -2147483648.0},
        {-2147483648.5, -2147483648.0},
        {EncodableValue("1.5"), 0.25},
        {false, 0.25},
    };
    for (const Case& c : table) {
        const EncodableValue arguments = withValue(c.value);
        // Exact comparison works because each expected value has an exact binary form.
        EXPECT_EQ(getDoubleArg(&arguments, "v", 0.25), c.expected) << describe(c.value);
    }
}

TEST(ArgumentReadersTest, ArgumentsThatAreNotAMapReadAsDefaults) {
    const std::vector<EncodableValue> notMaps{EncodableValue(), EncodableValue(int32_t{5}),
                                              EncodableValue("v"),
                                              EncodableValue(EncodableList{EncodableValue("v")})};
    for (const EncodableValue& arguments : notMaps) {
        EXPECT_EQ(getIntArg(&arguments, "v", 11), 11);
        EXPECT_EQ(getDoubleArg(&arguments, "v", 1.5), 1.5);
        EXPECT_EQ(getStringArg(&arguments, "v"), "");
        EXPECT_TRUE(getStringListArg(&arguments, "v").empty());
    }
    // A null pointer counts as having no arguments.
    EXPECT_EQ(getIntArg(nullptr, "v", 11), 11);
    // A key that is not text does not match.
    const EncodableValue intKeyed = makeMap({{EncodableValue(int32_t{1}), EncodableValue(int32_t{2})}});
    // The integer key 1 is not converted to the text "1".
    EXPECT_EQ(getIntArg(&intKeyed, "1", 11), 11);
}

TEST(ArgumentReadersTest, TextAndTextLists) {
    const EncodableValue arguments = makeMap({
        {EncodableValue("text"), EncodableValue("Hi")},
        {EncodableValue("number"), EncodableValue(int32_t{1})},
        {EncodableValue("list"), EncodableValue(EncodableList{EncodableValue("a"), EncodableValue(int32_t{1}),
                                                              EncodableValue("b"), EncodableValue()})},
    });
    EXPECT_EQ(getStringArg(&arguments, "text"), "Hi");
    EXPECT_EQ(getStringArg(&arguments, "number"), "");
    EXPECT_EQ(getStringArg(&arguments, "missing"), "");
    // Items that are not text are dropped and the rest keep their order.
    EXPECT_EQ(getStringListArg(&arguments, "list"), (std::vector<std::string>{"a", "b"}));
    // A single text is not taken for a list of one.
    EXPECT_TRUE(getStringListArg(&arguments, "text").empty());
}

TEST(ToPixelTest, TruncatesInside32Bits) {
    EXPECT_EQ(toPixel(12.9), 12);
    EXPECT_EQ(toPixel(-12.9), -12);
    EXPECT_EQ(toPixel(4e9), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(toPixel(-4e9), std::numeric_limits<int32_t>::min());
    // NaN needs an answer of its own, since converting it straight to an integer is undefined in
    // C++.
    EXPECT_EQ(toPixel(kNaN), 0);
}

}  // namespace
}  // namespace veltrac_plugin
