/*
 * Runs the consent flow against an API double and a visible router view, and checks what the
 * server is told, whether the grant stands and what happens to the share. The base fixture
 * publishes a placed call and builds the flow; ask starts a request, answer clicks a button, and
 * finished shows that the request has ended. One parameterised suite pairs the user's answer with
 * the share's outcome, and a second adds the disclosure and the input permission. Single tests
 * cover withdrawal, a second request, dismissal and the ways a grant ends.
 */
#include "calls/control/remote_control_consent.h"
#include "api_harness.h"
#include "calls/call_cubit.h"
#include "calls/control/remote_control_grant.h"
#include "calls/control/remote_control_request_dialog.h"
#include "platform/async/spawn.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/router_view.h"
#include "remote_control/accessibility_disclosure_screen.h"
#include "screenshot_support.h"
#include "scripted_input_permission.h"
#include "scripted_share.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/routes/app_routes.h"
#include "testing/calls/call_scenario.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace tandrell::calls {
namespace {

using namespace std::chrono_literals;
using tandrell::testkit::waitUntil;

// The flow against the API double, with a shown router view of the application's routes.
class ConsentFixture : public core::testkit::ApiHarness {
protected:
    void SetUp() override {
        ApiHarness::SetUp();
        scenario = std::make_unique<tandrell::testkit::CallScenario>(server, signIn());
        call = scenario->place().toStdString();
        // Points into the buffer of call, so call must not change after this line.
        kCall = call.c_str();
        // Loaded before any dialog is built, because the tests read translated text such as the
        // sentence with the agent's name.
        shell::FallbackTranslations::preload();
        callCubit = std::make_unique<CallCubit>(repository, logger, storage);
        router = shell::createRouter(shell::ShellPages::placeholders(), notices);
        view = std::make_unique<platform::ui::RouterView>(router.get());
        view->resize(900, 640);
        view->show();
        router->start();
        RemoteControlConsent::Options options;
        options.navigator = router->navigatorKey();
        // Three attempts 1 ms apart let the test without a view run out of retries almost at once.
        options.uiAttempts = 3;
        options.uiRetryDelay = 1ms;
        options.liveCallId = [this]() -> std::optional<std::string> {
            return live ? std::optional<std::string>(kCall) : std::nullopt;
        };
        consent =
            std::make_unique<RemoteControlConsent>(repository, *callCubit, grant, share, logger, options);
        publishCall();
    }
    void TearDown() override {
        // Flows still open end before the fixture they count in goes.
        tandrell::testkit::waitFor(consent->dismissDialog());
        // asked counts the requests begun and finished those ended, so equal numbers mean that no
        // request coroutine is left to write to the fixture after it is gone.
        EXPECT_TRUE(waitUntil([&] { return finished == asked; }));
        // The flow was given the router's navigator key and goes before the view and the router.
        consent.reset();
        view.reset();
        router.reset();
    }

