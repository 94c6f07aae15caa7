// An agent's call as a signed-in user meets it on screen: the session holder, the chat engine and the call
// engine over the API and real-time doubles, the call views in the application's route table with a real
// router view, and recording toast, window and ringtone player.
#include "chat/engine/tests/chat_fixture.h"

#include "calls/call_cubit.h"
#include "calls/callkeep_wrapper.h"
#include "calls/views/call_desktop_view.h"
#include "calls/views/call_duration_counter.h"
#include "calls/views/call_panels.h"
#include "calls/views/desktop_call_alerts.h"
#include "calls/views/incoming_call_dialog.h"
#include "calls/views/round_action_button.h"
#include "calls/views/tests/road_support.h"
#include "calls/voip_cubit.h"
#include "core/device/device_info_service.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/routes/app_routes.h"
#include "testing/calls/call_scenario.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tandrell::calls {
namespace {

using Log = testkit::AlertLog;
using testkit::RecordingRingtone;

// Links to objects built later, or torn down earlier, are passed as functions, so the engine,
// router and view can be made one after another and each is looked up when needed. The alert
// doubles append to one shared log, which lets a test check both what was raised and what came
// first.
class CallViewsRoadTest : public chat::testkit::ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        shell::FallbackTranslations::preload();
        core::DeviceInfoService::useStorage(std::make_shared<platform::system::MemorySecureStore>());
        signIn();
        callCubit = std::make_unique<CallCubit>(repository, logger, callStorage);
        IncomingCallNotifier::Options notifier;
        // The three callbacks have no await, so their entry is in the log by the time the task is
        // returned. They capture the fixture, which outlives the engine that holds them.
        notifier.focusWindow = [this]() -> QCoro::Task<void> {
            alerts->push_back("focus");
            co_return;
        };
        notifier.showToast = [this](std::string callId, std::string name) -> QCoro::Task<void> {
            // The id and the name are part of the entry, so a toast for another call or with
            // another caller's name does not match the expected string.
            alerts->push_back("toast " + callId + " " + name);
            co_return;
        };
        notifier.cancelToast = [this]() -> QCoro::Task<void> {
            alerts->push_back("cancelToast");
            co_return;
        };
        notifier.makePlayer = [this] {
            return std::make_unique<RecordingRingtone>(alerts);
        };
        VoipCubit::Options options;
        options.storage = callStorage;
        options.connectivity = reachability.get();
        // Asked anew on each call, and a missing session holder counts as signed out.
        options.isSignedIn = [this] {
            return cubit && cubit->state().isLoggedIn;
        };
        options.readinessRepeatDelay = std::chrono::milliseconds(50);
        // The alerts are built before the engine and the router, so they get a function:
        // services() run at this point would hand out a null engine and a null router for good.
        options.seams.alerts = std::make_shared<DesktopCallAlerts>(
            logger, notifier, [this] { return services(); }, [](std::string) {});
        engine = std::make_unique<VoipCubit>(cubit.get(), repository, *callCubit, callkeep, logger, options);
        run(engine->handleVoipSetup());
        chat::ChatEventServices events;
        events.voipCubit = [this] {
            return engine.get();
        };
        // Handed over after the setup has run to its end, so the first call event the chat passes
        // on meets an engine that is set up.
        chat->setEventServices(std::move(events));

