// The standard message codec: every kind round trips, the wire form is pinned, bad input is a clear error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ue/channels/standard_message_codec.h"

#ifdef UE_CODEC_TEST_WITH_JSON
#include "platform/json/bounded_json.h"
#endif

namespace ue {
namespace {

const StandardMessageCodec& codec() {
    return StandardMessageCodec::instance();
}

std::vector<uint8_t> encode(const EncodableValue& value) {
    return codec().encodeMessage(value);
}
// Malformed bytes make decodeMessage throw DecodeError, so the dereference is reached only with a
// decoded value.
EncodableValue decode(const std::vector<uint8_t>& bytes) {
    return *codec().decodeMessage(bytes);
}

// Holds a value of each kind except a map, with one key that is not text. "big" needs more than 32
// bits, since a smaller int64 would come back as an int32 and no longer compare equal.
EncodableMap richMap() {
    return EncodableMap{
        {EncodableValue("null"), EncodableValue()},
        {EncodableValue("flag"), EncodableValue(true)},
        {EncodableValue("small"), EncodableValue(int32_t(-7))},
        {EncodableValue("big"), EncodableValue(int64_t(1) << 40)},
        {EncodableValue("real"), EncodableValue(3.25)},
        {EncodableValue("text"), EncodableValue("héllo")},
        {EncodableValue("bytes"), EncodableValue(std::vector<uint8_t>{0, 1, 255})},
        {EncodableValue("ints"), EncodableValue(std::vector<int32_t>{-1, 0, 1})},
        {EncodableValue("longs"), EncodableValue(std::vector<int64_t>{int64_t(1) << 50})},
        {EncodableValue("reals"), EncodableValue(std::vector<double>{0.5, -2.0})},
        {EncodableValue(int32_t(3)),
         EncodableValue(EncodableList{EncodableValue(false), EncodableValue("x")})},
    };
}

struct RoundTrip {
    const char* name;
    EncodableValue value;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The kind is compared apart from the value, so a number that came back in another width is
// reported as such.
TEST_P(CodecRoundTrip, DecodesToTheSameValueAndKind) {
    const EncodableValue& value = GetParam().value;
    EncodableValue back = decode(encode(value));
    EXPECT_EQ(back.index(), value.index());
    EXPECT_EQ(back, value);
}

// The single int64 values all lie outside the int32 range, because only those keep their kind on
// the way. Typed lists keep their width whatever they hold, so 0 may stand in an int64 list. The
// string with a NUL gives its length, 3, or the constructor would stop after the first letter.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, CodecRoundTrip,
    ::testing::Values(
        RoundTrip{"null", EncodableValue()}, RoundTrip{"true", EncodableValue(true)},
        RoundTrip{"false", EncodableValue(false)}, RoundTrip{"int32_zero", EncodableValue(int32_t(0))},
        RoundTrip{"int32_max", EncodableValue(std::numeric_limits<int32_t>::max())},
        RoundTrip{"int32_min", EncodableValue(std::numeric_limits<int32_t>::min())},
        RoundTrip{"int64_two_to_31", EncodableValue(int64_t(1) << 31)},
        RoundTrip{"int64_below_int32", EncodableValue(-(int64_t(1) << 31) - 1)},
        RoundTrip{"int64_max", EncodableValue(std::numeric_limits<int64_t>::max())},
        RoundTrip{"int64_min", EncodableValue(std::numeric_limits<int64_t>::min())},
        RoundTrip{"double", EncodableValue(-1.0e-300)}, RoundTrip{"double_whole", EncodableValue(2.0)},
        RoundTrip{"double_inf", EncodableValue(std::numeric_limits<double>::infinity())},
        RoundTrip{"empty_string", EncodableValue("")}, RoundTrip{"utf8_string", EncodableValue("żółw ✓")},
        RoundTrip{"string_with_nul", EncodableValue(std::string("a\0b", 3))},
        RoundTrip{"uint8_list", EncodableValue(std::vector<uint8_t>{1, 2, 3})},
        RoundTrip{"int32_list", EncodableValue(std::vector<int32_t>{std::numeric_limits<int32_t>::min(), 7})},
        RoundTrip{"int64_list", EncodableValue(std::vector<int64_t>{std::numeric_limits<int64_t>::max(), 0})},
        RoundTrip{"float64_list", EncodableValue(std::vector<double>{0.1, -0.0, 1e308})},
        RoundTrip{"empty_typed_list", EncodableValue(std::vector<double>{})},
        RoundTrip{"empty_list", EncodableValue(EncodableList{})},
        RoundTrip{"empty_map", EncodableValue(EncodableMap{})},
        RoundTrip{"rich_map", EncodableValue(richMap())},
        RoundTrip{"nested",
                  EncodableValue(EncodableList{
                      EncodableValue(EncodableList{EncodableValue(EncodableList{EncodableValue(richMap())})}),
                      EncodableValue(EncodableMap{
                          {EncodableValue(EncodableList{EncodableValue(1)}), EncodableValue(richMap())}})})}),
    [](const auto& info) { return std::string(info.param.name); });

// NaN is not equal to itself, so it cannot go through the round-trip comparison and is checked by
// kind and std::isnan.
TEST(Codec, NanStaysNan) {
    EncodableValue back = decode(encode(EncodableValue(std::nan(""))));
    ASSERT_TRUE(std::holds_alternative<double>(back));
    EXPECT_TRUE(std::isnan(std::get<double>(back)));
}

// Integers go as int32 when they fit, whatever kind they were made as; doubles always as float64.
TEST(Codec, IntegerWidthFollowsTheValue) {
    struct Case {
        EncodableValue value;
        uint8_t type;
        EncodableValue decoded;
    };
    // Held as int64 so that one above and one below the int32 range can be computed without
    // overflow.
    const int64_t int32Max = std::numeric_limits<int32_t>::max();
    const int64_t int32Min = std::numeric_limits<int32_t>::min();
    // An int64 of 5 is written as type 3 and comes back as an int32; 2147483648 is the first value
    // to need type 4. The whole double 1.0 stays type 6 and is not turned into an integer.
    const Case cases[] = {
        {EncodableValue(int64_t(5)), 3, EncodableValue(int32_t(5))},
        {EncodableValue(int32Max), 3, EncodableValue(int32_t(int32Max))},
        {EncodableValue(int32Min), 3, EncodableValue(int32_t(int32Min))},
        {EncodableValue(int32Max + 1), 4, EncodableValue(int32Max + 1)},
        {EncodableValue(int32Min - 1), 4, EncodableValue(int32Min - 1)},
        {EncodableValue(1.0), 6, EncodableValue(1.0)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = encode(c.value);
        EXPECT_EQ(bytes[0], c.type) << int(c.type);
        EncodableValue back = decode(bytes);
        EXPECT_EQ(back.index(), c.decoded.index()) << int(c.type);
        EXPECT_EQ(back, c.decoded) << int(c.type);
    }
}

// These bytes are a contract with whatever is on the other end of a channel, so a mismatch here
// means the format changed, even if round trips still pass.
TEST(Codec, WireFormIsPinned) {
    struct Case {
        EncodableValue value;
        std::vector<uint8_t> bytes;
    };
    // Numbers are little-endian: -2 is fe ff ff ff. A single int32 or int64 follows its type byte
    // directly, but a double is padded: type at offset 0, seven zero bytes, value at 8. The int32
    // list has type and count at 0 and 1, two bytes of padding, and its first item at 4.
    const Case cases[] = {
        {EncodableValue(), {0}},
        {EncodableValue(true), {1}},
        {EncodableValue(false), {2}},
        {EncodableValue(int32_t(1)), {3, 1, 0, 0, 0}},
        {EncodableValue(int32_t(-2)), {3, 0xfe, 0xff, 0xff, 0xff}},
        {EncodableValue(int64_t(1) << 32), {4, 0, 0, 0, 0, 1, 0, 0, 0}},
        {EncodableValue(1.0), {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        {EncodableValue("ab"), {7, 2, 'a', 'b'}},
        {EncodableValue(std::vector<uint8_t>{9}), {8, 1, 9}},
        {EncodableValue(std::vector<int32_t>{1}), {9, 1, 0, 0, 1, 0, 0, 0}},
        {EncodableValue(EncodableList{EncodableValue(true)}), {12, 1, 1}},
        {EncodableValue(EncodableMap{{EncodableValue("a"), EncodableValue(true)}}), {13, 1, 7, 1, 'a', 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.value), c.bytes);
    }
}

// Sizes below 254 take one byte, up to 65535 three, beyond that five.
TEST(Codec, SizeBoundaries) {
    struct Case {
        size_t length;
        std::vector<uint8_t> header;
    };
    // 253 is the last length that fits the size byte itself. 254 there announces two more bytes,
    // so length 254 reads 254, 254, 0; 255 announces four, so 65536 reads 255, 0, 0, 1, 0.
    const Case cases[] = {
        {253, {7, 253}},
        {254, {7, 254, 254, 0}},
        {65535, {7, 254, 0xff, 0xff}},
        {65536, {7, 255, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        std::vector<uint8_t> bytes = encode(EncodableValue(text));
        // An ASSERT, because the header copied below would run past the end of a message that came
        // out too short.
        ASSERT_EQ(bytes.size(), c.header.size() + c.length) << c.length;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.header.size()), c.header) << c.length;
        EXPECT_EQ(decode(bytes), EncodableValue(text)) << c.length;

        // Item counts use the same size form, so a list is taken over the same boundaries.
        EncodableList items(c.length, EncodableValue(false));
        EXPECT_EQ(decode(encode(EncodableValue(items))), EncodableValue(items)) << c.length;
    }
}

// Wide values start at a multiple of their size from the start of the message, whatever came before.
TEST(Codec, WideValuesAreAlignedAfterOddOffsets) {
    // Prefix lengths 0 to 8 move the wide values through every offset modulo 8, including the one
    // that needs no padding.
    for (size_t prefix = 0; prefix < 9; ++prefix) {
        EncodableList items{
            EncodableValue(std::string(prefix, 'p')), EncodableValue(1.5),
            EncodableValue(std::string(prefix, 'q')), EncodableValue(std::vector<double>{2.5, 3.5}),
            EncodableValue(std::string(prefix, 'r')), EncodableValue(std::vector<int32_t>{4, 5}),
            EncodableValue(std::string(prefix, 's')), EncodableValue(std::vector<int64_t>{6})};
        std::vector<uint8_t> bytes = encode(EncodableValue(items));
        EXPECT_EQ(decode(bytes), EncodableValue(items)) << prefix;

        // The double's type byte follows the first string; its 8 bytes start on an 8-byte boundary.
        size_t typeAt = 2 + 2 + prefix;
        // Two bytes for the list's type and count, two for the string's type and size, then the
        // string itself.
        ASSERT_EQ(bytes[typeAt], 6) << prefix;
        // Rounds the offset after the type byte up to a multiple of 8. With prefix 0 the type is
        // at 4 and the value at 8; with prefix 3 the type is at 7 and the value still at 8; with
        // prefix 4 they are at 8 and 16.
        size_t valueAt = (typeAt + 1 + 7) / 8 * 8;
        double read;
        // Copied out rather than read through a cast pointer, which the language does not allow
        // for a byte buffer.
        std::memcpy(&read, bytes.data() + valueAt, sizeof(read));
        EXPECT_EQ(read, 1.5) << prefix;
    }
}

// Mixes the cases where a cut can hurt: every kind in the map, a 300-byte string whose size takes
// three bytes, and doubles that need alignment.
std::vector<uint8_t> sampleMessage() {
    return encode(
        EncodableValue(EncodableList{EncodableValue(richMap()), EncodableValue(std::string(300, 'z')),
                                     EncodableValue(std::vector<double>{1, 2, 3})}));
}

// Every prefix of a message is missing something: each must fail cleanly (run under the sanitizers too).
TEST(CodecMalformed, EveryTruncationIsADecodeError) {
    std::vector<uint8_t> bytes = sampleMessage();
    // Starts at 1 because a message of no bytes is valid and means null.
    for (size_t length = 1; length < bytes.size(); ++length) {
        // A copy of exactly `length` bytes, so a read past the end is caught by the sanitizer.
        std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + length);
        EXPECT_THROW(codec().decodeMessage(truncated), DecodeError) << length;
    }
}

TEST(CodecMalformed, BadBytesAreNamedInTheError) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* mentions;
    };
    // In {12, 1, 200} the list's type and count take offsets 0 and 1, so the bad type is reported
    // at 2. The huge sizes must be held against the bytes that are left before anything is
    // allocated: the int64 list claims 268435455 items, over two billion bytes, in a message of
    // eight. The last row has a double's type but not the seven padding bytes after it.
    const Case cases[] = {
        {"unknown type", {5}, "unknown value type 5"},
        {"unknown type inside a list", {12, 1, 200}, "unknown value type 200 at offset 2"},
        {"trailing bytes", {1, 1}, "1 bytes after the value"},
        {"string longer than the message", {7, 10, 'a'}, "truncated"},
        {"huge string size", {7, 255, 0xff, 0xff, 0xff, 0xff}, "truncated"},
        {"huge list count", {12, 255, 0xff, 0xff, 0xff, 0xff, 0}, "truncated"},
        {"huge map count", {13, 255, 0xff, 0xff, 0xff, 0x7f}, "truncated"},
        {"huge int64 list", {10, 255, 0xff, 0xff, 0xff, 0x0f, 0, 0}, "truncated"},
        {"missing size bytes", {7, 254, 1}, "truncated"},
        {"missing alignment padding", {6, 0, 0}, "truncated"},
    };
    for (const Case& c : cases) {
        // Written out instead of EXPECT_THROW because the text of the error is checked as well as
        // its type.
        try {
            codec().decodeMessage(c.bytes);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const DecodeError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

TEST(CodecMalformed, DeepNestingIsRefusedNotOverflowed) {
    std::vector<uint8_t> bytes;
    // Each round adds a list holding one item. Writing the bytes by hand avoids building, and
    // later destroying, a value this deep.
    for (int i = 0; i < 100000; ++i) {
        bytes.push_back(12);
        bytes.push_back(1);
    }
    // The innermost item is a plain null, so the message is well formed and its depth is the only
    // reason to refuse it.
    bytes.push_back(0);
    EXPECT_THROW(codec().decodeMessage(bytes), DecodeError);
}

// Lists nested `levels` deep around `leaf`, or maps each with one such key.
EncodableValue nestedLists(int levels, EncodableValue leaf) {
    // Wraps from the inside out: two levels around true give [[true]], and zero levels give the
    // leaf itself.
    for (int i = 0; i < levels; ++i) {
        leaf = EncodableValue(EncodableList{std::move(leaf)});
    }
    return leaf;
}
EncodableValue nestedMapKeys(int levels, EncodableValue leaf) {
    for (int i = 0; i < levels; ++i) {
        // The nesting runs through the key, with null as the value, so two levels around true give
        // {{true: null}: null}.
        leaf = EncodableValue(EncodableMap{{std::move(leaf), EncodableValue()}});
    }
    return leaf;
}

TEST(CodecMalformed, NestingIsBoundedLikeOutsideJson) {
#ifdef UE_CODEC_TEST_WITH_JSON
    // Keeps the two limits from drifting apart at compile time, in builds that can see the JSON
    // header.
    static_assert(kMaxNestingDepth == platform::json::kMaxDepth);
#endif
    // Lists and map keys take separate paths through the decoder, so both are held to the limit:
    // exactly kMaxNestingDepth levels decode, one more does not.
    for (auto nest : {nestedLists, nestedMapKeys}) {
        const std::vector<uint8_t> atTheLimit = encode(nest(kMaxNestingDepth, EncodableValue(true)));
        EXPECT_EQ(decode(atTheLimit), nest(kMaxNestingDepth, EncodableValue(true)));
        // The encoder writes this message without complaint; the limit is applied when decoding.
        const std::vector<uint8_t> deeper = encode(nest(kMaxNestingDepth + 1, EncodableValue(true)));
        try {
            codec().decodeMessage(deeper);
            ADD_FAILURE() << "decoded " << kMaxNestingDepth + 1 << " levels";
        } catch (const DecodeError& error) {
            // The number is spelled out here, so changing kMaxNestingDepth means changing this
            // text too.
            EXPECT_NE(std::string(error.what()).find("nested deeper than 128 levels"), std::string::npos)
                << error.what();
        }
    }
}

// Found by fuzzing: keys that are lists or maps nested 30 deep took minutes to compare. Two such keys that
// differ only at the bottom make every comparison go all the way down; each message decodes at once now.
TEST(CodecHostileKeys, DeepKeysDecodeInTimeLinearInTheirSize) {
    struct Case {
        const char* name;
        EncodableValue (*nest)(int, EncodableValue);
        int levels;
    };
    // One level is left free at the limit because the map that holds these keys is itself a level.
    const Case cases[] = {
        {"lists 30 deep", nestedLists, 30},
        {"maps 30 deep", nestedMapKeys, 30},
        {"lists at the nesting limit", nestedLists, kMaxNestingDepth - 1},
        {"maps at the nesting limit", nestedMapKeys, kMaxNestingDepth - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys have the same shape and differ only in the innermost number, so no comparison
        // can be decided early. Nothing is timed here: a comparison that blows up shows as a test
        // that does not finish.
        const EncodableValue low = c.nest(c.levels, EncodableValue(int32_t{1}));
        const EncodableValue high = c.nest(c.levels, EncodableValue(int32_t{2}));
        EXPECT_TRUE(EncodableValueLess()(low, high));
        EXPECT_FALSE(EncodableValueLess()(high, low));
        // A key must not come before itself, or the map's ordering would be broken.
        EXPECT_FALSE(EncodableValueLess()(low, low));

        // Given in the order 2, 1, 3 so that finding the lowest key first shows the map sorted
        // them.
        const EncodableMap keyed{{high, EncodableValue("b")},
                                 {low, EncodableValue("a")},
                                 {c.nest(c.levels, EncodableValue(int32_t{3})), EncodableValue("c")}};
        const EncodableValue back = decode(encode(EncodableValue(keyed)));
        ASSERT_TRUE(std::holds_alternative<EncodableMap>(back));
        const auto& entries = std::get<EncodableMap>(back);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries.begin()->first, low);
        // A lookup goes through the comparison again, this time on keys that have been decoded.
        EXPECT_EQ(entries.at(high), EncodableValue("b"));
    }
}

// Map keys follow a total order: kinds first (null, bool, int32, int64, double, text, typed lists, list,
// map), then values, NaN after every other double.
TEST(CodecKeyOrder, IsTotalAndKeepsKindsApart) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Kind outranks value, so int32 1 comes before int64 -5. Lists compare item by item and a list
    // comes before its own extension: {1.0}, {1.0, NaN}, {NaN}. In maps the key decides before the
    // value, which puts an int32 key with "b" ahead of an int64 key with "a".
    const std::vector<EncodableValue> ascending{
        EncodableValue(),
        EncodableValue(false),
        EncodableValue(true),
        EncodableValue(int32_t{-1}),
        EncodableValue(int32_t{1}),
        EncodableValue(int64_t{-5}),
        EncodableValue(int64_t{1}),
        EncodableValue(-inf),
        EncodableValue(-1.0),
        EncodableValue(1.0),
        EncodableValue(inf),
        EncodableValue(nan),
        EncodableValue(""),
        EncodableValue("a"),
        EncodableValue("b"),
        EncodableValue(std::vector<double>{1.0}),
        EncodableValue(std::vector<double>{1.0, nan}),
        EncodableValue(std::vector<double>{nan}),
        EncodableValue(EncodableList{}),
        EncodableValue(EncodableList{EncodableValue(nan)}),
        EncodableValue(EncodableList{EncodableValue(nan), EncodableValue(int32_t{0})}),
        EncodableValue(EncodableMap{}),
        EncodableValue(EncodableMap{{EncodableValue(int32_t{1}), EncodableValue("a")}}),
        EncodableValue(EncodableMap{{EncodableValue(int32_t{1}), EncodableValue("b")}}),
        EncodableValue(EncodableMap{{EncodableValue(int64_t{1}), EncodableValue("a")}}),
    };
    const EncodableValueLess less;
    // Compares every pair in both directions, not just neighbours, so an ordering that fails to
    // carry over from one kind to the next is caught too. Equal indexes check that nothing comes
    // before itself.
    for (size_t i = 0; i < ascending.size(); ++i) {
        EXPECT_FALSE(less(ascending[i], ascending[i])) << i;
        for (size_t j = i + 1; j < ascending.size(); ++j) {
            EXPECT_TRUE(less(ascending[i], ascending[j])) << i << " < " << j;
            EXPECT_FALSE(less(ascending[j], ascending[i])) << j << " < " << i;
        }
    }
    // NaNs that differ in sign must still count as the same key.
    EXPECT_FALSE(less(EncodableValue(nan), EncodableValue(-nan))) << "all NaNs are one key";
}

TEST(CodecKeyOrder, NanAndEqualIntegersOfTwoKindsStaySeparateKeys) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        EncodableMap map;
        // A vector, because it keeps the order written here, while a map would sort the expected
        // entries with the very comparison under test.
        std::vector<std::pair<EncodableValue, EncodableValue>> inOrder;
    };
    const Case cases[] = {
        {"a NaN key between numbers",
         {{EncodableValue(1.0), EncodableValue("a")},
          {EncodableValue(nan), EncodableValue("b")},
          {EncodableValue(2.0), EncodableValue("c")}},
         {{EncodableValue(1.0), EncodableValue("a")},
          {EncodableValue(2.0), EncodableValue("c")},
          {EncodableValue(nan), EncodableValue("b")}}},
        {"int32 and int64 of one value",
         {{EncodableValue(int64_t{1}), EncodableValue("long")},
          {EncodableValue(int32_t{1}), EncodableValue("int")}},
         {{EncodableValue(int32_t{1}), EncodableValue("int")},
          {EncodableValue(int64_t{1}), EncodableValue("long")}}},
        {"the two kinds inside list keys",
         {{EncodableValue(EncodableList{EncodableValue(int64_t{7})}), EncodableValue("long")},
          {EncodableValue(EncodableList{EncodableValue(int32_t{7})}), EncodableValue("int")}},
         {{EncodableValue(EncodableList{EncodableValue(int32_t{7})}), EncodableValue("int")},
          {EncodableValue(EncodableList{EncodableValue(int64_t{7})}), EncodableValue("long")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodableValue back = decode(encode(EncodableValue(c.map)));
        ASSERT_TRUE(std::holds_alternative<EncodableMap>(back));
        const auto& entries = std::get<EncodableMap>(back);
        // Keys that were wrongly merged show up as a smaller count, before the iterator below
        // could run past the end.
        ASSERT_EQ(entries.size(), c.inOrder.size());
        auto it = entries.begin();
        for (const auto& [key, value] : c.inOrder) {
            // The key's kind has to survive the wire. A value of int64 1 may be narrowed, but as a
            // key that would make it collide with the int32 1 beside it.
            EXPECT_EQ(it->first.index(), key.index());
            // Neither before the other means the same key to the map. Plain equality would not do,
            // since NaN is not equal to itself.
            EXPECT_FALSE(EncodableValueLess()(it->first, key) || EncodableValueLess()(key, it->first));
            EXPECT_EQ(it->second, value);
            ++it;
        }
    }
    // Values are still written in their narrowest form; only keys keep their kind.
    EXPECT_EQ(encode(EncodableValue(EncodableMap{{EncodableValue(int64_t{1}), EncodableValue(int64_t{2})}})),
              (std::vector<uint8_t>{13, 1, 4, 1, 0, 0, 0, 0, 0, 0, 0, 3, 2, 0, 0, 0}));
}

// No bytes at all decode to a null value, not to an error, and the data pointer itself may be
// null.
TEST(Codec, EmptyMessageIsNull) {
    EXPECT_TRUE(codec().decodeMessage(nullptr, 0)->isNull());
}

}  // namespace
}  // namespace ue
