// The stub engine plays the application side from a script and logs what comes back, as hosts' tests use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_backend.h"
#include "ue/channels.h"
#include "ue/stub_engine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ue {
namespace {

// The codec is a shared instance, so the pointer stays good after the temporary channels below are
// gone.
const MethodCodec* methods() {
    return &StandardMethodCodec::instance();
}

// The final 1 lets setenv replace an existing value. An empty value removes the variable on
// Windows but leaves it set and empty elsewhere.
void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// Must run before the view controller is created from the project. The second argument is
// non-ASCII UTF-8.
void setEntryArguments(UeProjectRef project) {
    const char* arguments[] = {"first", "\xc3\xbc"};
    ue_project_set_entry_arguments(project, 2, arguments);
}

// A plugin on the host side, registered through the registrar like any native plugin.
void registerTestPlugin(UeEngineRef engine) {
    PluginRegistrar* registrar =
        PluginRegistrarManager::instance().getRegistrar(ue_engine_get_plugin_registrar(engine, "TestPlugin"));
    // The channel object is a temporary; the handler stays registered with the messenger after it
    // is gone, as the script's answers show.
    MethodChannel(registrar->messenger(), "test/echo", methods())
        .setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            if (call.methodName() == "echo") {
                // Dereferences the arguments, so every "echo" line in the script has to carry
                // some; "fail" and "other" carry none and never get here.
                result->success(*call.arguments());
            } else if (call.methodName() == "fail") {
                result->error("bad", std::nullopt, nullptr);
            } else {
                result->notImplemented();
            }
        });
    EventChannel(registrar->messenger(), "test/events", methods())
        .setStreamHandler(std::make_unique<StreamHandlerFunctions>(
            [](const EncodableValue*,
               std::unique_ptr<EventSink> sink) -> std::unique_ptr<StreamHandlerError> {
                // Sent while the listen call is still being handled, so the log shows the event
                // before the "success null" that answers the listen.
                sink->success(EncodableValue(
                    EncodableMap{{EncodableValue("event"), EncodableValue("onServiceConnected")}}));
                return nullptr;
            },
            nullptr));
    // Works on bytes without a codec and appends ff to what came in. The script's "hi" arrives as
    // 07 02 68 69 and goes back as 07026869ff.
    registrar->messenger()->setMessageHandler("test/raw",
                                              [](const uint8_t* data, size_t size, BinaryReply reply) {
                                                  std::vector<uint8_t> back(data, data + size);
                                                  back.push_back(0xff);
                                                  reply(back.data(), back.size());
                                              });
}

