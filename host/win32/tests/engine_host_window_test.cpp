// The main window over the stub engine, in this process: shown at the first frame, messages reaching the view
// and the engine, and the frame theme as the stand-in dwmapi.dll records it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine_host_window.h"
#include "test_support.h"

namespace tandrell::win32 {
namespace {

using testkit::ExpectedFrameWrites;
using testkit::FrameWrites;
using testkit::PumpUntil;
using testkit::ReadLines;

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Writes the real per-user registry value the host reads, so the setting outlives a window and has
// to be removed again after each test.
void SetSystemTheme(DWORD appsUseLightTheme) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &appsUseLightTheme,
                    sizeof(appsUseLightTheme));
}

void ForgetSystemTheme() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives each test its own folder for the stub engine's log and the recorded frame writes. The
// paths travel through environment variables, so they are set before a window is created.
class EngineHostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testkit::MakeTempFolder("tandrell-window");
        stubLog_ = folder_ + "stub.log";
        dwmLog_ = folder_ + "dwm.log";
        testkit::SetEnv("UE_STUB_LOG", stubLog_);
        testkit::SetEnv("TANDRELL_DWM_LOG", dwmLog_);
        testkit::SetEnv("UE_STUB_SCRIPT", "");
    }

    void TearDown() override {
        // The window goes first, while the log paths are still set and the folder still exists.
        window_.reset();
        testkit::SetEnv("UE_STUB_SCRIPT", "");
        testkit::SetEnv("UE_STUB_LOG", "");
        testkit::SetEnv("TANDRELL_DWM_LOG", "");
        ForgetSystemTheme();
        testkit::RemoveFolder(folder_);
    }

    // Hands the script over through the environment, so call it before Create.
    void UseScript(const std::string& script) {
        testkit::WriteText(folder_ + "script.txt", script);
        testkit::SetEnv("UE_STUB_SCRIPT", folder_ + "script.txt");
    }

    // Creates the window without pumping messages, so the caller gets it in the state it has
    // before the engine's first frame.
    HWND Create() {
        window_ = std::make_unique<EngineHostWindow>(EngineProject{"data", {}});
        EXPECT_TRUE(window_->Create(L"tandrell", {10, 10}, {1280, 720}));
        return window_->Handle();
    }

    // Pumps until the first frame has shown the window; tests that need the focus or a laid-out
    // view start here.
    HWND CreateShown() {
        HWND hwnd = Create();
        EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(hwnd) != FALSE; }));
        return hwnd;
    }

    // Pumps while it waits, so work still queued in this thread's loop can run and reach the log.
    bool StubLogged(const std::string& line) {
        return PumpUntil([&] { return Contains(ReadLines(stubLog_), line); });
    }

    std::string folder_;
    std::string stubLog_;
    std::string dwmLog_;
    std::unique_ptr<EngineHostWindow> window_;
};

TEST_F(EngineHostWindowTest, HiddenUntilTheEnginesFirstFrameThenShown) {
    HWND hwnd = Create();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(Contains(ReadLines(stubLog_), "frame"));

    // One message at a time: the window must not show before the frame is drawn.
    bool framedWhenShown = false;
    ASSERT_TRUE(PumpUntil([&] {
        if (!IsWindowVisible(hwnd)) {
            return false;
        }
        // Read in the same check that first finds the window visible, so a frame logged afterwards
        // cannot pass for an earlier one.
        framedWhenShown = Contains(ReadLines(stubLog_), "frame");
        return true;
    }));
    EXPECT_TRUE(framedWhenShown);
    wchar_t title[32] = {};
    GetWindowTextW(hwnd, title, 32);
    EXPECT_STREQ(title, L"tandrell");
}

TEST_F(EngineHostWindowTest, TheViewFillsTheClientAreaAndFollowsResizes) {
    HWND hwnd = CreateShown();
    HWND view = GetWindow(hwnd, GW_CHILD);
    ASSERT_NE(view, nullptr);
    // Compares in the parent's client coordinates: the view's rectangle arrives in screen
    // coordinates, and mapping 2 points converts both of its corners.
    auto fits = [&] {
        RECT client;
        RECT child;
        GetClientRect(hwnd, &client);
        GetWindowRect(view, &child);
        MapWindowPoints(HWND_DESKTOP, hwnd, reinterpret_cast<POINT*>(&child), 2);
        return EqualRect(&client, &child) != FALSE;
    };
    EXPECT_TRUE(fits());

    // The size message is delivered inside this call, so the next check needs no pumping.
    SetWindowPos(hwnd, nullptr, 0, 0, 900, 640, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(fits());

    // Displaces the view while the parent keeps its size. The WM_SIZE sent below is then the only
    // thing that can put it back, which shows that the handler itself does the layout.
    MoveWindow(view, 5, 5, 10, 10, FALSE);
    RECT client;
    GetClientRect(hwnd, &client);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    EXPECT_TRUE(fits());
}

TEST_F(EngineHostWindowTest, ActivationGivesTheViewTheFocus) {
    HWND hwnd = CreateShown();
    HWND view = GetWindow(hwnd, GW_CHILD);
    // The focus is moved to the parent first; if the view already held it, the last check would
    // pass without the activation doing anything.
    SetFocus(hwnd);
    ASSERT_EQ(GetFocus(), hwnd);
    SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), view);
}

