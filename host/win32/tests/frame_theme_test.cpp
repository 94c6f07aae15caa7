// The frame theme's choices: the system's setting until the application chooses, then the application's.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "frame_theme.h"

namespace tandrell::win32 {
namespace {

// One recorded attribute write together with its window, so comparing lists checks the target, the
// values and the order at once.
struct Write {
    void* window;
    FrameAttribute attribute;
    bool operator==(const Write&) const = default;
};

// Plays the system from memory: the test sets the setting, and the fake counts how often it is
// read and keeps each write in order.
class FakeSystem : public FrameThemePort {
public:
    std::optional<uint32_t> ReadAppsUseLightTheme() override {
        ++reads;
        return appsUseLightTheme;
    }
    void SetWindowAttribute(void* window, uint32_t attribute, uint32_t value) override {
        writes.push_back({window, {attribute, value}});
    }

    // Starts out empty, which stands for a missing setting.
    std::optional<uint32_t> appsUseLightTheme;
    int reads = 0;
    std::vector<Write> writes;
};

// Only an identity to compare; neither the theme nor the fake dereferences it.
void* const kWindow = reinterpret_cast<void*>(0x1234);

// Builds the expected writes from the same table the theme uses, so these tests check which
// colours are chosen and for which window. The literal numbers are checked separately below.
std::vector<Write> colors(bool dark, void* window = kWindow) {
    std::vector<Write> writes;
    for (FrameAttribute attribute : FrameColorAttributes(dark)) {
        writes.push_back({window, attribute});
    }
    return writes;
}

TEST(FrameTheme, TheFiveAttributeWritesInOrder) {
    // Spelled out as numbers instead of the named constants, so a changed constant or a changed
    // order fails here.
    const std::array<FrameAttribute, 5> dark = {
        {{20, 1}, {19, 1}, {35, 0x001B0B04}, {36, 0x00FFFFFF}, {34, 0x001B0B04}}};
    const std::array<FrameAttribute, 5> light = {
        {{20, 0}, {19, 0}, {35, 0x00FCF5F3}, {36, 0x001B0B04}, {34, 0x00FCF5F3}}};
    EXPECT_EQ(FrameColorAttributes(true), dark);
    EXPECT_EQ(FrameColorAttributes(false), light);
}

TEST(FrameTheme, FollowsTheSystemSettingWhileTheApplicationHasNotChosen) {
    struct Case {
        const char* name;
        std::optional<uint32_t> appsUseLightTheme;
        std::vector<Write> expected;
    };
    const Case cases[] = {
        {"system dark", 0u, colors(true)},
        {"system light", 1u, colors(false)},
        {"any non-zero is light", 7u, colors(false)},
        {"value missing or not a DWORD: frame left alone", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // A new fake and theme per case, so no writes or recorded choice carry over.
        FakeSystem system;
        system.appsUseLightTheme = c.appsUseLightTheme;
        FrameTheme theme(system);
        theme.Apply(kWindow);
        EXPECT_EQ(system.writes, c.expected) << c.name;
    }
}

TEST(FrameTheme, TheApplicationsChoiceWinsOverLaterSystemChanges) {
    FakeSystem system;
    // The system says light and the application also picks light, so the switch to dark below is
    // what tells the two sources apart.
    system.appsUseLightTheme = 1;
    FrameTheme theme(system);
    theme.SetAppChoice(false, kWindow);
    EXPECT_EQ(system.writes, colors(false));

    // Drops the writes made by the choice itself, leaving only those of Apply.
    system.writes.clear();
    system.appsUseLightTheme = 0;  // the system switches to dark
    theme.Apply(kWindow);
    EXPECT_EQ(system.writes, colors(false));
    EXPECT_EQ(system.reads, 0) << "the setting is no longer consulted";
}

TEST(FrameTheme, AChoiceWithoutAWindowIsRecordedAndAppliedToTheNextWindow) {
    FakeSystem system;
    // The system is light, so dark writes on the next window can only come from the recorded
    // choice.
    system.appsUseLightTheme = 1;
    FrameTheme theme(system);
    theme.SetAppChoice(true, nullptr);
    EXPECT_TRUE(system.writes.empty());

    void* next = reinterpret_cast<void*>(0x5678);
    theme.Apply(next);
    EXPECT_EQ(system.writes, colors(true, next));
}

TEST(FrameTheme, TheLatestChoiceHolds) {
    FakeSystem system;
    FrameTheme theme(system);
    theme.SetAppChoice(true, kWindow);
    theme.SetAppChoice(false, kWindow);
    // Both choices wrote at once; clearing leaves what Apply makes of the last one.
    system.writes.clear();
    theme.Apply(kWindow);
    EXPECT_EQ(system.writes, colors(false));
}

}  // namespace
}  // namespace tandrell::win32