// Gives each test a temporary folder for script and log, and points the stub engine to them
// through environment variables.
class StubScript : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = std::filesystem::temp_directory_path() /
                   ("ue-stub-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                    std::to_string(std::rand()));
        std::filesystem::create_directories(dir);
        dir_ = dir;
        logPath_ = (dir / "log.txt").string();
        // Set before the test body creates an engine.
        setEnv("UE_STUB_LOG", logPath_);
    }
    void TearDown() override {
        // The environment belongs to the process, so a later test would otherwise inherit this
        // script and log.
        setEnv("UE_STUB_SCRIPT", "");
        setEnv("UE_STUB_LOG", "");
        std::error_code ignored;
        // With an error code the removal does not throw, so a file still in use cannot fail the
        // test.
        std::filesystem::remove_all(dir_, ignored);
    }

    void writeScript(const std::string& text) {
        std::string path = (dir_ / "script.txt").string();
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the variable names the file.
        std::ofstream(path) << text;
        setEnv("UE_STUB_SCRIPT", path);
    }

    // Reads the log anew on each call; a log that was never written gives an empty list.
    std::vector<std::string> logLines() const {
        std::ifstream in(logPath_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // Lets a log with CRLF line ends compare equal to the expected lines.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    std::filesystem::path dir_;
    std::string logPath_;
};

const char* kScript = R"(# every command waits for its answer
call test/echo echo {"x": 1, "y": [1.5, "a\tb", null], "big": 5000000000, "l": 2L, "b": u8[1, 255]}
call test/echo fail
call test/echo other
call nobody/here anything
listen test/events
cancel test/events
listen test/events
send test/raw "hi"
raw test/raw 0701 61
call test/echo echo {"unclosed": 1
bogus line
frame
arguments
)";

// The host's notice and the first frame come before the first answer: they were queued first. An int64 that
// fits travels as an int32 ("l").
const std::vector<std::string> kExpected = {
    "message test/notice \"from the host\"",
    "frame",
    "reply test/echo success {\"b\": u8[1, 255], \"big\": 5000000000L, \"l\": 2, \"x\": 1, \"y\": [1.5, "
    "\"a\\tb\", null]}",
    "reply test/echo error \"bad\" null null",
    "reply test/echo notImplemented",
    "reply nobody/here notImplemented",
    "event test/events success {\"event\": \"onServiceConnected\"}",
    "reply test/events success null",
    "reply test/events success null",
    "event test/events success {\"event\": \"onServiceConnected\"}",
    "reply test/events success null",
    "reply test/raw bytes 07026869ff",
    "reply test/raw bytes 070161ff",
    "script error 11: expected '}' at column 35",
    "script error 12: unknown command bogus",
    "arguments [\"first\", \"\xc3\xbc\"]",
    "done",
};

#ifndef _WIN32
// Without a native loop the test drives the queue itself.
TEST_F(StubScript, RunsTheScriptAndLogsWhatComesBack) {
    // The script has to be in place before the controller is created.
    writeScript(kScript);
    UeProjectRef project = ue_project_create("data");
    setEntryArguments(project);
    UeViewControllerRef controller = ue_view_controller_create(64, 48, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    ASSERT_NE(engine, nullptr);
    // Handlers are registered before the queue first runs; otherwise the script's calls would be
    // answered with notImplemented.
    registerTestPlugin(engine);
    BinaryMessenger host(ue_engine_get_messenger(engine));
    std::vector<uint8_t> notice =
        StandardMessageCodec::instance().encodeMessage(EncodableValue("from the host"));
    host.send("test/notice", notice.data(), notice.size());
    ue_view_controller_force_redraw(controller);
    // Running queued work can queue more, such as the next script command after an answer, so one
    // pass is not enough. This works without waiting because the plugin's handlers answer before
    // they return.
    while (ue_stub_engine_run_pending(engine) > 0) {
    }
    EXPECT_EQ(logLines(), kExpected);
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
}
#else
struct HostWindow {
    HWND hwnd = nullptr;
    // Starts as true so that the test also fails when showHost never runs.
    bool visibleBeforeFrame = true;
};

LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        // The 5 is an arbitrary exit code that ue_run_main_loop has to hand back.
        PostQuitMessage(5);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void showHost(void* user) {
    auto* host = static_cast<HostWindow*>(user);
    // Read before ShowWindow, which would make the answer true in any case.
    host->visibleBeforeFrame = IsWindowVisible(host->hwnd) != FALSE;
    ShowWindow(host->hwnd, SW_SHOWNORMAL);
}

// As a Win32 host does it: the view inside a hidden top-level window, shown at the first frame, the host's
// own message loop driving the engine until the script closes the window.
TEST_F(StubScript, RunsTheScriptInsideAWin32MessageLoop) {
    // kScript ends with a line break, so "close" becomes a command of its own.
    writeScript(std::string(kScript) + "close\n");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &hostProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"UeStubTestHost";
    RegisterClassW(&windowClass);
    HostWindow host;
    host.hwnd = CreateWindowExW(0, L"UeStubTestHost", L"host", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(host.hwnd, nullptr);

    UeProjectRef project = ue_project_create("data");
    setEntryArguments(project);
    UeViewControllerRef controller = ue_view_controller_create(400, 300, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    ASSERT_NE(engine, nullptr);
    registerTestPlugin(engine);
    HWND view = static_cast<HWND>(ue_view_get_native_window(ue_view_controller_get_view(controller)));
    ASSERT_NE(view, nullptr);
    // The view moves into the host while that is still hidden, so nothing is visible before the
    // first frame.
    SetParent(view, host.hwnd);
    BinaryMessenger messenger(ue_engine_get_messenger(engine));
    std::vector<uint8_t> notice =
        StandardMessageCodec::instance().encodeMessage(EncodableValue("from the host"));
    messenger.send("test/notice", notice.data(), notice.size());
    // Registered before the redraw is asked for, so the first frame cannot pass without showing
    // the window.
    ue_engine_set_next_frame_callback(engine, &showHost, &host);
    ue_view_controller_force_redraw(controller);

    // Returns only after the script has closed the window and hostProc has posted its exit code,
    // so the log is complete below.
    EXPECT_EQ(ue_run_main_loop(), 5);
    EXPECT_FALSE(host.visibleBeforeFrame);
    std::vector<std::string> lines = logLines();
    // Once shown, the window may paint again: extra frames are fine.
    lines.erase(std::remove(lines.begin(), lines.end(), "frame"), lines.end());
    std::vector<std::string> expected = kExpected;
    // Frames are dropped from both lists, so this test checks the order of everything else but not
    // where the first frame falls.
    expected.erase(std::remove(expected.begin(), expected.end(), "frame"), expected.end());
    EXPECT_EQ(lines, expected);
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
}
#endif

// Covers both ways to get a controller without an engine: a missing folder, and a flag in the
// environment with a valid folder.
TEST_F(StubScript, FailsToStartWhenAskedOrWithoutAProjectFolder) {
    UeProjectRef missing = ue_project_create("no-such-folder");
    UeViewControllerRef controller = ue_view_controller_create(10, 10, missing);
    EXPECT_EQ(ue_view_controller_get_engine(controller), nullptr);
    EXPECT_EQ(ue_view_controller_get_view(controller), nullptr);
    ue_view_controller_destroy(controller);
    ue_project_destroy(missing);

    setEnv("UE_STUB_FAIL", "1");
    UeProjectRef project = ue_project_create("data");
    controller = ue_view_controller_create(10, 10, project);
    EXPECT_EQ(ue_view_controller_get_engine(controller), nullptr);
    ue_view_controller_destroy(controller);
    // "0" counts as not set. The same project now starts, so the flag is looked at on each
    // creation. This also clears the way for later tests, as TearDown leaves this variable alone.
    setEnv("UE_STUB_FAIL", "0");
    controller = ue_view_controller_create(10, 10, project);
    EXPECT_NE(ue_view_controller_get_engine(controller), nullptr);
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
}

TEST_F(StubScript, LogsFontReloads) {
    UeProjectRef project = ue_project_create("data");
    UeViewControllerRef controller = ue_view_controller_create(10, 10, project);
    ue_engine_reload_system_fonts(ue_view_controller_get_engine(controller));
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
    // The queue is never run here, so the line does not depend on ue_stub_engine_run_pending.
    // Without a script there is no "done" line either.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"fonts reloaded"}));
}

}  // namespace
}  // namespace ue
