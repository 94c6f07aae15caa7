// Remote control as the application assembles it: the consent flow against the API double in a shown router
// view, the tray's entry, and the share's text room over a data-channel double driving the real input plugin
// on the stub engine, whose recording port has a 1920 x 1080 screen.
#include "calls/control/remote_control_wiring.h"

#include "api_harness.h"
#include "calls/call_cubit.h"
#include "calls/control/remote_control_request_dialog.h"
#include "calls/control/text_room.h"
#include "calls/media/screen_share.h"
#include "input_plugin_engine.h"
#include "platform/async/spawn.h"
#include "platform/rtc/rtc_types.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/console_line.h"
#include "platform/ui/router_view.h"
#include "root/window/desktop_tray.h"
#include "root/window/remote_control_tray_entry.h"
#include "scripted_share.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/routes/app_routes.h"
#include "testing/calls/call_scenario.h"

#include <QPushButton>
#include <QTest>
#include <QtMessageHandler>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace tandrell::calls {
namespace {

using namespace std::chrono_literals;
using tandrell::testkit::waitUntil;

// The share's room is joined with this pin, and the first test checks at its end that no console
// line holds it.
constexpr const char* kPin = "pin-5512";
// The one sender whose taps are expected to land. The consent dialog is given only the name
// "Dana", so this id reaches the client through the "from" field of its messages.
constexpr const char* kAgent = "agent_7";

using testkit::InputPluginEngine;

// x and y are fractions of the screen, not pixels.
std::string tap(double x, double y) {
    return testkit::tapCommand(x, y);
}

class RemoteControlAssembly : public core::testkit::ApiHarness {
protected:
    void SetUp() override {
        ApiHarness::SetUp();
        // Set before the wiring exists so that its lines are kept too. The sink captures the
        // fixture, so TearDown has to put the previous one back.
        previousConsole =
            platform::system::setConsoleSink([this](std::string_view line) { printed.emplace_back(line); });
        previousHandler = qInstallMessageHandler(&RemoteControlAssembly::captureQt);
        // The captured lines are static and outlive a test. Without clearing them, the wait in
        // openRoom could be met by the previous test's screen line.
        qtLines().clear();
        input.start();
        tandrell::testkit::CallScenario scenario(server, signIn());
        call = scenario.place().toStdString();
        shell::FallbackTranslations::preload();
        callCubit = std::make_unique<CallCubit>(repository, logger, storage);
        CallState next = callCubit->state();
        // The record carries just the uuid, which is all the wiring's callback below reads from
        // it.
        AppCallData record;
        record.uuid = call;
        next.ongoingCall = record;
        callCubit->emit(std::move(next));
        router = shell::createRouter(shell::ShellPages::placeholders(), notices);
        view = std::make_unique<platform::ui::RouterView>(router.get());
        view->resize(900, 640);
        view->show();
        router->start();

        // The callback reads the cubit at each request instead of keeping an id, so it gives no
        // call once the state has none.
        wiring = std::make_unique<RemoteControlWiring>(input.appMessenger(), [this] {
            const auto& ongoing = callCubit->state().ongoingCall;
            return ongoing ? std::optional<std::string>(ongoing->uuid) : std::nullopt;
        });
        // Fills in the text room and the grant hook of `screen`; openRoom relies on this having
        // run.
        wiring->configure(screen);
        RemoteControlConsent::Options options;
        options.navigator = router->navigatorKey();
        options.liveCallId = [this]() -> std::optional<std::string> {
            return call;
        };
        consent = wiring->makeConsent(repository, *callCubit, share, logger, options);
        ASSERT_NE(consent, nullptr);
        // Connected before any grant, so the tray sees the first change and can offer its stop
        // entry.
        followRemoteControl(tray, *consent);
        openRoom();
    }
    // Users go before what they use: the consent before the wiring that made it, the view before
    // its router, and the wiring before the engine whose messenger it holds. The message handlers
    // are restored last, so lines written during teardown are still captured.
    void TearDown() override {
        consent.reset();
        wiring.reset();
        view.reset();
        router.reset();
        input.stop();
        qInstallMessageHandler(previousHandler);
        platform::system::setConsoleSink(previousConsole);
    }

