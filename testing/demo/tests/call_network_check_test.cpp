/*
 * Checks the display rule with a table of names, and the order of the reasons by pointing PATH at
 * a folder of stub tools. The second test changes PATH and DISPLAY for the whole process, so it
 * saves both first and puts them back after its last case.
 */
#include "testing/demo/call_network_check.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tandrell::testkit {
namespace {

TEST(CallNetworkCheck, OnlyADisplayNamedWithAHostIsReachedOverTheNetwork) {
    // "[::1]:0" shows why the host is cut at the last colon: the first one lies inside the
    // address. The empty name has no colon and so no host.
    const struct {
        const char* display;
        bool overNetwork;
    } cases[] = {
        {":0", false},
        {":99.0", false},
        {"unix:1", false},
        {"/tmp/.X11-unix/X0", false},  // a socket path
        {"/private/tmp/launch-x/org.xquartz:0", false},
        {"", false},
        {"localhost:10.0", true},  // forwarded over ssh
        {"192.0.2.7:0", true},
        {"[::1]:0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayOverNetwork(c.display), c.overNetwork) << c.display;
    }
}

// The launcher asks this before it places a demo call; each missing part is named, in the order checked.
TEST(CallNetworkCheck, NamesWhatKeepsTheCallFromRunning) {
    // Without root every case would give the same first reason and the later checks would not be
    // reached.
    if (geteuid() != 0) {
        GTEST_SKIP() << "root's reason comes first";
    }
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path tools =
        std::filesystem::temp_directory_path() / ("tandrell-tools-" + std::to_string(getpid()));
    const auto provide = [&](const std::vector<std::string>& names) {
        // Starts each case from an empty folder, so that no tool of the case before is still
        // found.
        std::filesystem::remove_all(tools);
        std::filesystem::create_directories(tools);
        for (const std::string& name : names) {
            // The stub only has to exist and be executable, since the check looks it up without
            // running it. The temporary stream closes at the end of this statement.
            std::ofstream(tools / name) << "#!/bin/sh\n";
            std::filesystem::permissions(tools / name, std::filesystem::perms::owner_all);
        }
    };
    // Copied into strings, because a pointer from getenv may not outlive the setenv calls below.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    // The agent's library is looked for as the agent runs, not on the path.
    const bool agentReady = std::system("/usr/bin/python3 -c 'import aiortc' >/dev/null 2>&1") == 0;
    const std::string noAgent = "the agent needs python3-aiortc";
    // The first three reasons hold on any machine, as ip and janus are checked before the agent's
    // library. The last two cases reach that check, so what they expect depends on agentReady.
    const struct {
        std::vector<std::string> tools;
        const char* display;
        std::optional<std::string> reason;
    } cases[] = {
        {{}, ":0", "ip (iproute2) is not installed"},
        {{"janus"}, ":0", "ip (iproute2) is not installed"},
        {{"ip"}, ":0", "the gateway (janus) is not installed"},
        {{"ip", "janus"},
         "localhost:10.0",
         agentReady ? std::optional<std::string>("the display localhost:10.0 is reached over the network, "
                                                 "which the call's private network cannot reach")
                    : noAgent},
        {{"ip", "janus"}, ":99", agentReady ? std::nullopt : std::optional<std::string>(noAgent)},
    };
    for (const auto& c : cases) {
        provide(c.tools);
        setenv("PATH", tools.c_str(), 1);
        setenv("DISPLAY", c.display, 1);
        // EXPECT rather than ASSERT: a mismatch must not leave the test before the environment is
        // restored.
        EXPECT_EQ(callNetworkUnavailable(), c.reason) << c.tools.size() << " tools, display " << c.display;
    }
    setenv("PATH", path.c_str(), 1);
    setenv("DISPLAY", display.c_str(), 1);
    std::filesystem::remove_all(tools);
}

}  // namespace
}  // namespace tandrell::testkit
