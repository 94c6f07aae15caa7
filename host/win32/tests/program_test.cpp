// tandrell.exe as a user starts it: copied with its DLLs and a "data" folder into a fresh folder, started
// from another folder, its application side played by the stub engine's script and its frame writes recorded
// by the stand-in dwmapi.dll.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace tandrell::win32 {
namespace {

using testkit::ExpectedFrameWrites;
using testkit::FrameWrites;
using testkit::ReadLines;

// What one run of the program leaves behind, collected after the process has ended.
struct ProgramRun {
    std::optional<DWORD> exitCode;  // none: still running at the limit (then stopped)
    std::vector<std::string> stubLog;
    std::vector<std::string> frameWrites;
};

// Keeps the lines that carry answers or the received arguments and drops the rest of the stub's
// log, so tests can compare whole lists.
std::vector<std::string> Replies(const std::vector<std::string>& log) {
    std::vector<std::string> replies;
    for (const std::string& line : log) {
        // A match at position 0 means the line starts with the prefix; the same text further
        // inside a line does not count.
        if (line.rfind("reply ", 0) == 0 || line.rfind("arguments ", 0) == 0) {
            replies.push_back(line);
        }
    }
    return replies;
}

// Installs a fresh copy of the program for each test and runs it from a second, separate folder.
// The logs and the script live in that second folder, so the install folder holds only what the
// program is given.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_ = testkit::MakeTempFolder("tandrell-install");
        elsewhere_ = testkit::MakeTempFolder("tandrell-cwd");
        const std::string built = testkit::ProgramFolder();
        // A failed copy ends SetUp, and the test body is then skipped.
        for (const char* file : {"tandrell.exe", "libue_stub_engine.dll", "veltrac_plugin.dll"}) {
            ASSERT_TRUE(CopyFileA((built + file).c_str(), (install_ + file).c_str(), FALSE)) << file;
        }
        // The recording library has to sit beside the program under the system library's name to
        // be loaded in its place.
        ASSERT_TRUE(CopyFileA((built + "recording_dwm\\dwmapi.dll").c_str(),
                              (install_ + "dwmapi.dll").c_str(), FALSE));
        std::filesystem::create_directories(install_ + "data");
        // The setting belongs to the user, not to the install folder, so a leftover would add
        // frame writes that the channel test does not expect.
        ForgetSystemTheme();
    }

    void TearDown() override {
        // Back to the prefix's default DPI for whatever runs next in it.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels");
        testkit::RemoveFolder(install_);
        testkit::RemoveFolder(elsewhere_);
    }

    static void ForgetSystemTheme() {
        RegDeleteKeyValueW(HKEY_CURRENT_USER,
                           L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                           L"AppsUseLightTheme");
    }

    // Starts the program with `arguments` (already quoted as on a command line) and the script, from another
    // folder, and waits for it to end.
    // `whileRunning` sees the running program before the test waits for its end. With `outputFile`, the
    // program is started from a command prompt of its own, its standard output and standard error going to
    // that file
    // (`tandrell.exe > file 2>&1`).
    ProgramRun Start(const std::wstring& arguments, const std::string& script, bool failEngine = false,
                     const std::function<void()>& whileRunning = nullptr,
                     const std::optional<std::string>& outputFile = std::nullopt) {
        const std::string log = elsewhere_ + "stub.log";
        const std::string dwm = elsewhere_ + "dwm.log";
        // One test may start the program several times with the same paths; without this, a run
        // could be judged by the log of the one before.
        DeleteFileA(log.c_str());
        DeleteFileA(dwm.c_str());
        testkit::WriteText(elsewhere_ + "script.txt", script);
        // The child inherits this process's environment, so the variables must be set before it is
        // created.
        testkit::SetEnv("UE_STUB_SCRIPT", elsewhere_ + "script.txt");
        testkit::SetEnv("UE_STUB_LOG", log);
        testkit::SetEnv("TANDRELL_DWM_LOG", dwm);
        testkit::SetEnv("UE_STUB_FAIL", failEngine ? "1" : "");
        // Under Wine this selects the native dwmapi.dll, the copy beside the program, over the
        // built-in one.
        testkit::SetEnv("WINEDLLOVERRIDES", "dwmapi=n");

        std::wstring program = std::filesystem::path(install_ + "tandrell.exe").wstring();
        // The quoted path comes first as argument zero, which the host leaves out of what it
        // passes on.
        std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        DWORD flags = 0;
        if (outputFile) {
            const std::wstring shell =
                std::filesystem::path(testkit::ProgramFolder() + "tandrell_console_shell.exe").wstring();
            // The line becomes shell, output file, program, arguments. The shell skips its first
            // two arguments and starts the rest as written, so the quoting of the test's arguments
            // survives.
            commandLine = L"\"" + shell + L"\" \"" + std::filesystem::path(*outputFile).wstring() + L"\" " +
                          commandLine;
            program = shell;
            // Gives the shell a console of its own, the one the program can then attach to.
            flags = CREATE_NEW_CONSOLE;
        }
        // Runs outside the install folder, so anything looked up in the current directory would
        // miss the program's own files.
        std::wstring cwd = std::filesystem::path(elsewhere_).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ProgramRun run;
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                            cwd.c_str(), &startup, &process)) {
            ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
            return run;
        }
        // Runs before the wait below, so a callback can end a program that would not close by
        // itself.
        if (whileRunning) {
            whileRunning();
        }
        // Only a program that ends within the limit gets an exit code; otherwise it stays empty
        // and a comparison with 0 or 1 fails.
        if (WaitForSingleObject(process.hProcess, testkit::kWaitLimitMs) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            run.exitCode = code;
        } else {
            TerminateProcess(process.hProcess, 99);
            // Termination completes asynchronously; waiting for it lets the logs be read and the
            // folders removed afterwards.
            WaitForSingleObject(process.hProcess, testkit::kWaitLimitMs);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // Cleared so that later tests in this process do not inherit this run's script, logs or
        // failure switch.
        for (const char* name : {"UE_STUB_SCRIPT", "UE_STUB_LOG", "TANDRELL_DWM_LOG", "UE_STUB_FAIL"}) {
            testkit::SetEnv(name, "");
        }
        run.stubLog = ReadLines(log);
        run.frameWrites = FrameWrites(dwm);
        return run;
    }

    std::string install_;
    std::string elsewhere_;
};

