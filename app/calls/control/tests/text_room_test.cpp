/*
 * Runs the text room without a gateway: the fixture reports channel states and texts to it by hand
 * and keeps the joins it sends. A delivered command passes the parser, the grant, the sender check
 * and the queue, then the real handler, and ends as a recorded facade call that taps() reads.
 * Joins and commands run as coroutines, so tests wait for their effects, while drops on arrival
 * are decided inside deliver() and can be checked at once. Console lines are captured too, because
 * several rules concern what a line may or may not show.
 */
#include <gtest/gtest.h>

#include "calls/control/remote_control_grant.h"
#include "calls/control/text_room.h"
#include "fake_veltrac.h"
#include "platform/system/console_line.h"
#include "remote_control/remote_control_handler.h"
#include "testing/support/wait_for.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace tandrell::calls {
namespace {

using platform::rtc::DataChannelState;
using remote_control::testkit::FakeVeltrac;
using tandrell::testkit::waitUntil;

constexpr const char* kCall = "0f5c2d0e-call";
constexpr const char* kPin = "pin-7731";
constexpr const char* kAgent = "agent_1";

// Puts params in as raw JSON, so the caller must pass a complete object. The default point lands
// at (480, 540) on the fixture's screen: 0.25 * 1920 and 0.5 * 1080.
std::string command(const std::string& action, const std::string& params = R"({"x":0.25,"y":0.5})") {
    return R"({"type":"veltrac","version":1,"id":"c1","timestamp":1,"action":")" + action + R"(","params":)" +
           params + "}";
}

// The command travels as a string inside the message's JSON. Building the outer object with the
// library escapes the inner quotes, which joining strings by hand would not do.
std::string roomMessage(const std::string& from, const std::string& text) {
    return nlohmann::json{{"textroom", "message"}, {"room", kCall}, {"from", from}, {"text", text}}.dump();
}

// The room over a data-channel double: what it sends is kept, what the gateway would deliver is fed in. The
// handler is the real one over the recording facade, with a 1920 x 1080 screen.
class TextRoomFixture : public ::testing::Test {
protected:
    TextRoomFixture() {
        // The sink captures this fixture, so the destructor must put the previous one back before
        // the members go; a later line would otherwise write into a destroyed vector.
        previous =
            platform::system::setConsoleSink([this](std::string_view line) { lines.emplace_back(line); });
        fake.screenAnswers.assign(8, veltrac::ScreenInfo{1920, 1080, 1.0});
        // Parsed as ordered_json, which keeps the members in the order they were sent; plain
        // nlohmann::json would sort them by key and hide a change of order.
        room.listen(kCall, kPin, [this](QString text) -> QCoro::Task<> {
            sent.push_back(nlohmann::ordered_json::parse(text.toStdString()));
            co_return;
        });
    }
    ~TextRoomFixture() override { platform::system::setConsoleSink(previous); }

