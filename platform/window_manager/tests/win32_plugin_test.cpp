// The plugin on the stub engine under Wine: a top-level window holds the engine's view as the Windows
// host's does, and this program plays the application side.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "channel_driver.h"
#include "window_manager/channel_contract.h"
#include "window_manager/window_manager_plugin_c_api.h"

namespace platform::window_manager {
namespace {

using testkit::ChannelDriver;

// Empties the thread's queue without blocking. The null window handle takes messages for every
// window of the thread, so the host and the engine's view are both served.
void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Lets a test write a call's arguments as a literal list of name and value pairs.
ue::EncodableValue map(std::initializer_list<std::pair<const char*, ue::EncodableValue>> entries) {
    ue::EncodableMap result;
    for (const auto& [key, value] : entries) {
        result.emplace(ue::EncodableValue(key), value);
    }
    return result;
}

// Appends the low `width` bytes of value, lowest first, as icon files store numbers: put(bytes,
// 40, 4) adds 28 00 00 00. The width may be at most 4, since a larger one would shift by 32 bits
// or more.
void put(std::vector<uint8_t>& bytes, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(uint8_t(value >> (8 * i)));
    }
}

// An .ico file with one 32 by 32 image of 32 bits per pixel.
std::vector<uint8_t> icoFile() {
    const int side = 32;
    // The image is built before the directory because the directory entry states its length: 40
    // header bytes, 4096 of colour and 128 of mask, 4264 in all.
    std::vector<uint8_t> image;
    put(image, 40, 4);        // BITMAPINFOHEADER
    put(image, side, 4);      // width
    put(image, side * 2, 4);  // height: colour and mask
    // One plane, then 32 bits per pixel. The six zeros that follow mean no compression and leave
    // the sizes, resolutions and palette counts at their defaults.
    put(image, 1, 2);
    put(image, 32, 2);
    put(image, 0, 4);
    put(image, 0, 4);
    put(image, 0, 4);
    put(image, 0, 4);
    put(image, 0, 4);
    put(image, 0, 4);
    for (int i = 0; i < side * side; ++i) {
        // Lowest byte first, this is stored as blue E1, green 60, red 1E and alpha FF, the order a
        // 32-bit bitmap uses.
        put(image, 0xFF1E60E1, 4);
    }
    // The mask has one bit per pixel, so 32 pixels take 4 bytes and 32 rows take 128. Zero bits
    // let the colour image show.
    image.insert(image.end(), size_t(side * 4), 0);  // mask rows of 4 bytes
    std::vector<uint8_t> file;
    // The 6-byte file header: a reserved zero, type 1 for icons and a count of one image. The
    // 16-byte directory entry follows.
    put(file, 0, 2);
    put(file, 1, 2);
    put(file, 1, 2);
    file.push_back(uint8_t(side));
    file.push_back(uint8_t(side));
    file.push_back(0);
    file.push_back(0);
    put(file, 1, 2);
    put(file, 32, 2);
    put(file, uint32_t(image.size()), 4);
    // The image starts right after the header and the single entry: 6 + 16 = 22.
    put(file, 22, 4);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

class Win32PluginTest : public ::testing::Test {
protected:
    Win32PluginTest() : driver_(&pumpMessages) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"WindowManagerTestHost";
        // The class stays registered for the life of the process, so later tests find it already
        // there. The result is ignored for that reason, and CreateWindowExW works either way.
        RegisterClassW(&windowClass);
        host_ = CreateWindowExW(0, L"WindowManagerTestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
        view_ =
            static_cast<HWND>(ue_view_get_native_window(ue_plugin_registrar_get_view(driver_.registrar())));
        // The view must sit inside the host before the plugin registers, because the port looks up
        // the view's top-level window as soon as it is built.
        SetParent(view_, host_);
        WindowManagerPluginRegisterWithRegistrar(driver_.registrar());
    }
    ~Win32PluginTest() override {
        // The close test destroys the host itself, so the handle may already be gone. Otherwise
        // the view is detached first, because DestroyWindow also destroys child windows and the
        // view belongs to the engine in driver_, which is destroyed after this body.
        if (IsWindow(host_)) {
            SetParent(view_, nullptr);
            DestroyWindow(host_);
        }
    }

    RECT rect() const {
        RECT r{};
        GetWindowRect(host_, &r);
        return r;
    }

    ChannelDriver driver_;
    HWND host_ = nullptr;
    HWND view_ = nullptr;
};

TEST_F(Win32PluginTest, OptionsShapeTheTopLevelWindow) {
    ASSERT_EQ(driver_.call(method::kSetOptions, map({{option::kWidth, 1280},
                                                     {option::kHeight, 800},
                                                     {option::kMinimumWidth, 1024},
                                                     {option::kMinimumHeight, 640},
                                                     {option::kCenter, true},
                                                     {option::kTitle, "Tandrell \xc3\xbc"}})),
              "null");
    RECT r = rect();
    EXPECT_EQ(r.right - r.left, 1280);
    EXPECT_EQ(r.bottom - r.top, 800);
    MONITORINFO monitor{sizeof(MONITORINFO)};
    GetMonitorInfoW(MonitorFromWindow(host_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // Halving whole pixels can round either way, so the centres may differ by one.
    EXPECT_NEAR((r.left + r.right) / 2, (monitor.rcWork.left + monitor.rcWork.right) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, (monitor.rcWork.top + monitor.rcWork.bottom) / 2, 1);
    wchar_t title[64] = {};
    GetWindowTextW(host_, title, 64);
    EXPECT_EQ(std::wstring(title), L"Tandrell \u00fc");

    MINMAXINFO limits{};
    // Sent straight to the host, the message passes through the port's subclass, which raises the
    // minimum track size that Windows enforces when a user drags the border.
    SendMessageW(host_, WM_GETMINMAXINFO, 0, LPARAM(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 1024);
    EXPECT_EQ(limits.ptMinTrackSize.y, 640);

    // A size below the minimum is held at the minimum.
    ASSERT_EQ(driver_.call(method::kSetOptions, map({{option::kWidth, 300}, {option::kHeight, 200}})),
              "null");
    r = rect();
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(r.bottom - r.top, 640);

    EXPECT_EQ(
        driver_.call(method::kSetOptions, map({{option::kTitle, 5}})).rfind("error invalid_argument", 0), 0u);
}

TEST_F(Win32PluginTest, CloseIsReportedWhilePreventedAndDestroysOtherwise) {
    ASSERT_EQ(driver_.call(method::kShow), "null");
    ASSERT_EQ(driver_.call(method::kSetPreventClose, true), "null");
    driver_.takeEvents();
    // Posted, not sent, so the close is handled by the message pump while the driver waits, as a
    // real click would be.
    PostMessageW(host_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(driver_.waitForEvent(event::kClose));
    EXPECT_TRUE(IsWindow(host_));
    EXPECT_TRUE(IsWindowVisible(host_));

    ASSERT_EQ(driver_.call(method::kSetPreventClose, false), "null");
    SetParent(view_, nullptr);  // the view outlives the host window, as the stub engine expects
    PostMessageW(host_, WM_CLOSE, 0, 0);
    // The host's default window procedure destroys the window once the plugin lets WM_CLOSE
    // through. No event is awaited here, so the handle itself is polled.
    ASSERT_TRUE(driver_.runUntil([&] { return !IsWindow(host_); }));
}

TEST_F(Win32PluginTest, ShowHideMinimiseAndFocusAreReportedAndAnswered) {
    EXPECT_EQ(driver_.call(method::kIsVisible), "false");
    ASSERT_EQ(driver_.call(method::kShow), "null");
    EXPECT_TRUE(driver_.waitForEvent(event::kShow));
    EXPECT_EQ(driver_.call(method::kIsVisible), "true");

    ASSERT_EQ(driver_.call(method::kMinimize), "null");
    EXPECT_TRUE(driver_.waitForEvent(event::kMinimize));
    EXPECT_EQ(driver_.call(method::kIsMinimized), "true");

    ASSERT_EQ(driver_.call(method::kFocus), "null");
    EXPECT_TRUE(driver_.waitForEvent(event::kRestore));
    EXPECT_EQ(driver_.call(method::kIsMinimized), "false");
    // The foreground may change only after further messages have run, so it is polled before
    // isFocused is asked.
    EXPECT_TRUE(driver_.runUntil([&] { return GetForegroundWindow() == host_; }));
    EXPECT_EQ(driver_.call(method::kIsFocused), "true");

    ASSERT_EQ(driver_.call(method::kHide), "null");
    EXPECT_TRUE(driver_.waitForEvent(event::kHide));
    EXPECT_EQ(driver_.call(method::kIsVisible), "false");
}

TEST_F(Win32PluginTest, AnIconFileBecomesBothWindowIcons) {
    ASSERT_EQ(driver_.call(method::kSetIcon, icoFile()), "null");
    // The file holds a single 32-pixel image, so both sizes have to be made from it.
    EXPECT_NE(SendMessageW(host_, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(host_, WM_GETICON, ICON_SMALL, 0), 0);

    std::vector<uint8_t> truncated = icoFile();
    // 40 bytes keep the header and the directory entry whole, but the entry promises 4264 bytes
    // from offset 22 and only 18 are left. The other two inputs already fail on the header's
    // length.
    truncated.resize(40);
    for (const auto& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{0, 0, 1, 0}, truncated}) {
        EXPECT_EQ(driver_.call(method::kSetIcon, bytes).rfind("error invalid_argument", 0), 0u);
    }
}

}  // namespace
}  // namespace platform::window_manager