TEST_F(ProgramTest, ExitCodes) {
    ProgramRun closed = Start(L"", "frame\nclose\n");
    EXPECT_EQ(closed.exitCode, 0u) << "the window was destroyed: normal end";

    // The engine fails to start, so creating the window fails and the program returns
    // EXIT_FAILURE, which is 1.
    ProgramRun noEngine = Start(L"", "close\n", /*failEngine=*/true);
    EXPECT_EQ(noEngine.exitCode, 1u) << "engine without a view";
    EXPECT_TRUE(noEngine.stubLog.empty());
}

TEST_F(ProgramTest, DataIsTakenBesideTheProgramNeverFromTheCurrentFolder) {
    // The only "data" folder is now in the current directory. A lookup there would succeed and end
    // with 0, so exit code 1 shows that it was not used.
    std::filesystem::remove(install_ + "data");
    std::filesystem::create_directories(elsewhere_ + "data");
    ProgramRun run = Start(L"", "close\n");
    EXPECT_EQ(run.exitCode, 1u);
}

TEST_F(ProgramTest, ArgumentsReachTheApplicationWithoutTheProgramPath) {
    struct Case {
        const char* name;
        std::wstring commandLine;
        std::string logged;
    };
    // The expected text is in UTF-8 bytes: U+00FC becomes C3 BC and U+1F600 becomes F0 9F 98 80.
    // The literal is split before the "e" because it is a hex digit and would otherwise be read as
    // part of the \x9f escape. The lone surrogate is added as a number because a string literal
    // may not name one.
    const Case cases[] = {
        {"none", L"", "arguments []"},
        {"a and b", L"a b", "arguments [\"a\", \"b\"]"},
        {"quoted with a space", L"\"a b\" c", "arguments [\"a b\", \"c\"]"},
        {"non-ASCII as UTF-8", L"gr\u00fc\u00dfe \u65e5\u672c \U0001F600",
         "arguments [\"gr\xc3\xbc\xc3\x9f"
         "e\", \"\xe6\x97\xa5\xe6\x9c\xac\", \"\xf0\x9f\x98\x80\"]"},
        {"a lone surrogate becomes empty, the others stay", std::wstring(L"x ") + wchar_t(0xD800) + L" y",
         "arguments [\"x\", \"\", \"y\"]"},
    };
    for (const Case& c : cases) {
        ProgramRun run = Start(c.commandLine, "arguments\nclose\n");
        EXPECT_EQ(run.exitCode, 0u) << c.name;
        // Comparing the whole list also shows that the arguments were logged exactly once.
        EXPECT_EQ(Replies(run.stubLog), std::vector<std::string>{c.logged}) << c.name;
    }
}

