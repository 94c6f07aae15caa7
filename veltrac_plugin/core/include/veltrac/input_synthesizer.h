#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "veltrac/input_port.h"

namespace veltrac_plugin {

// How many records a sequence of injections asked for and how many the system took.
struct InjectionTally {
    uint64_t requested = 0;
    uint64_t inserted = 0;
    bool failed() const { return inserted < requested; }
};

// Pointer, wheel and keyboard input built from records and sent through the port. Every
// operation runs on the caller's thread and waits through the port's sleep. All waits of one
// synthesizer together last at most `waitBudgetMs`; once it is spent, records go out without waits,
// so every press still gets its release.
class InputSynthesizer {
public:
    static constexpr int kUnlimitedWaiting = std::numeric_limits<int>::max();

    explicit InputSynthesizer(InputPort& port, int waitBudgetMs = kUnlimitedWaiting)
        : port_(port), waitLeftMs_(waitBudgetMs) {}

    void moveCursorTo(int x, int y);
    void clickAt(int x, int y, int hold);
    void dragAlong(int sx, int sy, int ex, int ey, int duration);
    void dragAndDropAlong(int sx, int sy, int ex, int ey, int hold, int dragDuration);
    void scrollWheelToward(int x, int y, int distance, std::string_view direction);
    void sendKeyTap(uint16_t vk, bool extended);
    void sendKeyChord(std::span<const uint16_t> modifiers, uint16_t vk, bool extended);
    void typeText(std::string_view utf8);

    // A button or wheel record where the pointer is.
    void sendButton(uint32_t flags);
    void sendWheel(uint32_t wheelFlag, int32_t amount);
    // Blocks for n ms, or what is left of the budget; no wait for n <= 0.
    void wait(int milliseconds);

    const InjectionTally& tally() const { return tally_; }

private:
    void sendRecords(std::span<const InputRecord> records);
    void releaseHeldKeys(std::span<const InputRecord> inserted);
    void dragSteps(int sx, int sy, int ex, int ey, int stepWait);
    KeyboardRecord keyRecord(uint16_t vk, bool extended, bool up);

    InputPort& port_;
    int waitLeftMs_;
    InjectionTally tally_;
};

// Normalised absolute coordinate (0 ... 65535 over the virtual desktop) of a pixel offset.
int32_t normalisedAbsolute(int64_t offset, int64_t extent);
// The pixel offset that a normalised coordinate stands for (the inverse, for ports that move in pixels).
int64_t pixelFromNormalised(int32_t normalised, int64_t extent);

}  // namespace veltrac_plugin
