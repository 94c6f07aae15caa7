/*
 * Records the mouse and keyboard events that reach the system, so tests can compare them with what
 * they asked the plugin to inject. The low-level hook procedures receive no object pointer, so
 * they append to static lists shared by all InputHooks objects. Windows calls them on the
 * installing thread while it handles messages, which is why waits go through pumpUntil(); the
 * lists have no lock of their own.
 */
#include "input_hooks.h"

#include <gtest/gtest.h>

namespace veltrac_plugin::testkit {
namespace {

LRESULT CALLBACK mouseProc(int code, WPARAM message, LPARAM data) {
    // Only with HC_ACTION does data point to an event, and it is copied because the pointer does
    // not outlive the call.
    if (code == HC_ACTION) {
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        InputHooks::mouse().push_back(HookedMouse{message, info->pt, info->mouseData, info->flags});
    }
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK keyboardProc(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        InputHooks::keys().push_back(HookedKey{message, info->vkCode, info->scanCode, info->flags});
    }
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

InputHooks::InputHooks() {
    mouseHook_ = SetWindowsHookExW(WH_MOUSE_LL, mouseProc, GetModuleHandleW(nullptr), 0);
    keyboardHook_ = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardProc, GetModuleHandleW(nullptr), 0);
    // The static lists may still hold events from an earlier object.
    clear();
}

InputHooks::~InputHooks() {
    if (mouseHook_) {
        UnhookWindowsHookEx(mouseHook_);
    }
    if (keyboardHook_) {
        UnhookWindowsHookEx(keyboardHook_);
    }
}

std::vector<HookedMouse>& InputHooks::mouse() {
    static std::vector<HookedMouse> events;
    return events;
}

std::vector<HookedKey>& InputHooks::keys() {
    static std::vector<HookedKey> events;
    return events;
}

void InputHooks::clear() {
    mouse().clear();
    keys().clear();
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Checked after the queue is drained and before the deadline, so the condition is tested
        // at least once.
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Wakes on new messages or after 20 ms, so a condition changed by another thread is
        // noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

std::vector<HookedMouse> mouseButtons() {
    std::vector<HookedMouse> out;
    for (const HookedMouse& m : InputHooks::mouse()) {
        if (m.message != WM_MOUSEMOVE) {
            out.push_back(m);
        }
    }
    return out;
}

std::vector<HookedKey> keyEvents() {
    return InputHooks::keys();
}

void expectKeys(const std::vector<ExpectedKey>& expected, bool layoutScanCodes) {
    // Waits for at least the expected number; the exact comparison below then catches surplus
    // events.
    ASSERT_TRUE(pumpUntil([&] { return keyEvents().size() >= expected.size(); }));
    const auto keys = keyEvents();
    ASSERT_EQ(keys.size(), expected.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const HookedKey& k = keys[i];
        EXPECT_EQ(k.vk, expected[i].vk) << i;
        // Key releases arrive as WM_SYSKEYUP while Alt is held.
        EXPECT_EQ(k.message == WM_KEYUP || k.message == WM_SYSKEYUP, expected[i].up) << i;
        EXPECT_EQ((k.flags & LLKHF_EXTENDED) != 0, expected[i].extended) << i;
        EXPECT_TRUE(k.flags & LLKHF_INJECTED) << i;
        if (layoutScanCodes) {
            EXPECT_EQ(k.scan, MapVirtualKeyW(k.vk, MAPVK_VK_TO_VSC)) << i;
            // Without this, a key unknown to the layout would pass as 0 equal to 0.
            EXPECT_NE(k.scan, 0u) << i;
        }
    }
}

}  // namespace veltrac_plugin::testkit
