#pragma once

#include <cstdint>

namespace veltrac_plugin {

// Flag values of the system's input records (mouse and keyboard events).
namespace mouse_flags {
inline constexpr uint32_t kMove = 0x0001;
inline constexpr uint32_t kLeftDown = 0x0002;
inline constexpr uint32_t kLeftUp = 0x0004;
inline constexpr uint32_t kRightDown = 0x0008;
inline constexpr uint32_t kRightUp = 0x0010;
inline constexpr uint32_t kMiddleDown = 0x0020;
inline constexpr uint32_t kMiddleUp = 0x0040;
inline constexpr uint32_t kWheel = 0x0800;
inline constexpr uint32_t kHorizontalWheel = 0x1000;
inline constexpr uint32_t kVirtualDesk = 0x4000;
inline constexpr uint32_t kAbsolute = 0x8000;
// The absolute pointer move on the normalised scale of the whole virtual desktop.
inline constexpr uint32_t kAbsoluteMove = kMove | kVirtualDesk | kAbsolute;  // 0xC001
}  // namespace mouse_flags

namespace key_flags {
inline constexpr uint32_t kExtendedKey = 0x0001;
inline constexpr uint32_t kKeyUp = 0x0002;
inline constexpr uint32_t kUnicode = 0x0004;
}  // namespace key_flags

// One notch of the wheel.
inline constexpr int32_t kWheelDelta = 120;

struct MouseRecord {
    int32_t dx = 0;
    int32_t dy = 0;
    uint32_t mouseData = 0;
    uint32_t flags = 0;
    uint32_t time = 0;
    uintptr_t extraInfo = 0;
    bool operator==(const MouseRecord&) const = default;
};

struct KeyboardRecord {
    uint16_t vk = 0;
    uint16_t scan = 0;
    uint32_t flags = 0;
    uint32_t time = 0;
    uintptr_t extraInfo = 0;
    bool operator==(const KeyboardRecord&) const = default;
};

// One record per event, in the system's layout: a type tag and one of the two bodies.
struct InputRecord {
    enum class Type : uint32_t { Mouse = 0, Keyboard = 1 };
    Type type = Type::Mouse;
    MouseRecord mouse;
    KeyboardRecord key;

    static InputRecord makeMouse(const MouseRecord& m) { return InputRecord{Type::Mouse, m, {}}; }
    static InputRecord makeKey(const KeyboardRecord& k) { return InputRecord{Type::Keyboard, {}, k}; }
    bool operator==(const InputRecord&) const = default;
};

}  // namespace veltrac_plugin
