// Every call screen in the light and the dark theme and right to left, written to the build's screenshot
// folder for review.
#include "calls/views/call_desktop_view.h"
#include "calls/views/call_duration_counter.h"
#include "calls/views/call_floater.h"
#include "calls/views/floating_call_bubble.h"
#include "calls/views/incoming_call_dialog_presenter.h"
#include "platform/async/spawn.h"
#include "screenshot_support.h"
#include "views_fixture.h"

#include <QLabel>
#include <QTest>

namespace tandrell::calls {
namespace {

using shell::testkit::saveScreenshot;
using shell::testkit::Scene;
using shell::testkit::sceneRoot;
using testkit::callRecord;
using testkit::waitUntil;

// Light, dark and right to left, in this order. The right-to-left scene uses the light theme, so
// dark and right to left are not combined.
const Scene kScenes[] = {{false, false}, {true, false}, {false, true}};

class CallViewsScreenshotTest : public testkit::ViewsFixture {
protected:
    // The built page gets the scene's root as its parent and goes away with it. The checks only
    // prove that something was rendered; how it looks is left to whoever opens the pictures. A
    // failed ASSERT ends this helper alone, so the caller's loop still goes on to the next shot.
    void shoot(const Scene& scene, const QString& name, const std::function<QWidget*(QWidget*)>& build) {
        std::unique_ptr<QWidget> root(sceneRoot(scene, build));
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        shell::testkit::settle(80);
        // The scene's suffix keeps the pictures apart, as each name is shot once per scene.
        const QString file = saveScreenshot(root.get(), name + "_" + scene.suffix());
        EXPECT_FALSE(root->grab().isNull()) << file.toStdString();
    }
};

TEST_F(CallViewsScreenshotTest, CallPagePanels) {
    struct Shot {
        const char* name;
        std::optional<CallStatus> status;
    };
    const Shot shots[] = {{"call_no_call", std::nullopt},
                          {"call_ringing", CallStatus::ringing},
                          {"call_connecting", CallStatus::connecting},
                          {"call_connected", CallStatus::connected}};
    for (const Scene& scene : kScenes) {
        for (const Shot& shot : shots) {
            // A shot without a status publishes no call at all, which gives the page's empty
            // state. The state is published and drained before the page is built, so the page
            // starts from it.
            publishCall(shot.status ? std::optional<AppCallData>(callRecord(*shot.status)) : std::nullopt,
                        true);
            drain();
            shoot(scene, shot.name,
                  [this](QWidget* context) { return new CallDesktopView(services(), context); });
        }
        // The frozen counter of a call hanging up, on the panel that counted it.
        publishCall(callRecord(CallStatus::connected));
        drain();
        shoot(scene, "call_hanging_up", [this](QWidget* context) {
            auto* page = new CallDesktopView(services(), context);
            // Published after the page exists and has seen the connected call. Had the page been
            // built on a call already disconnecting, no panel would have counted and there would
            // be no counter to freeze.
            publishCall(callRecord(CallStatus::disconnecting));
            return page;
        });
    }
}

TEST_F(CallViewsScreenshotTest, IncomingCallDialog) {
    for (const Scene& scene : kScenes) {
        // Each scene has its own router and notices, so no route or dialog is carried over. The
        // services are a copy in which only the router is replaced, so the dialog opens in this
        // scene's view and not in the fixture's.
        shell::UiNotificationCubit sceneNotices;
        auto sceneRouter = shell::createRouter(shell::ShellPages::placeholders(), sceneNotices);
        CallViewServices s = services();
        platform::ui::Router* r = sceneRouter.get();
        s.router = [r] {
            return r;
        };
        IncomingCallDialogPresenter presenter([s] { return s; });
        std::unique_ptr<QWidget> root(
            sceneRoot(scene, [&](QWidget* context) { return new platform::ui::RouterView(r, context); }));
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        r->start();
        r->go(shell::paths::chats);
        voip->setPhase(phase::Ringing{callRecord(CallStatus::ringing)});
        // Spawned and not waited for, because the dialog must still be open when the picture is
        // taken. The ringing phase is set first, since the dialog closes once the engine is in
        // another phase.
        platform::async::spawn(presenter.showIncomingCallDesktopDialog(callRecord(CallStatus::ringing)),
                               "dialog");
        ASSERT_TRUE(waitUntil([&] { return presenter.showing(); }));
        shell::testkit::settle(120);
        saveScreenshot(root.get(), "call_incoming_dialog_" + scene.suffix());
        presenter.dismissIncomingCallDesktopDialog();
        drain();
        // The view points at the scene's router, so it is destroyed while that router is alive.
        root.reset();
    }
}

TEST_F(CallViewsScreenshotTest, FloatingBubbleWithItsMenu) {
    publishCall(callRecord(CallStatus::connected), true, false);
    drain();
    for (const Scene& scene : kScenes) {
        // Filled in while sceneRoot runs the builder, so it is set by the time it is used below.
        // The root owns the floater through the parent it was given.
        CallFloater* floater = nullptr;
        std::unique_ptr<QWidget> root(sceneRoot(scene, [&](QWidget* context) {
            auto* content = new QLabel(QStringLiteral("Conversation"), nullptr);
            content->setAlignment(Qt::AlignCenter);
            floater = new CallFloater(content, services(), context);
            return floater;
        }));
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        // The bubble exists only while there is a call to show. Without this check a missing one
        // would crash the click instead of failing the test.
        ASSERT_NE(floater->bubble(), nullptr);
        QTest::mouseClick(floater->bubble()->pill(), Qt::LeftButton, {}, QPoint(30, 20));
        shell::testkit::settle(80);
        saveScreenshot(root.get(), "call_bubble_menu_" + scene.suffix());
    }
}

}  // namespace
}  // namespace tandrell::calls
