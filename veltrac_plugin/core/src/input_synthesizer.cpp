/*
 * Turns pointer, wheel and keyboard gestures into input records and hands them to the port in
 * order. Gestures are built from a few steps: a clamped pointer move, a button, wheel or key
 * record, and a wait drawn from one shared budget. Text goes out as one batch for the whole
 * string, with a clean-up pass when the port takes only part of it. Both paths add to the same
 * tally. A refused record does not stop a gesture, so a release is still sent after a failed
 * press.
 */
#include "veltrac/input_synthesizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "veltrac/key_names.h"
#include "veltrac/utf8.h"

namespace veltrac_plugin {
namespace {

constexpr int kDragSteps = 20;
constexpr int kKeyWaitMs = 5;
constexpr uint16_t kShiftVk = 0x10;
constexpr int16_t kShiftBit = 0x100;
constexpr int16_t kAltBit = 0x400;

struct Span1D {
    int64_t origin;
    int64_t extent;
};

// With origin -1920 and extent 3840 the last pixel is 1919, so 5000 becomes 1919. An extent of
// zero or less holds no pixel and would give std::clamp reversed bounds, so the origin is
// returned.
int64_t clampInto(int64_t value, Span1D s) {
    const int64_t last = s.origin + s.extent - 1;
    if (last < s.origin) {
        return s.origin;
    }
    return std::clamp(value, s.origin, last);
}

int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Point i of the n steps from a to b, computed in reals and truncated.
int stepPoint(int a, int b, int i, int n) {
    // b is widened first because b - a can overflow an int. From 0 to 50 in 20 steps, point 3 is
    // 2.5 * 3 = 7.5, which truncates to 7.
    const double value = a + (static_cast<double>(b) - a) / n * i;
    return static_cast<int>(std::trunc(value));
}

InputRecord mouse(uint32_t flags, int32_t dx = 0, int32_t dy = 0, uint32_t data = 0) {
    return InputRecord::makeMouse(MouseRecord{dx, dy, data, flags, 0, 0});
}

}  // namespace

// The system maps a normalised n to the pixel floor(n * extent / 65536). The smallest n that maps to the
// offset is the exact inverse and lands on it; the plain offset * 65535 / (extent - 1) lands a pixel
// short for most offsets.
int32_t normalisedAbsolute(int64_t offset, int64_t extent) {
    if (extent <= 1 || offset <= 0) {
        return 0;
    }
    // Rounds the division up. For offset 1 of 1920: (65536 + 1919) / 1920 = 35, and 35 * 1920 /
    // 65536 gives pixel 1 again, while 34 would give 0.
    const int64_t n = (offset * 65536 + extent - 1) / extent;
    return static_cast<int32_t>(std::min<int64_t>(n, 65535));
}

int64_t pixelFromNormalised(int32_t normalised, int64_t extent) {
    if (extent <= 1) {
        return 0;
    }
    return static_cast<int64_t>(normalised) * extent / 65536;
}

// The pointer is placed twice: directly in pixels, then by an absolute move record. Only the
// record counts in the tally.
void InputSynthesizer::moveCursorTo(int x, int y) {
    auto horizontal = [&] {
        return Span1D{port_.systemMetric(SystemMetric::VirtualScreenLeft),
                      port_.systemMetric(SystemMetric::VirtualScreenWidth)};
    };
    auto vertical = [&] {
        return Span1D{port_.systemMetric(SystemMetric::VirtualScreenTop),
                      port_.systemMetric(SystemMetric::VirtualScreenHeight)};
    };
    Span1D h = horizontal();
    Span1D v = vertical();
    int64_t px = clampInto(x, h);
    int64_t py = clampInto(y, v);
    port_.setCursorPos(clampToInt32(px), clampToInt32(py));

    // The desktop may have changed in between: clamp again to what it is now.
    h = horizontal();
    v = vertical();
    px = clampInto(px, h);
    py = clampInto(py, v);
    const InputRecord move = mouse(mouse_flags::kAbsoluteMove, normalisedAbsolute(px - h.origin, h.extent),
                                   normalisedAbsolute(py - v.origin, v.extent));
    sendRecords({&move, 1});
}

void InputSynthesizer::clickAt(int x, int y, int hold) {
    moveCursorTo(x, y);
    sendButton(mouse_flags::kLeftDown);
    wait(hold);
    sendButton(mouse_flags::kLeftUp);
}

void InputSynthesizer::dragSteps(int sx, int sy, int ex, int ey, int stepWait) {
    for (int i = 1; i <= kDragSteps; ++i) {
        moveCursorTo(stepPoint(sx, ex, i, kDragSteps), stepPoint(sy, ey, i, kDragSteps));
        wait(stepWait);
    }
}

void InputSynthesizer::dragAlong(int sx, int sy, int ex, int ey, int duration) {
    moveCursorTo(sx, sy);
    sendButton(mouse_flags::kLeftDown);
    // A duration of 300 gives 20 waits of 15 ms. Under 20 the division yields 0 and is raised to 1
    // ms a step, so the waits then add up to 20 ms.
    dragSteps(sx, sy, ex, ey, std::max(1, duration / kDragSteps));
    // Sets the pointer on the end point once more, so the release is sent there even if the
    // pointer was moved during the last wait.
    moveCursorTo(ex, ey);
    sendButton(mouse_flags::kLeftUp);
}

void InputSynthesizer::dragAndDropAlong(int sx, int sy, int ex, int ey, int hold, int dragDuration) {
    moveCursorTo(sx, sy);
    sendButton(mouse_flags::kLeftDown);
    wait(hold);
    dragSteps(sx, sy, ex, ey, std::max(1, dragDuration / kDragSteps));
    moveCursorTo(ex, ey);
    sendButton(mouse_flags::kLeftUp);
}

void InputSynthesizer::scrollWheelToward(int x, int y, int distance, std::string_view direction) {
    moveCursorTo(x, y);
    const bool horizontal = direction == "left" || direction == "right";
    const bool positive = direction == "up" || direction == "right";
    // A distance of 100 is one notch: 50 downward gives 50 * -120 / 100 = -60. A direction other
    // than the four names counts as down, and a negative distance turns the direction round.
    const int64_t amount = static_cast<int64_t>(distance) * (positive ? kWheelDelta : -kWheelDelta) / 100;
    sendWheel(horizontal ? mouse_flags::kHorizontalWheel : mouse_flags::kWheel, clampToInt32(amount));
}

KeyboardRecord InputSynthesizer::keyRecord(uint16_t vk, bool extended, bool up) {
    // A key known as extended gets the flag even when the caller passes false, which is how chord
    // modifiers get theirs.
    uint32_t flags = (extended || isExtendedKey(vk)) ? key_flags::kExtendedKey : 0;
    if (up) {
        flags |= key_flags::kKeyUp;
    }
    return KeyboardRecord{vk, static_cast<uint16_t>(port_.mapVirtualKey(vk)), flags, 0, 0};
}

void InputSynthesizer::sendKeyTap(uint16_t vk, bool extended) {
    const InputRecord down = InputRecord::makeKey(keyRecord(vk, extended, false));
    const InputRecord up = InputRecord::makeKey(keyRecord(vk, extended, true));
    sendRecords({&down, 1});
    wait(kKeyWaitMs);
    sendRecords({&up, 1});
}

void InputSynthesizer::sendKeyChord(std::span<const uint16_t> modifiers, uint16_t vk, bool extended) {
    // Modifiers go down in the given order and come up in reverse around the key. Two modifiers
    // make six records, each in its own call with a 5 ms wait after it, 30 ms in all.
    std::vector<InputRecord> sequence;
    for (uint16_t m : modifiers) {
        sequence.push_back(InputRecord::makeKey(keyRecord(m, false, false)));
    }
    sequence.push_back(InputRecord::makeKey(keyRecord(vk, extended, false)));
    sequence.push_back(InputRecord::makeKey(keyRecord(vk, extended, true)));
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        sequence.push_back(InputRecord::makeKey(keyRecord(*it, false, true)));
    }
    for (const InputRecord& record : sequence) {
        sendRecords({&record, 1});
        wait(kKeyWaitMs);
    }
}

