// The Windows host program with the plugin at its window manager's row: a stub script plays the application
// and drives the host's own window through the plugin, down to the close button.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace platform::window_manager {
namespace {

namespace support = tandrell::win32::testkit;

// The exit code starts at a value other than 0 and keeps it when the program can't be started or
// has to be killed, so neither case can pass for a normal end.
struct HostRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::vector<std::string> log;
};

// Runs the real host program once on the given script and returns its exit code and log. The
// folder path must end in a separator, since file names are appended to it directly.
HostRun runHost(const std::string& script) {
    const std::string folder = support::MakeTempFolder("window-manager-host");
    support::WriteText(folder + "script.txt", script);
    // The child gets a copy of this process's environment when it is created, so both paths must
    // be set before CreateProcessA.
    support::SetEnv("UE_STUB_SCRIPT", folder + "script.txt");
    support::SetEnv("UE_STUB_LOG", folder + "stub.log");
    std::string program = support::ProgramFolder() + "tandrell.exe";
    // The quotes keep a path with spaces in one piece. The string isn't const because
    // CreateProcessA takes a writable command line.
    std::string commandLine = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    HostRun run;
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        ADD_FAILURE() << "CreateProcessA failed: " << GetLastError();
        return run;
    }
    if (WaitForSingleObject(process.hProcess, support::kWaitLimitMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &run.exitCode);
    } else {
        TerminateProcess(process.hProcess, 99);
        // TerminateProcess returns before the process is gone. Waiting again lets it release its
        // files before the log is read and the folder removed.
        WaitForSingleObject(process.hProcess, support::kWaitLimitMs);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    support::SetEnv("UE_STUB_SCRIPT", "");
    support::SetEnv("UE_STUB_LOG", "");
    // The log must be read before its folder is deleted.
    run.log = support::ReadLines(folder + "stub.log");
    support::RemoveFolder(folder);
    return run;
}

// Puts the whole log into failure messages, one entry per line.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The script presses the close button twice, first with closing prevented and then allowed. The
// second isVisible, asked in between, must still answer true.
TEST(WindowsHostTest, TheCloseButtonOfTheHostsWindowGoesThroughThePlugin) {
    const std::string channel = "com.tandrell/window_manager";
    HostRun run = runHost(
        "frame\n"
        "call " +
        channel +
        " setOptions {\"width\": 1100, \"height\": 700, \"center\": true, \"title\": \"Tandrell\"}\n"
        "call " +
        channel +
        " isVisible\n"
        "call " +
        channel +
        " setPreventClose true\n"
        "close\n"
        "call " +
        channel +
        " isVisible\n"
        "call " +
        channel +
        " setPreventClose false\n"
        "close\n");

    const std::string reply = "reply " + channel + " success ";
    const std::vector<std::string> expected = {reply + "null", reply + "true", reply + "null", reply + "true",
                                               reply + "null"};
    std::vector<std::string> replies;
    // The prefix stops before the word "success", so error replies are kept too and make the
    // comparison fail.
    std::copy_if(run.log.begin(), run.log.end(), std::back_inserter(replies),
                 [&](const std::string& line) { return line.rfind("reply " + channel, 0) == 0; });
    EXPECT_EQ(replies, expected) << joined(run.log);
    // The method call "onEvent" with "close", as the standard codec writes it.
    const std::string closeEvent = "message " + channel + " bytes 07076f6e4576656e740705636c6f7365";
    // Exactly one: the first close is reported, the second must go through unreported.
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), closeEvent), 1) << joined(run.log);
    EXPECT_EQ(run.exitCode, 0u) << "the second close ends the program normally\n" << joined(run.log);
}

}  // namespace
}  // namespace platform::window_manager