TEST_F(ProgramTest, WindowChromeChannelAnswersAndColoursTheFrame) {
    // One valid call, then a string instead of a bool, no argument at all, and two names that
    // differ only in case. The last one asks for light, so accepting it would show up both as a
    // success reply and as extra frame writes.
    ProgramRun run = Start(L"",
                           "call com.tandrell/window_chrome syncWindowChrome true\n"
                           "call com.tandrell/window_chrome syncWindowChrome \"true\"\n"
                           "call com.tandrell/window_chrome syncWindowChrome\n"
                           "call com.tandrell/window_chrome syncwindowchrome true\n"
                           "call com.tandrell/window_chrome SyncWindowChrome false\n"
                           "close\n");
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<std::string> expected = {
        "reply com.tandrell/window_chrome success null",
        "reply com.tandrell/window_chrome error \"invalid_argument\" \"Expected bool isDark\" null",
        "reply com.tandrell/window_chrome error \"invalid_argument\" \"Expected bool isDark\" null",
        "reply com.tandrell/window_chrome notImplemented",
        "reply com.tandrell/window_chrome notImplemented",
    };
    // Replies keep the order of the calls, so each line answers the call at the same position.
    EXPECT_EQ(Replies(run.stubLog), expected);
    // No system setting in this prefix: the only frame writes are the dark ones of the valid call.
    EXPECT_EQ(run.frameWrites, ExpectedFrameWrites(true));
}

// `tandrell.exe > out.txt` from a command prompt: the program attaches to the prompt's console, and its
// diagnostics still land in the file.
TEST_F(ProgramTest, RedirectedStandardOutputKeepsTheLinesWhileThePromptsConsoleIsAttached) {
    const std::string out = elsewhere_ + "out.txt";
    ProgramRun run = Start(L"", "print [DesktopBootstrap] first line\nprint [Tray] second line\nclose\n",
                           false, nullptr, out);
    EXPECT_EQ(run.exitCode, 0u);
    // The whole file is compared, so a lost line, a reordered one or extra output fails.
    EXPECT_EQ(ReadLines(out),
              (std::vector<std::string>{"[DesktopBootstrap] first line", "[Tray] second line"}));
}

TEST_F(ProgramTest, TheRemoteInputPluginAnswersRightAfterStart) {
    // The call is the script's first line, with no frame before it, so the plugin has to be
    // registered by the time the script starts.
    ProgramRun run = Start(L"", "call com.orbemind.veltrac isServiceRunning\nclose\n");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(Replies(run.stubLog), std::vector<std::string>{"reply com.orbemind.veltrac success true"});
}

