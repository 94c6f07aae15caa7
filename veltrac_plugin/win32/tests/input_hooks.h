#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <vector>

namespace veltrac_plugin::testkit {

struct HookedMouse {
    WPARAM message;  // WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEWHEEL ...
    POINT point;
    DWORD mouseData;
    DWORD flags;
};

struct HookedKey {
    WPARAM message;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP
    DWORD vk;
    DWORD scan;
    DWORD flags;  // LLKHF_EXTENDED, LLKHF_INJECTED, LLKHF_UP
};

// Low-level mouse and keyboard hooks on the calling thread, which must pump messages for them.
class InputHooks {
public:
    InputHooks();
    ~InputHooks();
    InputHooks(const InputHooks&) = delete;
    InputHooks& operator=(const InputHooks&) = delete;

    bool installed() const { return mouseHook_ != nullptr && keyboardHook_ != nullptr; }
    static std::vector<HookedMouse>& mouse();
    static std::vector<HookedKey>& keys();
    static void clear();

private:
    HHOOK mouseHook_ = nullptr;
    HHOOK keyboardHook_ = nullptr;
};

inline constexpr auto kPumpDeadline = std::chrono::seconds(20);

// Dispatches this thread's messages until done() holds or the deadline passes.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPumpDeadline);

// Hooked events of one kind, for short comparisons.
std::vector<HookedMouse> mouseButtons();  // everything but moves
std::vector<HookedKey> keyEvents();

struct ExpectedKey {
    DWORD vk;
    bool up;
    bool extended;
};

// "Hi!" as the US layout types it: Shift+H, I, Shift+1.
inline const std::vector<ExpectedKey> kHiKeys = {
    {0x10, false, false}, {0x48, false, false}, {0x48, true, false},  {0x10, true, false},
    {0x49, false, false}, {0x49, true, false},  {0x10, false, false}, {0x31, false, false},
    {0x31, true, false},  {0x10, true, false},
};

// Waits for the keys, then checks each one's virtual key, direction and flags; with layoutScanCodes,
// also that it carries the layout's scan code.
void expectKeys(const std::vector<ExpectedKey>& expected, bool layoutScanCodes);

}  // namespace veltrac_plugin::testkit