void InputSynthesizer::typeText(std::string_view utf8) {
    std::vector<InputRecord> records;
    auto key = [&](uint16_t vk, uint16_t scan, uint32_t flags) {
        records.push_back(InputRecord::makeKey(KeyboardRecord{vk, scan, flags, 0, 0}));
    };
    forEachCodePoint(utf8, [&](char32_t cp) {
        // A line feed is typed as the Enter key, which some layouts only give for a carriage return.
        const char32_t lookup = cp == U'\n' ? U'\r' : cp;
        const int16_t scan = lookup < 0x80 ? port_.vkKeyScan(static_cast<char>(lookup)) : int16_t{-1};
        if (scan != -1 && (scan & 0xFF) != 0xFF && (scan & kAltBit) == 0) {
            // Typed on the layout's own key, with Shift when the layout needs it. Control is left out:
            // the layout asks for it only for control characters.
            const bool shift = (scan & kShiftBit) != 0;
            const auto vk = static_cast<uint16_t>(scan & 0xFF);
            if (shift) {
                key(kShiftVk, 0, 0);
            }
            key(vk, 0, 0);
            key(vk, 0, key_flags::kKeyUp);
            if (shift) {
                key(kShiftVk, 0, key_flags::kKeyUp);
            }
            return;
        }
        // No key on the layout, or only with Alt (AltGr): send the character itself.
        for (uint16_t unit : utf16Units(cp)) {
            key(0, unit, key_flags::kUnicode);
            key(0, unit, key_flags::kUnicode | key_flags::kKeyUp);
        }
    });
    if (records.empty()) {
        return;
    }
    // Sent here and not through sendRecords because the inserted count is needed to find the keys
    // left down.
    const unsigned inserted = port_.sendInput(records);
    tally_.requested += records.size();
    tally_.inserted += std::min<size_t>(inserted, records.size());
    if (inserted < records.size()) {
        releaseHeldKeys(std::span(records).first(inserted));
    }
}

