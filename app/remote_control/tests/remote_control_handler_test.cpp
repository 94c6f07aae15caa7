/*
 * Drives RemoteControlHandler against a fake facade that records its calls as text, then compares
 * those lines. The table covers how an action and its params become one facade call on a known
 * screen; the single tests turn mostly on the screen size: its query, fallback, loss on dispose
 * and effect on order. The fake answers size queries from screenAnswers, and a query with no
 * answer queued fails. Handler calls return tasks, which the tests run to their end with waitFor.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "fake_veltrac.h"
#include "remote_control/remote_control_handler.h"
#include "testing/support/wait_for.h"

namespace tandrell::remote_control {
namespace {

using testkit::FakeVeltrac;

// Builds the event directly instead of through parseEvent, so a case can hand over an action that
// the parser refuses, such as rightClick. Params must be valid JSON text.
RemoteControlEvent command(const std::string& action, const std::string& params = "{}") {
    RemoteControlEvent event;
    event.type = "veltrac";
    event.id = "c";
    event.action = action;
    event.params = Json::parse(params);
    return event;
}

struct MappingCase {
    const char* name;
    std::string action;
    std::string params;
    std::string call;  // empty: no facade call
};

class HandlerMapping : public ::testing::TestWithParam<MappingCase> {};

// A cached 1920 x 1080 screen.
TEST_P(HandlerMapping, SendsTheExpectedFacadeCall) {
    const auto& c = GetParam();
    FakeVeltrac fake;
    fake.screenAnswers.push_back(veltrac::ScreenInfo{1920, 1080, 1.0});
    RemoteControlHandler handler(fake);
    tandrell::testkit::waitFor(handler.initialize());
    // Drops the size query made by initialize, so that only calls caused by the command are left
    // to count.
    fake.calls.clear();

    const auto result = tandrell::testkit::waitFor(handler.handleEvent(command(c.action, c.params)));

    if (c.call.empty()) {
        EXPECT_FALSE(result.has_value());
        EXPECT_TRUE(fake.calls.empty());
    } else {
        EXPECT_EQ(result, veltrac::GestureResult::success);
        ASSERT_EQ(fake.calls.size(), 1u);
        EXPECT_EQ(fake.calls[0], c.call);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, HandlerMapping,
    ::testing::Values(
        MappingCase{"tap", "tap", R"({"x":0.25,"y":0.5})", "tap(480, 540)"},
        MappingCase{"tapPastTheEdgeIsNotClamped", "tap", R"({"x":1.5,"y":0})", "tap(2880, 0)"},
        MappingCase{"tapWithTextCoordinates", "tap", R"({"x":"0.5","y":null})", "tap(0, 0)"},
        MappingCase{"doubleTap", "doubleTap", R"({"x":0.5,"y":0.25})", "doubleTap(960, 270)"},
        MappingCase{"middleClick", "middleClick", R"({"x":0.75,"y":1})", "middleClick(1440, 1080)"},
        MappingCase{"longPressDefault", "longPress", R"({"x":0.5,"y":0.5})", "longPress(800, 960, 540)"},
        MappingCase{"longPressZeroIsRightClick", "longPress", R"({"x":0.5,"y":0.5,"duration":0})",
                    "rightClick(960, 540)"},
        MappingCase{"longPressTruncatedToZero", "longPress", R"({"x":0.5,"y":0.5,"duration":0.9})",
                    "rightClick(960, 540)"},
        MappingCase{"longPressHugeDurationIsDefault", "longPress", R"({"duration":1e300})",
                    "longPress(800, 0, 0)"},
        MappingCase{"scrollClampsOnlyTheEnd", "scroll", R"({"x":0.9,"y":0.5,"deltaX":0.3,"deltaY":-0.7})",
                    "scroll(1728, 540, 1920, 0, 300)"},
        MappingCase{"pinchDefaultDistanceUnscaled", "pinch", R"({"x":0.5,"y":0.5})", "pinch(960, 540, 200)"},
        MappingCase{"zoomDistanceAsSent", "zoom", R"({"x":0,"y":0,"distance":50})", "zoom(0, 0, 50)"},
        MappingCase{"wheelUnitNotText", "mouseWheel", R"({"x":0.5,"y":0.5,"deltaY":-3,"ticksY":2,"unit":5})",
                    "mouseWheel(960, 540, 0, -3, 0, 2, pixel)"},
        MappingCase{"wheelUnitText", "mouseWheel", R"({"unit":"line","ticksX":1.7})",
                    "mouseWheel(0, 0, 0, 0, 1, 0, line)"},
        MappingCase{"swipeDefault", "swipe", R"({"startX":0,"startY":0,"endX":1,"endY":1})",
                    "swipe(0, 0, 1920, 1080, 300)"},
        MappingCase{"dragDefault", "drag", R"({"startX":0.5,"startY":0.5,"endX":0,"endY":0})",
                    "drag(960, 540, 0, 0, 500)"},
        MappingCase{"inputText", "inputText", R"({"text":"Hi!"})", "inputText(Hi!)"},
        MappingCase{"inputTextEmpty", "inputText", R"({"text":""})", ""},
        MappingCase{"inputTextMissing", "inputText", "{}", ""},
        MappingCase{"pressDeleteIsBackspace", "pressDelete", "{}", "pressBackspace()"},
        MappingCase{"pressForwardDelete", "pressForwardDelete", "{}", "pressForwardDelete()"},
        MappingCase{"pressPowerDialog", "pressPowerDialog", "{}", "pressPowerDialog()"},
        MappingCase{"pressKeyModifiersNotList", "pressKey", R"({"key":"a","modifiers":"ctrl"})",
                    "pressKey(a, [], 1)"},
        MappingCase{"pressKeyWithModifiers", "pressKey",
                    R"({"key":"c","modifiers":["ctrl","shift"],"repeat":3})", "pressKey(c, [ctrl,shift], 3)"},
        MappingCase{"pressKeyEachModifierNameOnce", "pressKey",
                    R"({"key":"c","modifiers":["ctrl","Ctrl","CTRL","shift","ctrl","SHIFT"]})",
                    "pressKey(c, [ctrl,shift], 1)"},
        MappingCase{"pressKeyAtMostEightModifierNames", "pressKey",
                    R"({"key":"c","modifiers":["n1","n2","n3","n4","n5","n6","n7","n8","ctrl","n1"]})",
                    "pressKey(c, [n1,n2,n3,n4,n5,n6,n7,n8], 1)"},
        MappingCase{"pressKeyWithoutKey", "pressKey", R"({"key":""})", ""},
        MappingCase{"unknownAction", "rightClick", "{}", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemoteControlHandler, FailedSizeQueryUsesThePortraitFallbackAndQueriesAgain) {
    // No answer is queued, so both queries fail. The points are then worked out on 1080 x 1920:
    // 0.5 gives 540 and 960. The second getScreenSize() shows that the fallback is not kept as the
    // size.
    FakeVeltrac fake;
    RemoteControlHandler handler(fake);

    tandrell::testkit::waitFor(handler.handleEvent(command("tap", R"({"x":0.5,"y":0.5})")));
    tandrell::testkit::waitFor(handler.handleEvent(command("tap", R"({"x":1,"y":1})")));

    EXPECT_EQ(fake.calls, (std::vector<std::string>{"getScreenSize()", "tap(540, 960)", "getScreenSize()",
                                                    "tap(1080, 1920)"}));
}

// The debug console's lines while it lives.
class PrintedLines {
public:
    // Qt has one message handler for the whole process, so the previous one is kept and put back
    // in the destructor.
    PrintedLines() { previous_ = qInstallMessageHandler(&PrintedLines::capture); }
    ~PrintedLines() {
        qInstallMessageHandler(previous_);
        lines().clear();
    }
    // Static because Qt takes a plain function pointer, which cannot carry an object. The list is
    // shared and the destructor empties it, so only one instance should live at a time.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }

private:
    static void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
        lines().push_back(text.toStdString());
    }
    QtMessageHandler previous_ = nullptr;
};

TEST(RemoteControlHandler, InitializePrintsTheSizeOrNullForBothParts) {
    struct Case {
        std::optional<veltrac::ScreenInfo> answer;  // none: the query fails
        const char* line;
    };
    const Case cases[] = {
        {veltrac::ScreenInfo{1920, 1080, 1.0}, "[RemoteControlHandler] screen: 1920x1080"},
        {std::nullopt, "[RemoteControlHandler] screen: nullxnull"},
    };
    for (const Case& c : cases) {
        FakeVeltrac fake;
        if (c.answer) {
            fake.screenAnswers.push_back(*c.answer);
        }
        RemoteControlHandler handler(fake);
        // Made after the handler, so that only what initialize prints is captured. It is destroyed
        // at the end of each round, which empties the list for the next case.
        const PrintedLines printed;
        tandrell::testkit::waitFor(handler.initialize());
        EXPECT_EQ(PrintedLines::lines(), std::vector<std::string>{c.line});
    }
}

TEST(RemoteControlHandler, DisposeForgetsTheSize) {
    FakeVeltrac fake;
    fake.screenAnswers = {veltrac::ScreenInfo{1920, 1080, 1.0}, veltrac::ScreenInfo{800, 600, 1.0}};
    RemoteControlHandler handler(fake);
    tandrell::testkit::waitFor(handler.handleEvent(command("tap", R"({"x":1,"y":1})")));
    // Without this the second tap would use the cached 1920 x 1080. Now the handler queries again,
    // takes the second answer and maps the corner to 800, 600.
    handler.dispose();
    EXPECT_FALSE(handler.screenInfo());
    tandrell::testkit::waitFor(handler.handleEvent(command("tap", R"({"x":1,"y":1})")));

    EXPECT_EQ(fake.calls, (std::vector<std::string>{"getScreenSize()", "tap(1920, 1080)", "getScreenSize()",
                                                    "tap(800, 600)"}));
}

TEST(RemoteControlHandler, CommandsWaitingForTheSizeKeepArrivalOrder) {
    FakeVeltrac fake;
    testkit::Gate gate;
    fake.sizeGate = &gate;
    fake.screenAnswers = {veltrac::ScreenInfo{1920, 1080, 1.0}, veltrac::ScreenInfo{1920, 1080, 1.0}};
    RemoteControlHandler handler(fake);

    // Neither task is awaited yet: both commands start at once and stop at the closed gate. No
    // size is cached at that point, so each makes its own query, even pressEnter, which has no
    // coordinates.
    auto first = handler.handleEvent(command("tap", R"({"x":0.5,"y":0.5})"));
    auto second = handler.handleEvent(command("pressEnter"));
    EXPECT_EQ(fake.sizeQueries, 2);
    EXPECT_TRUE(fake.calls.empty());

    // The gate has to open before the waits, which could not finish otherwise. The expected list
    // shows the tap sent before the second command goes on.
    gate.open();
    tandrell::testkit::waitFor(std::move(first));
    tandrell::testkit::waitFor(std::move(second));

    EXPECT_EQ(fake.calls, (std::vector<std::string>{"getScreenSize()", "tap(960, 540)", "getScreenSize()",
                                                    "pressEnter()"}));
}

TEST(RemoteControlHandler, ModifierThatIsNotTextFailsTheCommand) {
    FakeVeltrac fake;
    fake.screenAnswers.push_back(veltrac::ScreenInfo{1920, 1080, 1.0});
    RemoteControlHandler handler(fake);
    // The failure completes the command's task; catch it inside a coroutine, as the caller would.
    auto failed = [&]() -> QCoro::Task<bool> {
        try {
            // A list with a number in it throws, whereas a modifiers value that is no list at all
            // counts as empty in the table. The size query comes first, so its line is the only
            // call recorded.
            co_await handler.handleEvent(command("pressKey", R"({"key":"a","modifiers":["ctrl",1]})"));
        } catch (const RemoteControlTypeError&) {
            co_return true;
        }
        co_return false;
    };
    // The coroutine reads its captures through the lambda object, so that object must outlive it;
    // the named variable lives until the test ends.
    EXPECT_TRUE(tandrell::testkit::waitFor(failed()));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"getScreenSize()"}));
}

}  // namespace
}  // namespace tandrell::remote_control

int main(int argc, char** argv) {
    // Qt delivers timers and queued calls through an application object, so it must exist before
    // the first test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
