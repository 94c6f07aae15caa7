// Remote control along its whole road: a connected call on the real gateway in the test's private network
// shares the screen through the real picker, the agent joins the call's text room and sends commands; the
// consent flow in a shown router view reports to the API double; the real input plugin on the stub engine,
// whose recording port has a 1920 x 1080 screen, gets what the grant lets through. Needs root and an X server
// (run under xvfb-run).
#include "calls/control/remote_control_request_dialog.h"
#include "calls/control/remote_control_wiring.h"
#include "calls/media/source_picker_dialog.h"
#include "gateway_call_fixture.h"
#include "input_plugin_engine.h"
#include "platform/async/spawn.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/routes/app_routes.h"
#include "testing/calls/call_scenario.h"
#include "testing/support/api_stack.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QtMessageHandler>

#include <algorithm>
#include <iterator>

namespace tandrell::calls {
namespace {

using Json = nlohmann::ordered_json;
using tandrell::testkit::waitUntil;

const auto* const kNoSecrets = ::testing::AddGlobalTestEnvironment(new tandrell::testkit::NoSecretsInLogs);

// What the agent types: no line may hold it.
constexpr const char* kTyped = "typed-Zq81-secret";

std::string command(const std::string& action, const Json& params) {
    return Json{{"type", "veltrac"}, {"version", 1},     {"id", "c-" + action},
                {"timestamp", 1},    {"action", action}, {"params", params}}
        .dump();
}

SourcePickerDialog* openPicker() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* picker = qobject_cast<SourcePickerDialog*>(widget); picker && picker->isVisible()) {
            return picker;
        }
    }
    return nullptr;
}

class RemoteControlRoadNetns : public testkit::GatewayCallFixture {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        ASSERT_TRUE(api.startServer());
        const int account = api.server.store().addAccount(QStringLiteral("ann@example.test"),
                                                          QStringLiteral("pw"), QStringLiteral("Ann"));
        const std::string access = api.server.store().issueTokens(account).accessToken.toStdString();
        api.hooks->accessTokenProvider = [access] {
            return std::optional<std::string>(access);
        };
        previousQt = qInstallMessageHandler(&RemoteControlRoadNetns::captureQt);
        qtLines().clear();
        tandrell::testkit::LogCapture::watchSecret(QString::fromLatin1(kTyped));
        input.start();
        GatewayCallFixture::SetUp();
        tandrell::testkit::PlacedCall placed;
        placed.callId = QString::fromStdString(room);
        placed.pin = QString::fromStdString(pin);
        placed.token = janus.token();
        placed.endpoint = janus.url().toString();
        tandrell::testkit::CallScenario(api.server, account).place(placed);

        shell::FallbackTranslations::preload();
        router = shell::createRouter(shell::ShellPages::placeholders(), notices);
        view = std::make_unique<platform::ui::RouterView>(router.get());
        view->resize(900, 640);
        view->show();
        router->start();
        RemoteControlConsent::Options options;
        options.navigator = router->navigatorKey();
        options.liveCallId = [this]() -> std::optional<std::string> {
            return room;
        };
        consent = wiring->makeConsent(api.repository, *callCubit, media->screenShare(), api.logger, options);
        ASSERT_NE(consent, nullptr);
    }
    void TearDown() override {
        consent.reset();
        view.reset();
        router.reset();
        if (media) {
            GatewayCallFixture::TearDown();
        }
        // The share's text room uses the handler and the grant that the assembly holds: the media go first.
        wiring.reset();
        input.stop();
        qInstallMessageHandler(previousQt);
        // The client's own lines: the engine's console, the logger, and the diagnostics of the handler and
        // the facade (the agent's harness echoes its commands, the typed text with them).
        std::vector<std::string> own;
        std::copy_if(qtLines().begin(), qtLines().end(), std::back_inserter(own),
                     [](const std::string& line) { return line.rfind("agent", 0) != 0; });
        for (const auto& all : {lines, api.lines, own}) {
            for (const std::string& line : all) {
                EXPECT_EQ(line.find(kTyped), std::string::npos) << line;
                EXPECT_EQ(line.find(pin), std::string::npos) << line;
                EXPECT_EQ(line.find(janus.token().toStdString()), std::string::npos) << line;
            }
        }
    }
    void configure(GatewayCallMedia::Options& options) override {
        wiring = std::make_unique<RemoteControlWiring>(input.appMessenger(), [this] {
            const auto& ongoing = callCubit->state().ongoingCall;
            return ongoing ? std::optional<std::string>(ongoing->uuid) : std::nullopt;
        });
        wiring->configure(options.screen);
        options.screen.remoteControlEnded = [this](std::string callId, std::string reason) {
            return api.repository.remoteControlEnded(std::move(callId), std::move(reason));
        };
    }
    ScreenShare& share() { return media->screenShare(); }
    RemoteControlRequestDialog* dialog() const {
        for (auto* shown : view->findChildren<RemoteControlRequestDialog*>()) {
            if (shown->isVisible()) {
                return shown;
            }
        }
        return nullptr;
    }
    // The call connected with its audio room, and the agent waits in its video and text rooms.
    void connectWithTheShareRooms() {
        connectCall();
        CallState connected = callCubit->state();
        connected.ongoingCall->callStatus = CallStatus::connected;
        callCubit->emit(connected);
        agent->createRoom("videoroom", room, pin);
        agent->createRoom("textroom", room, pin);
    }
    // The agent asks for control and the user proceeds; completes when the consent flow has answered.
    void agentAsksAndTheUserProceeds() {
        bool asked = false;
        platform::async::spawn(
            [](RemoteControlConsent* flow, std::string callId, bool* done) -> QCoro::Task<void> {
                co_await flow->showRemoteControlRequestDialog("Dana", std::move(callId));
                *done = true;
            }(consent.get(), room, &asked),
            "consent");
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        QTest::mouseClick(dialog()->proceedButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return asked; }));
    }
    std::vector<tandrell::testkit::RecordedRequest> reports(const char* path) const {
        return api.server.requestsTo(QString::fromUtf8(path));
    }
    // The agent's command, sent once the room took it.
    void agentSends(const std::string& text) { agent->sendText(text); }

    static std::vector<std::string>& qtLines() {
        static std::vector<std::string> captured;
        return captured;
    }
    static void captureQt(QtMsgType, const QMessageLogContext&, const QString& text) {
        qtLines().push_back(text.toStdString());
    }

    tandrell::testkit::ApiStack api;
    testkit::InputPluginEngine input;
    std::unique_ptr<RemoteControlWiring> wiring;
    std::shared_ptr<RemoteControlConsent> consent;
    shell::UiNotificationCubit notices;
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<platform::ui::RouterView> view;
    QtMessageHandler previousQt = nullptr;
};