    // The share's room as the gateway's data channel would open it: joined, the screen size asked.
    void openRoom() {
        TextRoom* room = wiring->textRoom();
        ASSERT_NE(room, nullptr);
        ASSERT_EQ(screen.textRoom.get(), room);
        // Stands in for the channel's sending side: what the room sends is parsed and kept in
        // `joins`.
        room->listen(call, kPin, [this](QString text) -> QCoro::Task<> {
            joins.push_back(nlohmann::json::parse(text.toStdString()));
            co_return;
        });
        room->channelStateChanged(platform::rtc::DataChannelState::Open);
        // Waits for the join and for the screen size, because the taps are later expected at
        // pixels worked out from that size.
        ASSERT_TRUE(waitUntil([&] {
            return !joins.empty() && qtLines().count("[RemoteControlHandler] screen: 1920x1080") > 0;
        }));
    }
    // Wraps the command as the room's message: the command stays a JSON string inside the "text"
    // field. It is handed straight to the room, which is why the tests look for a refusal line
    // without waiting.
    void agentSends(const std::string& from, const std::string& command) {
        const nlohmann::json message{
            {"textroom", "message"}, {"room", call}, {"from", from}, {"text", command}};
        wiring->textRoom()->channelText(QString::fromStdString(message.dump()));
    }
    bool printedHolds(const std::string& part) const {
        return std::any_of(printed.begin(), printed.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    RemoteControlRequestDialog* dialog() const {
        for (auto* shown : view->findChildren<RemoteControlRequestDialog*>()) {
            if (shown->isVisible()) {
                return shown;
            }
        }
        return nullptr;
    }
    bool trayOffersStop() const {
        const auto entries = tray.menu().entries();
        return std::any_of(entries.begin(), entries.end(), [](const shell::TrayMenuEntry& e) {
            return e.key == shell::TrayMenu::kStopRemoteControl;
        });
    }
    bool reported(const char* path) const { return !server.requestsTo(QString::fromUtf8(path)).empty(); }

    // The handler's lines go through Qt's message handler.
    static std::multiset<std::string>& qtLines() {
        // Static because Qt takes a plain function as its handler, which has no fixture to write
        // to.
        static std::multiset<std::string> lines;
        return lines;
    }
    static void captureQt(QtMsgType, const QMessageLogContext&, const QString& text) {
        qtLines().insert(text.toStdString());
    }

    InputPluginEngine input;
    QtMessageHandler previousHandler = nullptr;
    platform::system::ConsoleSink previousConsole;
    std::vector<std::string> printed;
    std::vector<nlohmann::json> joins;
    std::string call;
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    std::unique_ptr<CallCubit> callCubit;
    shell::UiNotificationCubit notices;
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<platform::ui::RouterView> view;
    testkit::ScriptedShare share;
    ScreenShareOptions screen;
    std::unique_ptr<RemoteControlWiring> wiring;
    std::shared_ptr<RemoteControlConsent> consent;
    shell::DesktopTray tray{nullptr, [] {
                                return false;
                            }};
};

TEST_F(RemoteControlAssembly, ConsentLetsTheAgentDriveUntilTheTrayStopsIt) {
    // Before any grant the agent's tap reaches nothing.
    agentSends(kAgent, tap(0.25, 0.5));
    EXPECT_TRUE(printedHolds("Remote control not granted, dropping tap"));
    EXPECT_EQ(input.inputs().find("cursor("), std::string::npos);
    EXPECT_FALSE(trayOffersStop());

    bool asked = false;
    // The lambda captures nothing and takes all it needs as parameters: the lambda object is gone
    // once spawn returns, while parameters live in the coroutine's frame.
    platform::async::spawn(
        [](RemoteControlConsent* flow, std::string callId, bool* done) -> QCoro::Task<void> {
            co_await flow->showRemoteControlRequestDialog("Dana", std::move(callId));
            *done = true;
        }(consent.get(), call, &asked),
        "consent");
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    QTest::mouseClick(dialog()->proceedButton(), Qt::LeftButton);
    // The flow has finished by now, so the share, the report and the tray entry are checked
    // without further waiting.
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    EXPECT_EQ(share.starts, 1);
    EXPECT_TRUE(share.sharing);
    EXPECT_TRUE(reported("/remoteControlAccessGranted"));
    EXPECT_TRUE(trayOffersStop());

    agentSends(kAgent, tap(0.25, 0.5));
    // The release comes last, after the 100 ms hold, so waiting for it means the whole tap is
    // recorded. 0.25 of 1920 is 480 and 0.5 of 1080 is 540.
    ASSERT_TRUE(waitUntil([&] { return input.inputs().find("send[lup]") != std::string::npos; }));
    const std::string driven = input.inputs();
    EXPECT_NE(driven.find("cursor(480,540)"), std::string::npos) << driven;
    EXPECT_NE(driven.find("send[ldown] sleep(100) send[lup]"), std::string::npos) << driven;
    // Another participant and an application user never drive.
    agentSends("agent_8", tap(0.5, 0.5));
    agentSends("app_1234abcd", tap(0.5, 0.5));
    EXPECT_TRUE(printedHolds("Dropping tap from agent_8: not the agent in control"));
    EXPECT_TRUE(printedHolds("Dropping tap from app_1234abcd: not the agent in control"));

    // The id is looked up while the menu still has the entry, which goes away when control ends.
    const int stop = tray.menu().idOf(QString::fromLatin1(shell::TrayMenu::kStopRemoteControl));
    tray.onMenuItemClick(stop);
    ASSERT_TRUE(waitUntil([&] { return reported("/remoteControlEnded"); }));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/remoteControlEnded")).at(0).json->value("reason", ""),
              "stopped_from_foreground_notification");
    EXPECT_EQ(share.disposals, 1);
    EXPECT_FALSE(consent->granted());
    EXPECT_FALSE(trayOffersStop());
    // The recording still holds the earlier tap, so its length is compared instead of searching
    // for a cursor entry.
    const std::size_t before = input.inputs().size();
    agentSends(kAgent, tap(0.5, 0.5));
    EXPECT_TRUE(printedHolds("Remote control not granted, dropping tap"));
    EXPECT_EQ(input.inputs().size(), before);
    // Typed texts and the pin stay out of every line.
    EXPECT_FALSE(printedHolds(kPin));
}

TEST_F(RemoteControlAssembly, StoppingTheShareEndsTheGrant) {
    share.sharing = true;
    // Grants directly, without the dialog, so that the hook alone is under test.
    wiring->grant().grant(call);
    ASSERT_TRUE(screen.clearGrant);
    screen.clearGrant();
    EXPECT_FALSE(wiring->grant().callId());
    agentSends(kAgent, tap(0.25, 0.5));
    EXPECT_TRUE(printedHolds("Remote control not granted, dropping tap"));
    EXPECT_EQ(input.inputs().find("cursor("), std::string::npos);
}

TEST(RemoteControlWithoutEmbedding, IsRefusedWithALineAndTheShareHasNoRoom) {
    std::vector<std::string> printed;
    const auto previous =
        platform::system::setConsoleSink([&](std::string_view line) { printed.emplace_back(line); });
    // The callback does name a call, so the refusal comes from the null messenger and not from a
    // missing call.
    RemoteControlWiring wiring(nullptr, [] { return std::optional<std::string>("call"); });
    ScreenShareOptions screen;
    wiring.configure(screen);
    // Restored before the checks, because the sink refers to the local `printed`.
    platform::system::setConsoleSink(previous);
    EXPECT_FALSE(wiring.available());
    EXPECT_EQ(screen.textRoom, nullptr);
    // The hook is set even when control is refused, so the share has it to call either way.
    EXPECT_TRUE(screen.clearGrant);
    // Compares the whole list: constructing and configuring together print this line once and
    // nothing else.
    EXPECT_EQ(printed,
              std::vector<std::string>{"[TextRoom] No input plugin messenger: remote control is refused"});
}

}  // namespace
}  // namespace tandrell::calls
