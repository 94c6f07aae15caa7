/*
 * Checks which input records typeText() sends for a given UTF-8 string, and that truncateUtf8()
 * cuts between characters. The typing tests drive an InputSynthesizer over a RecordingPort and
 * compare its log, which lists the records offered in each call, even those the port then refuses.
 */
#include <gtest/gtest.h>

#include "recording_port.h"
#include "veltrac/input_synthesizer.h"
#include "veltrac/utf8.h"

namespace veltrac_plugin {
namespace {

using testkit::RecordingPort;

struct TypeCase {
    const char* name;
    std::string text;
    const char* log;
};

class TypeTextTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeTextTest, AllRecordsInOneCall) {
    RecordingPort port;
    // The high byte 6 is Control (2) plus Alt (4) and the low byte 0x51 is the key; the "@" case
    // expects a Unicode record instead of that chord.
    port.layoutOverride['@'] = 0x651;  // as on a layout that types it with AltGr (Control and Alt)
    InputSynthesizer synthesizer(port);
    synthesizer.typeText(GetParam().text);
    EXPECT_EQ(port.log(), GetParam().log);
    EXPECT_FALSE(synthesizer.tally().failed());
}

// Shift is pressed and released around each character that needs it, so "Hi!" takes 4 + 2 + 4 = 10
// records. The literal with \xAF is split because a following b would be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(
    Table, TypeTextTest,
    ::testing::Values(TypeCase{"HiExactlyTenRecords", "Hi!", "send[+10 +48 -48 -10 +49 -49 +10 +31 -31 -10]"},
                      TypeCase{"Empty", "", ""},
                      TypeCase{"PunctuationAndSpace", "a ;", "send[+41 -41 +20 -20 +BA -BA]"},
                      TypeCase{"NonAsciiAsUnicode", "a\xC3\xA9", "send[+41 -41 uni+00E9 uni-00E9]"},
                      TypeCase{"AltGrCharacterAsUnicode", "@", "send[uni+0040 uni-0040]"},
                      TypeCase{"SurrogatePair", "\xF0\x9F\x98\x80",
                               "send[uni+D83D uni-D83D uni+DE00 uni-DE00]"},
                      TypeCase{"LineFeedTypedAsEnter", "a\nb", "send[+41 -41 +0D -0D +42 -42]"},
                      TypeCase{"CharacterWithoutKeyAsUnicode", "\x01", "send[uni+0001 uni-0001]"},
                      TypeCase{"InvalidBytesSkipped",
                               "a\xFF\x80\xC0\xAF"
                               "b",
                               "send[+41 -41 +42 -42]"},
                      TypeCase{"TruncatedSequenceSkipped", "a\xE2\x82", "send[+41 -41]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypeTextTest, PartialInjectionReleasesWhatIsHeldDown) {
    RecordingPort port;
    port.insertAtMost = 2;  // Shift down and H down get in, the rest is refused
    InputSynthesizer synthesizer(port);
    synthesizer.typeText("Hi");
    // Only the two keys that went down are released, in reverse order of pressing.
    EXPECT_EQ(port.log(), "send[+10 +48 -48 -10 +49 -49] send[-48 -10]");
    EXPECT_TRUE(synthesizer.tally().failed());
}

TEST(TypeTextTest, PartialInjectionOfUnicodeReleasesTheUnit) {
    RecordingPort port;
    port.insertAtMost = 1;
    InputSynthesizer synthesizer(port);
    synthesizer.typeText("\xC3\xA9");
    EXPECT_EQ(port.log(), "send[uni+00E9 uni-00E9] send[uni-00E9]");
}

TEST(Utf8Test, TruncationKeepsWholeCharacters) {
    // Five bytes, with é at offsets 2 and 3: a limit of 4 just includes it, while 3 would split it
    // and falls back to "ab".
    const std::string text =
        "ab\xC3\xA9"
        "c";  // a b é c
    EXPECT_EQ(truncateUtf8(text, 10), text);
    EXPECT_EQ(truncateUtf8(text, 4), "ab\xC3\xA9");
    EXPECT_EQ(truncateUtf8(text, 3), "ab");
    EXPECT_EQ(truncateUtf8(text, 0), "");
}

}  // namespace
}  // namespace veltrac_plugin
