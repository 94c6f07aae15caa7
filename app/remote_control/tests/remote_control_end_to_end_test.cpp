// One process, the whole application-side road: command text -> parseEvent -> handler -> facade -> messenger
// -> the plugin on the stub engine -> the input records its (recording) port would send.
#include <gtest/gtest.h>

#include <ue/channels/plugin_registrar.h>
#include <QCoreApplication>
#include <QtMessageHandler>

#include "../../veltrac/tests/stub_engine_fixture.h"
#include "recording_port.h"
#include "remote_control/remote_control_event.h"
#include "remote_control/remote_control_handler.h"
#include "testing/support/wait_for.h"
#include "veltrac/limits.h"
#include "veltrac/veltrac.h"
#include "veltrac/veltrac_plugin.h"

namespace tandrell::remote_control {
namespace {

// Wires the real handler, facade and plugin together around the stub engine, with a recording port
// in place of the system's input. Tests send a command through run() and then read the port's log
// and the captured Qt messages.
class RemoteControlRoad : public veltrac::testkit::StubEngineFixture {
protected:
    void SetUp() override {
        StubEngineFixture::SetUp();
        auto port = std::make_unique<::veltrac_plugin::testkit::RecordingPort>();
        // The primary screen and the virtual screen have the same size, so a fraction times 1920
        // or 1080 is directly the expected cursor position.
        port->metrics[::veltrac_plugin::SystemMetric::ScreenWidth] = 1920;
        port->metrics[::veltrac_plugin::SystemMetric::ScreenHeight] = 1080;
        port->metrics[::veltrac_plugin::SystemMetric::VirtualScreenWidth] = 1920;
        port->metrics[::veltrac_plugin::SystemMetric::VirtualScreenHeight] = 1080;
        // Taken before the port is moved into the plugin, which owns it from then on. The pointer
        // is for looking only and is never deleted here.
        port_ = port.get();
        ::veltrac_plugin::VeltracPlugin::attachToRegistrar(
            ue::PluginRegistrarManager::instance().getRegistrar<ue::PluginRegistrar>(
                ue_engine_get_plugin_registrar(engine(), "VeltracPluginCApi")),
            std::move(port));
        facade_ = std::make_unique<veltrac::Veltrac>(appMessenger());
        handler_ = std::make_unique<RemoteControlHandler>(*facade_);
        // Installed last and followed by a clear, so the first captured line comes from the test
        // and not from the setup.
        previous_ = qInstallMessageHandler(&RemoteControlRoad::capture);
        printed().clear();
    }
    void TearDown() override {
        // Undone in reverse order: the handler refers to the facade, and the facade uses the
        // engine's messenger, so each goes before what it depends on.
        qInstallMessageHandler(previous_);
        handler_.reset();
        facade_.reset();
        StubEngineFixture::TearDown();
    }

    // For texts that must parse, since the event is dereferenced after the check. Commands
    // expected to be rejected go to parseEvent() directly.
    std::optional<veltrac::GestureResult> run(const std::string& text) {
        auto event = parseEvent(text);
        EXPECT_TRUE(event) << text;
        return tandrell::testkit::waitFor(handler_->handleEvent(*event));
    }

    // Static because Qt takes a plain function pointer as message handler, so capture() has no
    // fixture object to write to.
    static std::vector<std::string>& printed() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
        printed().push_back(text.toStdString());
    }

