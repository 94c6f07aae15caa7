/*
 * Feeds handleCallAction a table of messages and checks the log lines, the locations visited and
 * the reasons given for stopping remote access. Each case gets a fresh logger and fresh targets
 * that record into locals of the loop body, so nothing carries over between cases. The results are
 * read straight after the call, so the handler has to do its work before it returns.
 */
#include "root/startup/call_action_listener.h"
#include "core/logging/logger_repository.h"

#include <gtest/gtest.h>

namespace tandrell::shell {
namespace {

using core::models::Json;

TEST(CallActionListenerTest, EachEventReachesItsTargetWithItsLines) {
    struct Case {
        const char* name;
        Json message;
        std::vector<std::string> lines;
        std::vector<QString> wentTo;
        std::vector<std::string> stopped;
    };
    // The empty lists are checks too: without a route the handler logs null but must not navigate,
    // and an event it has no target for is logged and nothing more.
    const Case cases[] = {
        {"reroute",
         Json{{"event", "reroute"}, {"payload", {{"route", "/call"}}}},
         {"Received from background isolate for call_actions_port: reroute with payload: "
          "{\"route\":\"/call\"}",
          "Rerouting to via recievePort /call"},
         {QStringLiteral("/call")},
         {}},
        {"reroute without a route goes nowhere",
         Json{{"event", "reroute"}, {"payload", Json::object()}},
         {"Received from background isolate for call_actions_port: reroute with payload: {}",
          "Rerouting to via recievePort null"},
         {},
         {}},
        {"stop remote access",
         Json{{"event", "STOP_REMOTE_ACCESS"}, {"payload", Json::object()}},
         {"Received from background isolate for call_actions_port: STOP_REMOTE_ACCESS with payload: {}",
          "stopping remote access in main isolate"},
         {},
         {"stopped_from_foreground_notification"}},
        {"another event",
         Json{{"event", "ACCEPT_CALL"}, {"payload", {{"callId", "c1"}}}},
         {"Received from background isolate for call_actions_port: ACCEPT_CALL with payload: "
          "{\"callId\":\"c1\"}"},
         {},
         {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        core::LoggerRepository logger([&](std::string_view line) { lines.emplace_back(line); });
        std::vector<QString> wentTo;
        std::vector<std::string> stopped;
        CallActionTargets targets;
        targets.logger = &logger;
        targets.go = [&](const QString& location) {
            wentTo.push_back(location);
        };
        targets.stopRemoteAccess = [&](const std::string& reason) {
            stopped.push_back(reason);
        };

        handleCallAction(c.message, targets);

        // Stops the test on a mismatch, because the loop below uses one index for both lists and
        // would run past the shorter expected one.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // A logged line holds more than the message, so the level and the text are searched
            // for within it.
            EXPECT_NE(lines[i].find(" INFO: " + c.lines[i]), std::string::npos) << c.name << ": " << lines[i];
        }
        EXPECT_EQ(wentTo, c.wentTo) << c.name;
        EXPECT_EQ(stopped, c.stopped) << c.name;
    }
}

}  // namespace
}  // namespace tandrell::shell
