/*
 * Checks the lookups that turn key and modifier names into virtual-key codes, and the predicate
 * that tells which codes are extended keys. An unknown name is expected to give 0. Key names need
 * a port because single characters other than letters and digits are resolved through the keyboard
 * layout.
 */
#include "veltrac/key_names.h"

#include <gtest/gtest.h>

#include <set>

#include "recording_port.h"

namespace veltrac_plugin {
namespace {

struct NameCase {
    std::string name;
    uint16_t vk;
};

class KeyNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeyNameTest, MapsToTheVirtualKey) {
    testkit::RecordingPort port;
    EXPECT_EQ(keyNameToVirtualKey(GetParam().name, port), GetParam().vk) << GetParam().name;
}

// "del" means backspace while "Delete" means forward delete, so the two must stay apart. Function
// keys count up from 0x70, which puts f11 at 0x70 + 10 = 0x7A, and stop at f12. C3 A9 is one
// character but two bytes, and gives 0 just as "ab" does. "ctrl" gives 0 here because modifiers
// have their own lookup.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyNameTest,
    ::testing::Values(NameCase{"del", 0x08}, NameCase{"DEL", 0x08}, NameCase{"Del", 0x08},
                      NameCase{"backspace", 0x08}, NameCase{"Delete", 0x2E}, NameCase{"forward_delete", 0x2E},
                      NameCase{"Return", 0x0D}, NameCase{"ESC", 0x1B}, NameCase{"Page_Up", 0x21},
                      NameCase{"pagedown", 0x22}, NameCase{"Caps_Lock", 0x14}, NameCase{"f1", 0x70},
                      NameCase{"f11", 0x7A}, NameCase{"F12", 0x7B}, NameCase{"f13", 0},
                      NameCase{"mute", 0xAD}, NameCase{"Volume_Up", 0xAF}, NameCase{"a", 0x41},
                      NameCase{"A", 0x41}, NameCase{"z", 0x5A}, NameCase{"7", 0x37}, NameCase{"0", 0x30},
                      // Other single characters: the low byte of the layout's key for it.
                      NameCase{"!", 0x31}, NameCase{";", 0xBA}, NameCase{" ", 0x20},
                      NameCase{"\x01", 0},  // no key on the layout
                      NameCase{"ab", 0}, NameCase{"", 0}, NameCase{"\xC3\xA9", 0}, NameCase{"ctrl", 0}));

TEST(IsExtendedKeyTest, ExactlyTheExtendedSet) {
    const std::set<int> extended{0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2C,
                                 0x2D, 0x2E, 0x5B, 0x5C, 0x5D, 0x6F, 0x90, 0xA3, 0xA5};
    // vk is an int because a uint16_t would wrap from 0xFFFF to 0 and never end the loop. Going
    // past 0xFF makes sure that a code such as 0x0125 is not mistaken for 0x25.
    for (int vk = 0; vk <= 0xFFFF; ++vk) {
        EXPECT_EQ(isExtendedKey(static_cast<uint16_t>(vk)), extended.contains(vk)) << std::hex << vk;
    }
}

TEST(ModifierNameTest, NamesInAnyCase) {
    // Four different names share 0x5B, and "altgr" is deliberately expected to be unknown, like
    // the empty name.
    const std::vector<std::pair<std::string, uint16_t>> table{
        {"ctrl", 0xA2}, {"Ctrl", 0xA2},    {"CONTROL", 0xA2}, {"shift", 0x10}, {"Alt", 0x12}, {"meta", 0x5B},
        {"Win", 0x5B},  {"command", 0x5B}, {"CMD", 0x5B},     {"altgr", 0},    {"", 0}};
    for (const auto& [name, vk] : table) {
        EXPECT_EQ(modifierNameToVirtualKey(name), vk) << name;
    }
}

}  // namespace
}  // namespace veltrac_plugin