    ::veltrac_plugin::testkit::RecordingPort* port_ = nullptr;
    std::unique_ptr<veltrac::Veltrac> facade_;
    std::unique_ptr<RemoteControlHandler> handler_;
    QtMessageHandler previous_ = nullptr;
};

// The parameters are inserted as raw JSON and not as a quoted string, so the caller must pass a
// complete object, at least "{}".
std::string command(const std::string& action, const std::string& params) {
    return R"({"type":"veltrac","version":1,"id":"c1","timestamp":1,"action":")" + action + R"(","params":)" +
           params + "}";
}

// 0.25 of 1920 is 480 and 0.5 of 1080 is 540. The size message comes first because the handler
// asks for the screen before it scales the tap.
TEST_F(RemoteControlRoad, TapReachesTheScreenAtItsPixel) {
    EXPECT_EQ(run(command("tap", R"({"x":0.25,"y":0.5})")), veltrac::GestureResult::success);
    EXPECT_EQ(printed().front(), "[RemoteControlHandler] screen: 1920x1080");
    const std::string log = port_->log();
    EXPECT_NE(log.find("cursor(480,540)"), std::string::npos) << log;
    EXPECT_NE(log.find("send[ldown] sleep(100) send[lup]"), std::string::npos) << log;
}

TEST_F(RemoteControlRoad, PowerDialogIsRefusedWithTheExactLine) {
    EXPECT_EQ(run(command("pressPowerDialog", "{}")), veltrac::GestureResult::platformNotSupported);
    EXPECT_EQ(
        printed().back(),
        "Veltrac error: UNSUPPORTED_ACTION - pressPowerDialog is not safely supported on Windows desktop.");
    // The refusal comes before any input: not a single send is logged.
    EXPECT_EQ(port_->log().find("send["), std::string::npos);
}

TEST_F(RemoteControlRoad, CommandsNestedBeyondTheLimitNeverReachTheScreen) {
    const auto nested = [](std::size_t depth) {
        return R"({"x":0.5,"y":0.5,"deep":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    // One more level costs two bytes, an opening and a closing bracket, so half of the bytes left
    // beside the empty command is the deepest nesting that the size limit admits. Rejection must
    // then come from the depth and not from the length.
    const std::size_t mostThatFits = (kMaxCommandTextBytes - command("tap", nested(0)).size()) / 2;
    for (const std::size_t depth : {std::size_t{8'000}, mostThatFits}) {
        EXPECT_FALSE(parseEvent(command("tap", nested(depth)))) << depth;
    }
    EXPECT_EQ(port_->log(), "");
    // Ten levels are accepted, so moderate nesting in an unused parameter doesn't block a tap. It
    // lands in the middle, 0.5 of each side.
    EXPECT_EQ(run(command("tap", nested(10))), veltrac::GestureResult::success)
        << "the next command still runs";
    EXPECT_NE(port_->log().find("cursor(960,540)"), std::string::npos) << port_->log();
}

// The same modifier named again and again once held Control down for minutes, and every later command waited.
TEST_F(RemoteControlRoad, LongModifierListsEndWithinTheBoundAndHoldNoKey) {
    auto pressKeyWith = [](std::size_t names) {
        std::string list;
        for (std::size_t i = 0; i < names; ++i) {
            list += i ? R"(,"ctrl")" : R"("ctrl")";
        }
        return command("pressKey", R"({"key":"a","repeat":100,"modifiers":[)" + list + "]}");
    };
    // Each further name takes seven bytes, six for the quoted word and one for the comma, so the
    // free bytes divided by 7 give the length of the list.
    const std::string atTheLimit = pressKeyWith((kMaxCommandTextBytes - pressKeyWith(0).size()) / 7);
    ASSERT_LE(atTheLimit.size(), kMaxCommandTextBytes);
    ASSERT_GT(atTheLimit.size() + 7, kMaxCommandTextBytes);
    for (const std::string& text : {pressKeyWith(40), atTheLimit}) {
        SCOPED_TRACE(text.size());
        // The port outlives both passes. Without clearing, the second would also count the sends
        // and the waiting time of the first.
        port_->clear();
        EXPECT_EQ(run(text), veltrac::GestureResult::success);
        EXPECT_TRUE(port_->keysDown().empty());
        EXPECT_LE(port_->sleptMs(), ::veltrac_plugin::kMaxWaitMs);
        // 400 sends for 40 names and for the longest list alike, so repeating a modifier adds no
        // key events.
        EXPECT_EQ(port_->sends().size(), 100u * 4) << "a chord of Control and A, 100 times";
    }
}

}  // namespace
}  // namespace tandrell::remote_control

int main(int argc, char** argv) {
    // Must exist before the tests run, as the coroutines and waits need Qt's event loop. No window
    // is shown, so the core application is enough.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