TEST_F(RemoteControlRoadNetns, TheAgentDrivesOnlyBetweenTheConsentAndTheEndOfTheShare) {
    connectWithTheShareRooms();

    // The user shares the primary screen through the picker; the share brings the call's text room.
    QCoro::Task<void> toggling = share().toggleScreenSharing();
    ASSERT_TRUE(waitUntil([] { return openPicker() != nullptr; }));
    openPicker()->shareButton()->click();
    tandrell::testkit::waitFor(std::move(toggling));
    ASSERT_TRUE(share().isScreenSharing());
    ASSERT_TRUE(waitUntil([&] { return count("[TextRoom] Join confirmed: username=app_") > 0; }));
    agent->joinTextRoom(room, pin, "agent_1", "Agent");
    ASSERT_TRUE(waitUntil([&] { return count("[TextRoom] Join confirmed: username=agent_1") > 0; }));

    // Before the grant the agent's tap reaches nothing.
    agentSends(command("tap", {{"x", 0.25}, {"y", 0.5}}));
    ASSERT_TRUE(waitUntil([&] { return count("Remote control not granted, dropping tap") > 0; }));
    EXPECT_EQ(input.inputs().find("cursor("), std::string::npos) << input.inputs();

    // The agent asks; the user proceeds; the share runs already, so no second picker.
    agentAsksAndTheUserProceeds();
    ASSERT_EQ(reports("/remoteControlAccessGranted").size(), 1u);
    EXPECT_EQ(reports("/remoteControlAccessGranted").at(0).json->value("callId", ""), room);
    EXPECT_TRUE(reports("/rejectRemoteControl").empty());
    EXPECT_EQ(openPicker(), nullptr);

    // The tap at the agent's fractions lands on the primary screen's pixels, held 100 ms.
    agentSends(command("tap", {{"x", 0.25}, {"y", 0.5}}));
    ASSERT_TRUE(waitUntil([&] { return input.inputs().find("send[lup]") != std::string::npos; }));
    const std::string driven = input.inputs();
    EXPECT_NE(driven.find("cursor(480,540)"), std::string::npos) << driven;
    EXPECT_NE(driven.find("send[ldown] sleep(100) send[lup]"), std::string::npos) << driven;
    // Typed text is typed, never written down.
    agentSends(command("inputText", {{"text", kTyped}}));
    ASSERT_TRUE(waitUntil([&] { return input.inputs().size() > driven.size(); }));

    // Stopping the share ends control and tells the server; the next command reaches nothing.
    tandrell::testkit::waitFor(share().toggleScreenSharing());
    ASSERT_TRUE(waitUntil([&] { return !reports("/remoteControlEnded").empty(); }));
    EXPECT_EQ(reports("/remoteControlEnded").at(0).json->value("reason", ""), "screen_share_stopped");
    EXPECT_FALSE(consent->granted());
    const std::string before = input.inputs();
    agentSends(command("tap", {{"x", 0.5}, {"y", 0.5}}));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(input.inputs(), before);
}