    // Makes the placed call the ongoing one by emitting a copy of the cubit's state, with a record
    // in which only the uuid is filled in.
    void publishCall() {
        CallState next = callCubit->state();
        AppCallData record;
        record.uuid = call;
        next.ongoingCall = record;
        callCubit->emit(std::move(next));
    }
    // Starts a request; `finished` counts the flows that have ended.
    void ask(const std::string& agent = "Dana") {
        // Counted before the spawn, so a request that ends at once cannot put finished ahead of
        // asked.
        ++asked;
        platform::async::spawn(request(agent), "consent");
    }
    // Takes the name by value because the coroutine can outlive the argument that ask was called
    // with.
    QCoro::Task<void> request(std::string agent) {
        QCoro::Task<void> asking = consent->showRemoteControlRequestDialog(std::move(agent), call);
        co_await asking;
        ++finished;
    }
    // Only a visible dialog counts, so one that is hidden but still a child of the view is treated
    // as closed. Null means that none is open.
    RemoteControlRequestDialog* dialog() const {
        for (auto* shown : view->findChildren<RemoteControlRequestDialog*>()) {
            if (shown->isVisible()) {
                return shown;
            }
        }
        return nullptr;
    }
    // Waits for the dialog, then clicks the real button, so the answer travels through the dialog
    // handle as it would for a user. A failed assertion leaves only this helper; the calling test
    // carries on to its own checks.
    void answer(bool proceed) {
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        QPushButton* button = proceed ? dialog()->proceedButton() : dialog()->rejectButton();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::vector<tandrell::testkit::RecordedRequest> reports(const char* path) const {
        return server.requestsTo(QString::fromUtf8(path));
    }
    bool reported(const char* path) const { return !reports(path).empty(); }

    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    std::unique_ptr<CallCubit> callCubit;
    shell::UiNotificationCubit notices;
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<platform::ui::RouterView> view;
    RemoteControlGrant grant;
    testkit::ScriptedShare share;
    bool live = true;
    int asked = 0;
    int finished = 0;
    std::unique_ptr<tandrell::testkit::CallScenario> scenario;
    std::string call;
    const char* kCall = nullptr;
    // Declared after the cubit, the grant and the share it is built over, so it is destroyed
    // before them even if TearDown did not run to its end.
    std::unique_ptr<RemoteControlConsent> consent;
};

// One answer and what must follow from it. sharing says whether the share already runs; outcome
// and startFails script an attempt to start it, and a failure takes the place of the outcome.
// starts is the expected number of attempts, and an empty reason means that the report must not
// carry that key at all.
struct OutcomeCase {
    const char* name;
    bool proceed;
    bool sharing;
    ScreenShareControl::StartOutcome outcome;
    bool startFails;
    const char* path;  // the one report
    std::optional<std::string> reason;
    int starts;
    bool granted;
};

class ConsentOutcomes : public ConsentFixture, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ConsentOutcomes, ReportsWhatTheUserChose) {
    const auto& c = GetParam();
    share.sharing = c.sharing;
    share.outcome = c.outcome;
    share.startFails = c.startFails;
    ask();
    answer(c.proceed);
    // The request must have ended before the reports are counted, or a second report could still
    // arrive after the check.
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    ASSERT_TRUE(reported(c.path));
    // Adding up both paths catches a flow that reports a grant and a rejection for the same
    // request.
    EXPECT_EQ(reports("/rejectRemoteControl").size() + reports("/remoteControlAccessGranted").size(), 1u);
    const auto body = reports(c.path).at(0).json.value();
    EXPECT_EQ(body.value("callId", ""), kCall);
    if (c.reason) {
        EXPECT_EQ(body.value("reason", ""), *c.reason);
    } else {
        EXPECT_FALSE(body.contains("reason")) << body.dump();
    }
    // The body holds the call id, plus the reason where one is expected, so 2 or 1 fields; an
    // extra field fails the test.
    EXPECT_EQ(body.size(), c.reason ? 2u : 1u);
    EXPECT_EQ(share.starts, c.starts);
    EXPECT_EQ(consent->granted(), c.granted);
    EXPECT_FALSE(consent->openDialogCallId().has_value());
}

using Outcome = ScreenShareControl::StartOutcome;
// The share is started only if the user agrees and it is not yet running. In pickerCancelled the
// one attempt returns Cancelled, so the agent gets a rejection with a reason. In startFailing the
// attempt itself fails, and the rejection carries no reason.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConsentOutcomes,
    ::testing::Values(OutcomeCase{"reject", false, false, Outcome::Started, false, "/rejectRemoteControl",
                                  std::nullopt, 0, false},
                      OutcomeCase{"proceedWhileSharing", true, true, Outcome::Started, false,
                                  "/remoteControlAccessGranted", std::nullopt, 0, true},
                      OutcomeCase{"proceedStartsTheShare", true, false, Outcome::Started, false,
                                  "/remoteControlAccessGranted", std::nullopt, 1, true},
                      OutcomeCase{"pickerCancelled", true, false, Outcome::Cancelled, false,
                                  "/rejectRemoteControl", std::string("screen_share_permission_denied"), 1,
                                  false},
                      OutcomeCase{"startFailing", true, false, Outcome::Started, true, "/rejectRemoteControl",
                                  std::nullopt, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsentFixture, WithoutARouterViewTheRequestIsRejectedForTheAgent) {
    // Without the view the navigator key leads to no context, so the flow uses up its attempts and
    // rejects the request without having asked the user.
    view.reset();
    ask();
    ASSERT_TRUE(waitUntil([&] { return reported("/rejectRemoteControl"); }));
    EXPECT_EQ(reports("/rejectRemoteControl").at(0).json->value("reason", ""), "client_ui_unavailable");
    EXPECT_TRUE(logged("No navigator context available for remote control dialog after retrying"));
}

TEST_F(ConsentFixture, AWithdrawnRequestClosesItsOwnDialogAndReportsNothing) {
    // A page above the dialog stays: the dialog goes by its own identity, not by popping the top.
    ask();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(consent->openDialogCallId(), std::optional<std::string>(kCall));
    tandrell::testkit::waitFor(consent->dismissDialog());
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
    // Waiting for this line shows that the flow has moved on past the closed dialog. Checking the
    // empty request list as soon as the dialog vanished could miss a report sent a moment later.
    ASSERT_TRUE(waitUntil([&] { return logged("closed by agent cancel"); }));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ConsentFixture, ASecondRequestWhileTheDialogIsOpenIsIgnored) {
    ask();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // Same call, different agent name. The first dialog stays open to the end of the test, and
    // TearDown then withdraws it and waits for both requests.
    ask("Mallory");
    ASSERT_TRUE(waitUntil([&] { return logged("ignored: the dialog for " + call + " is open"); }));
    EXPECT_EQ(view->findChildren<RemoteControlRequestDialog*>().size(), 1u);
}

TEST_F(ConsentFixture, TheDialogCannotBeDismissedAndShowsTheNameAsText) {
    ask("<b>Dana</b>");
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->requestText()->textFormat(), Qt::PlainText);
    // QLabel::text returns the string as it was set in either format, so this only shows that the
    // name arrives unaltered. The format check above is what shows that its tags are not
    // interpreted.
    EXPECT_TRUE(dialog()->requestText()->text().contains(QStringLiteral("<b>Dana</b>")));
    auto* overlay = view->findChild<platform::ui::DialogOverlay*>();
    ASSERT_NE(overlay, nullptr);
    // Tries the two usual ways to dismiss a dialog: a click in the overlay's top left corner, away
    // from the dialog, and the Escape key.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(overlay, Qt::Key_Escape);
    // A close that was merely queued gets its chance to happen before the dialog is looked for.
    QCoreApplication::processEvents();
    EXPECT_NE(dialog(), nullptr);
    EXPECT_EQ(consent->openDialogCallId(), std::optional<std::string>(kCall));
}

TEST_F(ConsentFixture, ARejectedNewRequestEndsTheStandingGrant) {
    share.sharing = true;
    ask();
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    ASSERT_TRUE(consent->granted());
    // The first request's grant still stands when this one begins. Rejecting it must take that
    // older grant down too, not just withhold a new one.
    ask();
    answer(false);
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_TRUE(reported("/rejectRemoteControl"));
    EXPECT_FALSE(consent->granted());
}

TEST_F(ConsentFixture, StoppingTheShareEndsTheGrant) {
    share.sharing = true;
    ask();
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    ASSERT_TRUE(consent->granted());
    // Nothing is awaited between the signal and the check, so the grant has to be gone by the time
    // the emit returns.
    Q_EMIT share.screenShareStopped();
    EXPECT_FALSE(consent->granted());
}

TEST_F(ConsentFixture, StopRemoteAccessEndsEverythingOnceAndTellsTheServer) {
    share.sharing = true;
    // The grant is set directly, without a dialog, so asked and finished both stay 0 and TearDown
    // has no request to wait for.
    grant.grant(kCall);
    platform::async::spawn(consent->stopRemoteAccess(RemoteControlConsent::kStoppedFromForeground), "first");
    platform::async::spawn(consent->stopRemoteAccess(RemoteControlConsent::kStoppedFromForeground), "second");
    ASSERT_TRUE(waitUntil([&] { return reported("/remoteControlEnded"); }));
    EXPECT_EQ(share.disposals, 1) << "the second stop, started while the first ran, did nothing";
    EXPECT_FALSE(consent->granted());
    const auto body = reports("/remoteControlEnded").at(0).json.value();
    EXPECT_EQ(body.value("callId", ""), kCall);
    EXPECT_EQ(body.value("reason", ""), "stopped_from_foreground_notification");
}

// The branch of platforms that need an input permission, forced on: the real disclosure screen in the view
// and the real facade, the plugin's permission side scripted.
struct GatedCase {
    const char* name;
    bool alreadyGranted;
    std::optional<bool> accept;  // the disclosure's answer; none: never shown
    // What happens while the wait runs.
    std::function<void(testkit::ScriptedInputPermission&, RemoteControlConsent&)> during;
    bool granted;
    // Text that must appear in the log; null skips that check.
    const char* line;
};

// Adds the scripted permission plugin to the base fixture. The test then replaces the flow made by
// the base SetUp with one that requires the permission.
class ConsentGated : public ConsentFixture, public ::testing::WithParamInterface<GatedCase> {
protected:
    void SetUp() override {
        ConsentFixture::SetUp();
        plugin.start();
    }
    void TearDown() override {
        // Runs first because it ends open requests and drops the flow, which uses the plugin's
        // facade; only then may the plugin stop.
        ConsentFixture::TearDown();
        consent.reset();
        plugin.stop();
    }
    // As with dialog, hidden screens are passed over, so null means that no disclosure is showing.
    remote_control::AccessibilityDisclosureScreen* disclosure() const {
        for (auto* shown : view->findChildren<remote_control::AccessibilityDisclosureScreen*>()) {
            if (shown->isVisible()) {
                return shown;
            }
        }
        return nullptr;
    }
    testkit::ScriptedInputPermission plugin;
};

TEST_P(ConsentGated, TheDisclosureAndThePermissionDecide) {
    const auto& c = GetParam();
    RemoteControlConsent::Options options;
    options.navigator = router->navigatorKey();
    options.needsInputPermission = true;
    options.inputFacade = plugin.facade.get();
    // With polls ten minutes apart and a limit of 150 ms, the wait ends by an event, by an abort
    // or by the limit, not by a poll.
    options.accessibilityWait.pollInterval = std::chrono::minutes(10);
    options.accessibilityWait.limit = std::chrono::milliseconds(150);
    // The new flow is built before the assignment destroys the old one, so for a moment both exist
    // over the same grant and share.
    consent = std::make_unique<RemoteControlConsent>(repository, *callCubit, grant, share, logger, options);
    plugin.granted = c.alreadyGranted;
    // The share already runs, so agreeing starts nothing and the permission alone decides the
    // outcome.
    share.sharing = true;
    ask();
    answer(true);
    // Asks whether an answer is set, not which one: declined carries false and still comes in
    // here, while alreadyGranted has none and skips the screen.
    if (c.accept) {
        ASSERT_TRUE(waitUntil([&] { return disclosure() != nullptr; }));
        // Agreeing in the first dialog is not yet reported; the agent hears nothing while the
        // disclosure is open.
        EXPECT_FALSE(reported("/rejectRemoteControl") || reported("/remoteControlAccessGranted"));
        QTest::mouseClick(*c.accept ? disclosure()->acceptButton() : disclosure()->declineButton(),
                          Qt::LeftButton);
    }
    // An empty lambda still counts as set. The case where the permission never comes therefore
    // waits here until the wait has begun, then does nothing and lets the 150 ms limit pass.
    if (c.during) {
        ASSERT_TRUE(
            waitUntil([&] { return consent->accessibilityWaitCallId().has_value() && plugin.listening(); }));
        EXPECT_EQ(consent->accessibilityWaitCallId(), std::optional<std::string>(kCall));
        c.during(plugin, *consent);
    }
    const char* path = c.granted ? "/remoteControlAccessGranted" : "/rejectRemoteControl";
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    ASSERT_TRUE(reported(path));
    EXPECT_EQ(reports("/rejectRemoteControl").size() + reports("/remoteControlAccessGranted").size(), 1u);
    // Comparing the whole text shows that the call id is the only field, so these rejections carry
    // no reason either.
    EXPECT_EQ(reports(path).at(0).json.value().dump(), (tandrell::testkit::Json{{"callId", kCall}}).dump());
    EXPECT_EQ(consent->granted(), c.granted);
    // The system's settings open only once the user accepted the disclosure.
    EXPECT_EQ(plugin.settingsOpened, c.accept == true ? 1 : 0);
    EXPECT_FALSE(consent->accessibilityWaitCallId().has_value());
    if (c.line != nullptr) {
        EXPECT_TRUE(logged(c.line));
    }
    // The screen may leave the view a little after the request has ended, hence a wait rather than
    // a direct check.
    EXPECT_TRUE(waitUntil([&] { return disclosure() == nullptr; }));
}

// In the first two cases no wait begins, so they have nothing to do during it. The three accepted
// ones differ in what ends the wait: the connected event, the limit or an abort. Only the event
// leads to a grant.
INSTANTIATE_TEST_SUITE_P(
    Permission, ConsentGated,
    ::testing::Values(GatedCase{"alreadyGranted", true, std::nullopt, nullptr, true, nullptr},
                      GatedCase{"declined", false, false, nullptr, false,
                                "User declined accessibility disclosure, rejecting remote control"},
                      GatedCase{"acceptedAndThePermissionCame", false, true,
                                [](testkit::ScriptedInputPermission& plugin, RemoteControlConsent&) {
                                    plugin.sendEvent("onServiceConnected");
                                },
                                true, "_waitForAccessibilityPermission resolved=true via connectionStream"},
                      GatedCase{"acceptedAndThePermissionNeverCame", false, true,
                                [](testkit::ScriptedInputPermission&, RemoteControlConsent&) {}, false,
                                "Accessibility permission denied, rejecting remote control"},
                      GatedCase{"acceptedAndTheAgentWithdrew", false, true,
                                [](testkit::ScriptedInputPermission&, RemoteControlConsent& flow) {
                                    tandrell::testkit::waitFor(flow.abortAccessibilityWait());
                                },
                                false, "_waitForAccessibilityPermission resolved=false via abort"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsentFixture, Screenshots) {
    // The dialog is drawn with both scene flags off and then with each one on by itself.
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        // Serves only to satisfy the constructor: no button is clicked here, so nothing is closed
        // through it.
        platform::ui::DialogHandle handle(router.get(), 0);
        std::unique_ptr<QWidget> root(shell::testkit::sceneRoot(
            scene,
            [&](QWidget* context) {
                auto* dialog = new RemoteControlRequestDialog(QStringLiteral("Dana Whitfield"), handle,
                                                              scene.theme(), context);
                dialog->setFixedWidth(RemoteControlRequestDialog::kWidth);
                // Shown without the router's dialog frame, the widget has to paint its own
                // background, in the same theme colour that options gives the frame.
                dialog->setAutoFillBackground(true);
                QPalette palette = dialog->palette();
                palette.setColor(QPalette::Window, scene.theme().colors.dialogBackground);
                dialog->setPalette(palette);
                return dialog;
            },
            QSize(RemoteControlRequestDialog::kWidth, 360)));
        root->show();
        shell::testkit::settle();
        const QString file =
            shell::testkit::saveScreenshot(root.get(), "remote_control_request" + scene.suffix());
        // Shows only that an image was written; how it looks is not compared with anything.
        EXPECT_FALSE(file.isEmpty());
    }
}

}  // namespace
}  // namespace tandrell::calls
