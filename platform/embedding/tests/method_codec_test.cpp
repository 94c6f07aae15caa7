// The standard method codec: calls and the three kinds of answer.
#include <gtest/gtest.h>

#include "ue/channels/standard_message_codec.h"
#include "ue/channels/standard_method_codec.h"

namespace ue {
namespace {

// Returns the shared codec instance that every test here goes through.
const StandardMethodCodec& codec() {
    return StandardMethodCodec::instance();
}

// What a result saw, in a form a test can compare.
struct Seen {
    std::string kind;
    EncodableValue value;
    std::string code;
    std::optional<std::string> message;
    EncodableValue details;
};

// Decodes one reply envelope and records which of the three callbacks ran. kind stays empty if
// none did, and a DecodeError passes straight through to the caller. The callbacks capture seen by
// reference, so result is used only inside this function.
Seen process(const std::vector<uint8_t>& bytes) {
    Seen seen;
    MethodResultFunctions result(
        [&](const EncodableValue* value) {
            seen.kind = "success";
            // Copied here because the pointer is only used during the callback; without a value,
            // seen.value keeps its default.
            if (value)
                seen.value = *value;
        },
        [&](const std::string& code, const std::optional<std::string>& message,
            const EncodableValue* details) {
            seen.kind = "error";
            seen.code = code;
            seen.message = message;
            if (details)
                seen.details = *details;
        },
        [&] { seen.kind = "notImplemented"; });
    codec().decodeAndProcessResponseEnvelope(bytes.data(), bytes.size(), &result);
    return seen;
}

TEST(MethodCodec, CallsRoundTrip) {
    // One double and one integer, so the comparison below also shows that number types survive the
    // trip.
    EncodableMap arguments{{EncodableValue("x"), EncodableValue(1.5)},
                           {EncodableValue("n"), EncodableValue(3)}};
    auto encoded = codec().encodeMethodCall(MethodCall("tap", std::make_unique<EncodableValue>(arguments)));
    auto call = codec().decodeMethodCall(encoded.data(), encoded.size());
    EXPECT_EQ(call->methodName(), "tap");
    EXPECT_EQ(*call->arguments(), EncodableValue(arguments));

    auto bare = codec().encodeMethodCall(MethodCall("pressHome", nullptr));
    // A string is written as 7, its length and its bytes: "pressHome" has 9 letters. The missing
    // arguments still take one byte, the last 0, and decode to a null value that can be
    // dereferenced, not to a null pointer.
    EXPECT_EQ(bare, (std::vector<uint8_t>{7, 9, 'p', 'r', 'e', 's', 's', 'H', 'o', 'm', 'e', 0}));
    EXPECT_TRUE(codec().decodeMethodCall(bare.data(), bare.size())->arguments()->isNull());
}

TEST(MethodCodec, Answers) {
    EncodableValue details(EncodableList{EncodableValue(1), EncodableValue("two")});

    Seen empty = process({});
    EXPECT_EQ(empty.kind, "notImplemented");

    Seen nothing = process(codec().encodeSuccessEnvelope(nullptr));
    EXPECT_EQ(nothing.kind, "success");
    EXPECT_TRUE(nothing.value.isNull());

    Seen value = process(codec().encodeSuccessEnvelope(&details));
    EXPECT_EQ(value.value, details);

    std::vector<uint8_t> bare = codec().encodeErrorEnvelope("invalid_argument", std::nullopt, nullptr);
    // The leading 1 marks an error. The code follows as a string of length 16, then one 0 for the
    // absent message and one for the absent details; neither may be dropped, as the malformed
    // replies below show.
    EXPECT_EQ(bare, (std::vector<uint8_t>{1,   7,   16,  'i', 'n', 'v', 'a', 'l', 'i', 'd', '_',
                                          'a', 'r', 'g', 'u', 'm', 'e', 'n', 't', 0,   0}));
    Seen error = process(bare);
    EXPECT_EQ(error.kind, "error");
    EXPECT_EQ(error.code, "invalid_argument");
    EXPECT_EQ(error.message, std::nullopt);
    EXPECT_TRUE(error.details.isNull());

    Seen full = process(codec().encodeErrorEnvelope("UNSUPPORTED", "no such key", &details));
    EXPECT_EQ(full.code, "UNSUPPORTED");
    EXPECT_EQ(full.message, std::optional<std::string>("no such key"));
    EXPECT_EQ(full.details, details);

    // An empty message is a message, not a missing one.
    EXPECT_EQ(process(codec().encodeErrorEnvelope("c", "", nullptr)).message, std::optional<std::string>(""));
}

TEST(MethodCodec, MalformedInputIsADecodeError) {
    // Each row breaks one rule. In {0, 1, 1} the 0 opens a success and the first 1 is already a
    // complete value, so the second 1 is left over.
    const std::vector<uint8_t> replies[] = {
        {2, 0},                    // unknown envelope
        {0},                       // success without a value
        {0, 1, 1},                 // trailing bytes
        {1, 3, 1, 0, 0, 0, 0, 0},  // code is not text
        {1, 7, 1, 'c', 1, 0},      // message is not text
        {1, 7, 1, 'c', 0},         // details missing
    };
    for (const auto& reply : replies) {
        // First byte and size together identify the failing row; reading reply[0] needs every row
        // to be non-empty.
        EXPECT_THROW(process(reply), DecodeError) << int(reply[0]) << " size " << reply.size();
    }
    // The last row announces five bytes of name and holds one.
    const std::vector<uint8_t> calls[] = {
        {},                  // no name
        {3, 1, 0, 0, 0, 0},  // name is not text
        {7, 1, 'a', 0, 0},   // trailing bytes
        {7, 5, 'a'},         // truncated name
    };
    for (const auto& call : calls) {
        // The first row is empty, so only the size is printed; the sizes 0, 6, 5 and 3 still tell
        // the rows apart.
        EXPECT_THROW(codec().decodeMethodCall(call.data(), call.size()), DecodeError) << call.size();
    }
}

}  // namespace
}  // namespace ue