TEST_F(EngineHostWindowTest, ADpiChangeAppliesTheSuggestedRectangle) {
    HWND hwnd = CreateShown();
    // 1600 x 900 is 1280 x 720 at 120 DPI, a factor of 1.25. The rectangle is in screen
    // coordinates and covers the whole window, so it is compared with GetWindowRect.
    RECT suggested{100, 120, 100 + 1600, 120 + 900};
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    RECT now;
    GetWindowRect(hwnd, &now);
    EXPECT_TRUE(EqualRect(&now, &suggested))
        << now.left << "," << now.top << " " << now.right << "," << now.bottom;
}

TEST_F(EngineHostWindowTest, AFontChangeReachesTheEngine) {
    HWND hwnd = CreateShown();
    // Absent beforehand, so the line found below comes from this message.
    EXPECT_FALSE(Contains(ReadLines(stubLog_), "fonts reloaded"));
    SendMessageW(hwnd, WM_FONTCHANGE, 0, 0);
    EXPECT_TRUE(StubLogged("fonts reloaded"));
}

TEST_F(EngineHostWindowTest, DestroyingTheWindowReleasesTheEngineAndEndsTheLoopWhenAsked) {
    HWND hwnd = CreateShown();
    window_->SetQuitOnDestroy(true);
    DestroyWindow(hwnd);
    // DestroyWindow delivers its messages before it returns, so the handle is already cleared
    // here.
    EXPECT_EQ(window_->Handle(), nullptr);
    MSG message;
    // The filter picks out only WM_QUIT. Removing it also keeps the quit from reaching the message
    // pumping for the second window below.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
    // The class was unregistered with the last window object; a new window registers it again.
    window_.reset();
    HWND again = CreateShown();
    EXPECT_NE(again, nullptr);
}

// The frame theme is process-wide and the application's choice lasts for the process, so the whole story is
// one test: the system's setting at creation and on changes, then the application's choice over the channel.
TEST_F(EngineHostWindowTest, FrameFollowsTheSystemUntilTheApplicationChooses) {
    ForgetSystemTheme();
    HWND first = Create();
    EXPECT_TRUE(FrameWrites(dwmLog_, first).empty()) << "no setting: the frame keeps its colours";
    window_.reset();

    // Joins the expected writes of several colourings in order, true standing for dark. Each
    // colouring adds five lines, so {true, false} expects ten, the dark five before the light
    // five.
    auto story = [](std::initializer_list<bool> frames) {
        std::vector<std::string> writes;
        for (bool dark : frames) {
            for (const std::string& write : ExpectedFrameWrites(dark)) {
                writes.push_back(write);
            }
        }
        return writes;
    };
    SetSystemTheme(0);
    // The scripted call passes false, meaning not dark, and must be in place before the window is
    // created.
    UseScript("frame\ncall com.tandrell/window_chrome syncWindowChrome false\n");
    HWND hwnd = Create();
    EXPECT_EQ(FrameWrites(dwmLog_, hwnd), story({true})) << "system dark at creation";

    // Sent straight to the window, before the loop runs the script: still system-driven.
    SetSystemTheme(1);
    // Sending within one thread calls the window procedure directly, so the queued script does not
    // advance here.
    SendMessageW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    EXPECT_EQ(FrameWrites(dwmLog_, hwnd), story({true, false})) << "system switched to light";

    // The system goes back to dark before the application picks light, so the next light writes
    // can only come from the application's choice.
    SetSystemTheme(0);
    // Waiting for the reply pumps the loop, which lets the script make its call.
    ASSERT_TRUE(StubLogged("reply com.tandrell/window_chrome success null"));
    EXPECT_EQ(FrameWrites(dwmLog_, hwnd), story({true, false, false})) << "the application chose light";

    // The system is dark now; both announcements re-apply the application's light.
    SendMessageW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    SendMessageW(hwnd, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    EXPECT_EQ(FrameWrites(dwmLog_, hwnd), story({true, false, false, false, false}));

    // Other setting changes leave the frame alone.
    SendMessageW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy"));
    // Still the five colourings from above, 5 x 5 = 25 writes.
    EXPECT_EQ(FrameWrites(dwmLog_, hwnd).size(), 25u);
}

}  // namespace
}  // namespace tandrell::win32