    // Opening starts two independent coroutines, the handler's initialization and the join, so the
    // wait covers a trace of both. A failed ASSERT here leaves only this helper; the calling test
    // goes on.
    void open() {
        room.channelStateChanged(DataChannelState::Open);
        ASSERT_TRUE(
            waitUntil([&] { return room.username().size() > 0 && !sent.empty() && fake.sizeQueries > 0; }));
    }
    void deliver(const std::string& text) { room.channelText(QString::fromStdString(text)); }
    bool logged(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    bool anyLineHolds(const std::string& part) const { return logged(part); }
    // Every recorded call except the size query, not only taps: doubleTap, middleClick and
    // inputText show up here as well. Size queries are left out because their number depends on
    // when the handler asks.
    std::vector<std::string> taps() const {
        std::vector<std::string> out;
        std::copy_if(fake.calls.begin(), fake.calls.end(), std::back_inserter(out),
                     [](const std::string& c) { return c != "getScreenSize()"; });
        return out;
    }

    platform::system::ConsoleSink previous;
    std::vector<std::string> lines;
    std::vector<nlohmann::ordered_json> sent;
    // Order matters from here down: the handler refers to the fake, and the room to the handler,
    // the grant and, through its lambda, to ongoing. Members are destroyed in reverse, so the room
    // goes first.
    FakeVeltrac fake;
    remote_control::RemoteControlHandler handler{fake};
    RemoteControlGrant grant;
    // Read anew each time the room asks for the ongoing call, so resetting it plays the end of the
    // call without any signal.
    std::optional<std::string> ongoing = std::string(kCall);
    TextRoom room{handler, grant, [this] {
                      return ongoing;
                  }};
};

TEST_F(TextRoomFixture, EveryOpenJoinsWithAFreshUserAndTransaction) {
    open();
    const auto first = sent.at(0);
    room.channelStateChanged(DataChannelState::Closed);
    room.channelStateChanged(DataChannelState::Open);
    // The closing sends nothing, so the second entry can only be the join of the second opening.
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    const auto second = sent.at(1);

    std::vector<std::string> members;
    for (const auto& [key, value] : first.items()) {
        members.push_back(key);
        EXPECT_TRUE(value.is_string()) << key;
    }
    EXPECT_EQ(members,
              (std::vector<std::string>{"textroom", "transaction", "room", "pin", "username", "display"}));
    EXPECT_EQ(first["textroom"], "join");
    EXPECT_EQ(first["room"], kCall);
    EXPECT_EQ(first["pin"], kPin);
    EXPECT_EQ(first["display"], "Tandrell App");
    for (const auto& join : {first, second}) {
        const std::string user = join["username"];
        // Four characters of "app_" and eight taken from a UUID make 12; a whole UUID with its
        // hyphens makes the 36 of the transaction.
        EXPECT_EQ(user.size(), 12u);
        EXPECT_EQ(user.rfind("app_", 0), 0u);
        EXPECT_EQ(join["transaction"].get<std::string>().size(), 36u);
    }
    EXPECT_NE(first["username"], second["username"]);
    EXPECT_NE(first["transaction"], second["transaction"]);
    // The room keeps the name of its latest join, the one it must recognize as its own in later
    // messages.
    EXPECT_EQ(room.username().toStdString(), second["username"].get<std::string>());
    EXPECT_TRUE(logged("[TextRoom] Data channel closed"));
    // The pin travels in the join, never in a log line.
    EXPECT_FALSE(anyLineHolds(kPin));
}

struct MessageCase {
    const char* name;
    std::string text;
    std::string line;        // a line that must be printed; empty: no line at all
    std::string absentLine;  // a line that must not be printed
};

class TextRoomMessages : public TextRoomFixture, public ::testing::WithParamInterface<MessageCase> {};

// Nothing here is granted: no message reaches the facade.
TEST_P(TextRoomMessages, LogsAndDropsAsItsKindAsks) {
    const auto& c = GetParam();
    deliver(c.text);
    if (c.line.empty()) {
        // Holds only because this test never calls open(), whose state and join lines would
        // already be in the list.
        EXPECT_TRUE(lines.empty());
    } else {
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
    if (!c.absentLine.empty()) {
        EXPECT_FALSE(logged(c.absentLine)) << c.absentLine;
    }
    EXPECT_TRUE(taps().empty());
}

// The parse-error cases name only the start of the line, since the rest is the parser's own
// wording. The two messages without usable text must end before the command parser, hence the
// absent "Could not parse"; notACommand does reach it, and there the text itself must stay out of
// the log.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TextRoomMessages,
    ::testing::Values(
        MessageCase{"emptyTextIsSilent", "", "", ""},
        MessageCase{"join", R"({"textroom":"join","room":"r","username":"agent_1","display":"Dana"})",
                    "[TextRoom] Join confirmed: username=agent_1 display=Dana", ""},
        MessageCase{"ourJoinSuccessIsAnotherKind",
                    R"({"textroom":"success","transaction":"t","participants":[]})",
                    "[TextRoom] Other event type: success", ""},
        MessageCase{"error", R"({"textroom":"error","error_code":417,"error":"No such room"})",
                    "[TextRoom] ERROR from server: No such room", ""},
        MessageCase{"otherKind", R"({"textroom":"announcement","text":"hi"})",
                    "[TextRoom] Other event type: announcement", ""},
        MessageCase{"notJson", "not json", "[TextRoom] JSON parse error: ", ""},
        MessageCase{"notAnObject", "[1,2]", "[TextRoom] JSON parse error: ", ""},
        MessageCase{"textNotText", R"({"textroom":"message","from":"agent_1","text":5})",
                    "[TextRoom] JSON parse error: ", ""},
        MessageCase{"messageWithoutText", R"({"textroom":"message","from":"agent_1"})",
                    "[TextRoom] Message from=agent_1", "Could not parse"},
        MessageCase{"messageWithEmptyText", R"({"textroom":"message","from":"agent_1","text":""})",
                    "[TextRoom] Message from=agent_1", "Could not parse"},
        MessageCase{"notACommand", R"({"textroom":"message","from":"agent_1","text":"hello there"})",
                    "[TextRoom] Could not parse as remote control event", "hello there"},
        MessageCase{"commandBeforeTheGrant", roomMessage("agent_1", command("tap")),
                    "[TextRoom] Remote control not granted, dropping tap", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextRoomFixture, BinaryMessagesAreIgnored) {
    room.channelBinary();
    EXPECT_TRUE(logged("[TextRoom] Ignoring binary message"));
}

TEST_F(TextRoomFixture, TypedTextNeverReachesTheLog) {
    open();
    grant.grant(kCall);
    const std::string secret = "hunter2-typed-by-agent";
    const std::string typed = command("inputText", R"({"text":")" + secret + R"("})");
    // Leading blanks are valid JSON whitespace, so the command still parses while the text becomes
    // long. All of it is ASCII, so the byte count here equals the QString length that the room
    // logs.
    const std::string padded = std::string(400, ' ') + typed;
    deliver(roomMessage(kAgent, padded));
    ASSERT_TRUE(waitUntil([&] { return taps().size() == 1; }));
    // The typed text must reach the plugin unchanged; the log may show only the action and the
    // length of the message.
    EXPECT_EQ(taps()[0], "inputText(" + secret + ")");
    EXPECT_FALSE(anyLineHolds(secret));
    EXPECT_TRUE(logged("Remote control event parsed: inputText"));
    EXPECT_TRUE(logged("text=" + std::to_string(padded.size()) + " characters"));
}

TEST_F(TextRoomFixture, AfterTheGrantTheAgentsTapLandsScaled) {
    open();
    // Arrives before the grant and is dropped, not kept for later: the grant that follows must not
    // bring it back, so exactly one tap is expected.
    deliver(roomMessage(kAgent, command("tap")));
    grant.grant(kCall);
    deliver(roomMessage(kAgent, command("tap")));
    ASSERT_TRUE(waitUntil([&] { return taps().size() == 1; }));
    EXPECT_EQ(taps(), (std::vector<std::string>{"tap(480, 540)"}));
}

struct SenderCase {
    const char* name;
    std::string from;
    bool ownUser;  // the room's own user name replaces `from`
};

class TextRoomSenders : public TextRoomFixture, public ::testing::WithParamInterface<SenderCase> {};

// The agent that sent first after the grant is bound; others never drive, and the line names the sender,
// never the text.
TEST_P(TextRoomSenders, OnlyTheBoundAgentDrives) {
    const auto& c = GetParam();
    open();
    grant.grant(kCall);
    // The first admitted command binds its sender to the grant; the sender under test comes second
    // and finds the place taken.
    deliver(roomMessage(kAgent, command("tap")));
    ASSERT_TRUE(waitUntil([&] { return taps().size() == 1; }));
    const std::string from = c.ownUser ? room.username().toStdString() : c.from;
    deliver(roomMessage(from, command("doubleTap")));
    // Works as a fence: commands run in arrival order, so once middleClick is recorded, a
    // doubleTap wrongly let through would already stand before it.
    deliver(roomMessage(kAgent, command("middleClick")));
    ASSERT_TRUE(waitUntil([&] { return taps().size() == 2; }));
    EXPECT_EQ(taps(), (std::vector<std::string>{"tap(480, 540)", "middleClick(480, 540)"}));
    EXPECT_TRUE(logged("Dropping doubleTap from " + from));
}

INSTANTIATE_TEST_SUITE_P(Senders, TextRoomSenders,
                         ::testing::Values(SenderCase{"secondParticipant", "agent_2", false},
                                           SenderCase{"applicationUser", "app_1234abcd", false},
                                           SenderCase{"ourOwnUser", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An application user's command is refused without using up the binding, so the agent that sends
// next still gets control.
TEST_F(TextRoomFixture, AnApplicationUserIsNeverBoundFirst) {
    open();
    grant.grant(kCall);
    deliver(roomMessage("app_9f00aa11", command("tap")));
    deliver(roomMessage(kAgent, command("doubleTap")));
    ASSERT_TRUE(waitUntil([&] { return taps().size() == 1; }));
    EXPECT_EQ(taps(), (std::vector<std::string>{"doubleTap(480, 540)"}));
}

TEST_F(TextRoomFixture, AGrantForAnotherCallDropsCommands) {
    open();
    grant.grant("another-call");
    deliver(roomMessage(kAgent, command("tap")));
    // The second half turns the mismatch round: the grant now names kCall but no call is ongoing,
    // and that must not count as a match either.
    ongoing.reset();
    grant.grant(kCall);
    deliver(roomMessage(kAgent, command("tap")));
    EXPECT_TRUE(logged("Remote control not granted, dropping tap"));
    // No wait is needed, since both commands are refused inside deliver() and nothing was queued.
    EXPECT_TRUE(taps().empty());
}

// Size queries held open keep the first command at the plugin while the others wait behind it.
class HeldCommands : public TextRoomFixture {
protected:
    void SetUp() override {
        open();
        ASSERT_TRUE(waitUntil([&] { return handler.screenInfo().has_value(); }));
        // Makes the handler forget the size it has just learned, so the next command must query
        // again. The gate goes in only after the opening query was answered, or that query would
        // be held as well.
        handler.dispose();
        fake.sizeGate = &gate;
        grant.grant(kCall);
    }
    void burst(int count) {
        // The index serves as x, so each tap shows its place in the burst: 0, 1, 2 become 0, 1920,
        // 3840. Values above 1 lie off the screen, and the expected taps show that they are scaled
        // without clamping.
        for (int i = 0; i < count; ++i) {
            deliver(roomMessage(kAgent, command("tap", R"({"x":)" + std::to_string(i) + R"(,"y":0})")));
        }
    }
    remote_control::testkit::Gate gate;
};

TEST_F(HeldCommands, RunOneAtATimeInArrivalOrder) {
    const int queriesBefore = fake.sizeQueries;
    burst(3);
    // One more query, not three: only the first command has got as far as the handler.
    ASSERT_TRUE(waitUntil([&] { return fake.sizeQueries == queriesBefore + 1; }));
    EXPECT_TRUE(room.commands().busy());
    // The command that is running does not count as waiting, so three sent make one busy and two
    // waiting.
    EXPECT_EQ(room.commands().waiting(), 2u);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return taps().size() == 3; }));
    EXPECT_EQ(taps(), (std::vector<std::string>{"tap(0, 0)", "tap(1920, 0)", "tap(3840, 0)"}));
}

TEST_F(HeldCommands, ARevocationLeavesOnlyTheOneAtThePlugin) {
    burst(5);
    ASSERT_TRUE(waitUntil([&] { return room.commands().busy(); }));
    // Clearing the grant empties the queue before the call returns, so the count can be read right
    // away. Of five commands one is at the plugin and can't be called back; the other four are
    // dropped.
    grant.clear();
    EXPECT_EQ(room.commands().waiting(), 0u);
    // Sent after the revocation and refused on arrival, so it must not show up once the gate
    // opens.
    deliver(roomMessage(kAgent, command("doubleTap")));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !room.commands().busy(); }));
    EXPECT_EQ(taps(), (std::vector<std::string>{"tap(0, 0)"}));
    EXPECT_TRUE(logged("Dropped 4 waiting remote control command(s)"));
}

TEST_F(HeldCommands, AtMostThirtyTwoWait) {
    // One command goes to the plugin, kMaxWaiting fill the queue and the last three find it full.
    // The newcomers are dropped, and 1 + kMaxWaiting taps come out in the end.
    burst(1 + RemoteControlCommandQueue::kMaxWaiting + 3);
    ASSERT_TRUE(waitUntil([&] { return room.commands().busy(); }));
    EXPECT_EQ(room.commands().waiting(), RemoteControlCommandQueue::kMaxWaiting);
    EXPECT_TRUE(logged("Remote control queue full, dropped 3 command(s)"));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !room.commands().busy(); }));
    EXPECT_EQ(taps().size(), 1 + RemoteControlCommandQueue::kMaxWaiting);
}