TEST_F(RemoteControlRoadNetns, ARebuildThatSharesAgainKeepsControlAndOneThatDoesNotEndsItAndSaysSo) {
    connectWithTheShareRooms();
    std::vector<bool> grantChanges;
    QObject::connect(consent.get(), &RemoteControlConsent::grantChanged,
                     [&grantChanges](bool granted) { grantChanges.push_back(granted); });
    const auto pickScreen = [] {
        ASSERT_TRUE(waitUntil([] { return openPicker() != nullptr; }));
        openPicker()->shareButton()->click();
    };
    const std::string joinedLine = "[TextRoom] Join confirmed: username=app_";

    // The user shares and lets the agent drive.
    QCoro::Task<void> toggling = share().toggleScreenSharing();
    pickScreen();
    tandrell::testkit::waitFor(std::move(toggling));
    ASSERT_TRUE(waitUntil([&] { return count(joinedLine) == 1; }));
    agent->joinTextRoom(room, pin, "agent_1", "Agent");
    agentAsksAndTheUserProceeds();
    ASSERT_TRUE(consent->granted());

    // The call's gateway side is rebuilt (as after a network change); the user shares again.
    QCoro::Task<void> rebuilding = media->reconnectCallFromScratch();
    pickScreen();
    tandrell::testkit::waitFor(std::move(rebuilding));
    ASSERT_TRUE(share().isScreenSharing());
    ASSERT_TRUE(waitUntil([&] { return count(joinedLine) == 2; }));
    EXPECT_TRUE(consent->granted());
    EXPECT_TRUE(grantChanges == std::vector<bool>{true}) << "the tray's stop entry stays";
    EXPECT_TRUE(reports("/remoteControlEnded").empty());
    agentSends(command("tap", {{"x", 0.25}, {"y", 0.5}}));
    ASSERT_TRUE(waitUntil([&] { return input.inputs().find("send[lup]") != std::string::npos; }));
    EXPECT_NE(input.inputs().find("cursor(480,540)"), std::string::npos) << input.inputs();

    // Rebuilt once more, and the user does not share again: control ends, the server hears it and the tray
    // loses its stop entry.
    rebuilding = media->reconnectCallFromScratch();
    ASSERT_TRUE(waitUntil([] { return openPicker() != nullptr; }));
    openPicker()->reject();
    tandrell::testkit::waitFor(std::move(rebuilding));
    EXPECT_FALSE(share().isScreenSharing());
    EXPECT_FALSE(consent->granted());
    EXPECT_TRUE(grantChanges == (std::vector<bool>{true, false}));
    ASSERT_EQ(reports("/remoteControlEnded").size(), 1u);
    EXPECT_EQ(reports("/remoteControlEnded").at(0).json->value("callId", ""), room);
    EXPECT_EQ(reports("/remoteControlEnded").at(0).json->value("reason", ""), "screen_share_stopped");
    EXPECT_FALSE(callCubit->state().isScreenSharingLoading);
}

TEST_F(RemoteControlRoadNetns, AShareThatBreaksAfterTheConsentIsRejectedWithoutAReasonAndStopsLoading) {
    connectCall();
    CallState connected = callCubit->state();
    connected.ongoingCall->callStatus = CallStatus::connected;
    callCubit->emit(connected);
    // The gateway lets the client's token into the audio room only: the share's rooms are refused.
    janus.admin(
        {{"janus", "disallow_token"},
         {"token", janus.token().toStdString()},
         {"plugins",
          {tandrell::testkit::JanusGateway::kVideoRoom, tandrell::testkit::JanusGateway::kTextRoom}}});
    bool sawLoading = false;
    const platform::state::Subscription watching = callCubit->listen(
        [&](const CallState& state) { sawLoading = sawLoading || state.isScreenSharingLoading; });

    agentAsksAndTheUserProceeds();
    ASSERT_EQ(reports("/rejectRemoteControl").size(), 1u);
    EXPECT_FALSE(reports("/rejectRemoteControl").at(0).json->contains("reason"))
        << reports("/rejectRemoteControl").at(0).json->dump();
    EXPECT_TRUE(reports("/remoteControlAccessGranted").empty());
    EXPECT_TRUE(api.logged("Remote control setup failed: "));
    EXPECT_FALSE(consent->granted());
    EXPECT_TRUE(sawLoading);
    EXPECT_FALSE(callCubit->state().isScreenSharingLoading) << "the share button spins no more";
    EXPECT_FALSE(share().isScreenSharing());
    EXPECT_EQ(openPicker(), nullptr) << "refused before the picker";
}

}  // namespace
}  // namespace tandrell::calls