// After a partial injection, lets go of every key that the inserted records left down.
void InputSynthesizer::releaseHeldKeys(std::span<const InputRecord> inserted) {
    // If the port took only Shift down and A down of a shifted A, both are held, and A is released
    // before Shift.
    std::vector<KeyboardRecord> held;
    for (const InputRecord& r : inserted) {
        const auto same = [&](const KeyboardRecord& k) {
            return k.vk == r.key.vk && k.scan == r.key.scan &&
                   (k.flags & key_flags::kUnicode) == (r.key.flags & key_flags::kUnicode);
        };
        std::erase_if(held, same);
        if ((r.key.flags & key_flags::kKeyUp) == 0) {
            held.push_back(r.key);
        }
    }
    std::vector<InputRecord> releases;
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        KeyboardRecord up = *it;
        up.flags |= key_flags::kKeyUp;
        releases.push_back(InputRecord::makeKey(up));
    }
    if (!releases.empty()) {
        // These records raise both counts of the tally, but never by more inserted than requested,
        // so the earlier shortfall still shows.
        sendRecords(releases);
    }
}

void InputSynthesizer::sendButton(uint32_t flags) {
    const InputRecord record = mouse(flags);
    sendRecords({&record, 1});
}

void InputSynthesizer::sendWheel(uint32_t wheelFlag, int32_t amount) {
    // The record's field is unsigned: -120 is stored as 0xFFFFFF88, the same 32 bits.
    const InputRecord record = mouse(wheelFlag, 0, 0, static_cast<uint32_t>(amount));
    sendRecords({&record, 1});
}

void InputSynthesizer::wait(int milliseconds) {
    // With 30 ms left, a request for 50 sleeps 30 and later ones do not sleep at all. A negative
    // request leaves the budget as it is.
    const int granted = std::min(milliseconds, waitLeftMs_);
    if (granted > 0) {
        waitLeftMs_ -= granted;
        port_.sleep(granted);
    }
}

void InputSynthesizer::sendRecords(std::span<const InputRecord> records) {
    const unsigned inserted = port_.sendInput(records);
    tally_.requested += records.size();
    // Capped so that a port reporting too many cannot hide an earlier shortfall.
    tally_.inserted += std::min<size_t>(inserted, records.size());
}

}  // namespace veltrac_plugin