TEST_F(HeldCommands, TheCallsEndStopsWaitingCommandsEvenBeforeTheGrantIsCleared) {
    burst(2);
    ASSERT_TRUE(waitUntil([&] { return room.commands().busy(); }));
    // Nothing tells the queue that the call ended. The second command is stopped by the check made
    // again when its turn comes, although the grant itself still stands.
    ongoing.reset();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !room.commands().busy(); }));
    EXPECT_EQ(taps(), (std::vector<std::string>{"tap(0, 0)"}));
}

TEST_F(TextRoomFixture, DisposeWithoutAHandleForgetsTheScreenSizeAndStopsListening) {
    open();
    ASSERT_TRUE(waitUntil([&] { return handler.screenInfo().has_value(); }));
    tandrell::testkit::waitFor(room.disposeTextRoom());
    EXPECT_FALSE(handler.screenInfo().has_value());
    EXPECT_FALSE(room.active());
    const auto joins = sent.size();
    // Disposal took the send function away, so this join fails before anything is sent. Waiting
    // for its line proves the attempt is over, and only then does an unchanged count mean
    // something.
    room.channelStateChanged(DataChannelState::Open);
    ASSERT_TRUE(waitUntil([&] { return logged("Join failed: "); }));
    EXPECT_EQ(sent.size(), joins);
}

}  // namespace
}  // namespace tandrell::calls