// The window is placed in physical pixels at the monitor's DPI; Wine's DPI is the prefix's LogPixels.
TEST_F(ProgramTest, OriginAndSizeAreScaledForTheMonitorsDpi) {
    // This process sees physical pixels too, so nothing is scaled back for it.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    struct Case {
        DWORD dpi;
        RECT expected;
    };
    // At 120 DPI the factor is 1.25: 10 becomes 12.5 and is cut to 12, 1280 becomes 1600 and 720
    // becomes 900. The far edges are origin plus size, so the size is scaled on its own and not
    // derived from a scaled edge.
    const Case cases[] = {
        {96, {10, 10, 10 + 1280, 10 + 720}},
        {120, {12, 12, 12 + 1600, 12 + 900}},
        {144, {15, 15, 15 + 1920, 15 + 1080}},
    };
    for (const Case& c : cases) {
        // Written before the start, so the new process comes up with this DPI.
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &c.dpi,
                        sizeof(c.dpi));
        RECT placed{};
        // The script has no close, so the window stays up until the callback has measured it and
        // posts WM_CLOSE.
        ProgramRun run = Start(L"", "frame\n", false, [&] {
            HWND window = nullptr;
            EXPECT_TRUE(testkit::PumpUntil([&] {
                window = FindWindowW(L"TANDRELL_HOST_WINDOW", L"tandrell");
                // Visibility is required as well, because the window exists hidden until the first
                // frame.
                return window != nullptr && IsWindowVisible(window);
            }));
            GetWindowRect(window, &placed);
            // Posted, not sent, so this process does not wait for the other one to handle it; a
            // normal close then gives exit code 0.
            PostMessageW(window, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(run.exitCode, 0u) << c.dpi;
        EXPECT_TRUE(EqualRect(&placed, &c.expected))
            << c.dpi << " DPI: " << placed.left << "," << placed.top << " " << placed.right - placed.left
            << "x" << placed.bottom - placed.top;
    }
}

TEST_F(ProgramTest, ResourcesCarryTheVersionBlockIconAndManifest) {
    const std::wstring program = std::filesystem::path(install_ + "tandrell.exe").wstring();
    DWORD ignored = 0;
    // A file without version information reports size 0, which the next check catches as an empty
    // buffer.
    std::vector<char> version(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"ProductName", L"Tandrell"},          {L"CompanyName", L"Tandrell"},
        {L"FileDescription", L"Tandrell"},      {L"InternalName", L"tandrell"},
        {L"OriginalFilename", L"tandrell.exe"}, {L"FileVersion", L"1.0.34+93"},
        {L"ProductVersion", L"1.0.34+93"},
    };
    for (const auto& [name, expected] : strings) {
        // Strings are looked up by a path whose eight hex digits name the table's language and
        // code page, so a block stored under another pair is not found.
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        // The returned pointer points into the version buffer, so it is not freed and the buffer
        // must outlive it.
        ASSERT_TRUE(VerQueryValueW(version.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << std::filesystem::path(name).string();
        EXPECT_STREQ(value, expected) << std::filesystem::path(name).string();
    }

    // Maps the file as data only: its code does not run and its imports are not loaded, but its
    // resources can be found.
    HMODULE image =
        LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    // 101 is IDI_APP_ICON from resource.h.
    EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */), nullptr);
    // Windows takes a program's manifest from resource id 1, so it is looked for under exactly
    // that id.
    HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_NE(manifest, nullptr);
    // The resource bytes carry no terminating zero, so the length is passed explicitly. The text
    // is copied and stays valid after the image is released.
    std::string text(static_cast<const char*>(LockResource(LoadResource(image, manifest))),
                     SizeofResource(image, manifest));
    // Looks for fragments only, so the manifest's layout and its other entries can change without
    // failing the test.
    for (const char* part : {"level=\"requireAdministrator\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    FreeLibrary(image);
}

}  // namespace
}  // namespace tandrell::win32