        shell::ShellPages pages = shell::ShellPages::placeholders();
        // Only the call page is real. The other routes keep their placeholders, which is enough
        // for checking the path.
        pages.callDesktopView = [this] {
            return new CallDesktopView(services());
        };
        router = shell::createRouter(pages, notices);
        view = std::make_unique<platform::ui::RouterView>(router.get());
        view->resize(900, 640);
        view->show();
        router->start();
        router->go(shell::paths::chats);
    }
    // The view goes before the router because it holds a plain pointer to it. The engine is closed
    // next, while the chat and the session it works with still exist, and the base fixture's parts
    // go last.
    void TearDown() override {
        view.reset();
        router.reset();
        if (engine) {
            engine->close();
            // The condition never holds, so this waits the full 60 ms, a little longer than the 50
            // ms readiness delay, and gives work still pending after close() time to end.
            tandrell::testkit::waitUntil([] { return false; }, std::chrono::milliseconds(60));
        }
        chat.reset();
        ChatFixture::TearDown();
    }
    CallViewServices services() {
        return testkit::engineViewServices(engine.get(), callCubit.get(), chat.get(), cubit.get(),
                                           [this] { return router.get(); });
    }
    // Matches a whole entry anywhere in the log. It says nothing about order or about how often
    // the entry occurs.
    bool alerted(const std::string& entry) const {
        return std::find(alerts->begin(), alerts->end(), entry) != alerts->end();
    }
    template <class W>
    W* onScreen() const {
        // Null while no such widget is shown, so the tests wait for one before they use the
        // result.
        return testkit::shownBelow<W>(view.get());
    }
    QString path() const { return router->currentPath().value_or(QString()); }
    // The agent places a call once the client listens on the conversation; gives its id once the dialog
    // shows.
    std::string ring(tandrell::testkit::CallScenario& agent) {
        const int conversationId = agent.conversation();
        run(chat->activateConversations(true));
        // A call placed before the subscription could be announced with nobody listening, and the
        // dialog would then never come. EXPECT is used because ASSERT needs a function that
        // returns void; after a timeout the test therefore goes on.
        EXPECT_TRUE(waitUntil([&] { return subscribed(conversationId); }));
        const std::string uuid = agent.place().toStdString();
        EXPECT_TRUE(waitUntil([&] { return onScreen<IncomingCallDesktopDialog>() != nullptr; }));
        return uuid;
    }

    std::shared_ptr<Log> alerts = std::make_shared<Log>();
    std::shared_ptr<platform::state::MemoryHydratedStorage> callStorage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    // The engine is declared after the wrapper and the call cubit it refers to. Members are
    // destroyed in reverse order, so it goes first.
    CallkeepWrapper callkeep;
    std::unique_ptr<CallCubit> callCubit;
    std::unique_ptr<VoipCubit> engine;
    shell::UiNotificationCubit notices;
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<platform::ui::RouterView> view;
};

TEST_F(CallViewsRoadTest, APlacedCallRingsIsAnsweredOnTheCallPageAndEndsBackOnTheChats) {
    tandrell::testkit::CallScenario agent(server, accountId);
    const std::string uuid = ring(agent);
    // The toast is the last step of the alert, after the focus and the ringtone, so once it is
    // logged the entries before it can be checked without a wait.
    ASSERT_TRUE(waitUntil([&] { return alerted("toast " + uuid + " Support Agent"); }));
    EXPECT_EQ(alerts->front(), "focus");
    EXPECT_TRUE(alerted("ringtone play"));
    EXPECT_EQ(onScreen<IncomingCallDesktopDialog>()->displayName(), "Support Agent");

    RoundActionButton* accept = onScreen<IncomingCallDesktopDialog>()->acceptButton();
    // The point is in the button's own coordinates, measured from its top left corner.
    QTest::mouseClick(accept, Qt::LeftButton, {}, QPoint(accept->width() / 2, 38));
    // Checked without a wait: the click itself must change the route. The connected panel needs
    // one, since the answer first travels through the engine and the server double.
    EXPECT_EQ(path(), shell::paths::call);
    ASSERT_TRUE(waitUntil([&] { return onScreen<ConnectedCallPanel>() != nullptr; }));
    EXPECT_EQ(onScreen<IncomingCallDesktopDialog>(), nullptr);
    EXPECT_TRUE(alerted("ringtone stop"));
    EXPECT_TRUE(alerted("cancelToast"));
    CallDurationCounter* counter = onScreen<ConnectedCallPanel>()->counter();
    EXPECT_TRUE(counter->isLive());
    EXPECT_EQ(agent.serverStatus(QString::fromStdString(uuid)), QStringLiteral("Accepted"));

    agent.hangUp(QString::fromStdString(uuid));
    ASSERT_TRUE(waitUntil([&] { return path() == shell::paths::chats; }));
    // The page and the stored call are waited for separately, because the route may change before
    // the ongoing call is cleared.
    ASSERT_TRUE(waitUntil([&] { return !callCubit->state().ongoingCall; }));
}

TEST_F(CallViewsRoadTest, TheAgentHangingUpWhileItRingsClosesTheDialogAndStopsTheRing) {
    tandrell::testkit::CallScenario agent(server, accountId);
    const std::string uuid = ring(agent);
    // The ring must have begun before the agent hangs up, otherwise the stop checked below would
    // not prove that a playing ringtone was silenced.
    ASSERT_TRUE(waitUntil([&] { return alerted("ringtone play"); }));
    agent.hangUp(QString::fromStdString(uuid));
    ASSERT_TRUE(waitUntil([&] { return onScreen<IncomingCallDesktopDialog>() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return alerted("ringtone stop") && alerted("cancelToast"); }));
    // Nothing was answered, so the user is still on the page where the call came in.
    EXPECT_EQ(path(), shell::paths::chats);
}

}  // namespace
}  // namespace tandrell::calls
