// The main window's set-up, frame colours and focus, through the client and the Linux host's plugin.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include "core/channels/method_call_awaiter.h"
#include "engine_fixture.h"
#include "root/startup/app_root.h"
#include "testing/support/wait_for.h"
#include "window_manager/channel_contract.h"
#include "window_manager/window_event.h"
#include "window_manager/window_manager_client.h"

namespace tandrell::shell {
namespace {

using testkit::ChromeAnswer;
using testkit::EngineFixture;
using testkit::PrintedLines;

// The most that the two centres may differ, in pixels across plus pixels down: 10 across and 25
// down make 35 and pass, 20 and 25 make 45 and fail.
constexpr int kFrameSlack = 40;

// The window and the engine behind it are shared by the whole process, so what one test leaves
// behind would reach the next. SetUp therefore resets the window and puts the chrome answer back
// to success, which a test may have changed.
class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_.resetWindow();
        fixture_.setChromeAnswer(ChromeAnswer::success);
    }

    EngineFixture& fixture_ = EngineFixture::instance();
    QWidget* window_ = fixture_.window();
};

TEST_F(DesktopWindowTest, InitShowsTheConfiguredWindowAndSendsTheSystemsBrightness) {
    for (bool systemDark : {false, true}) {
        SCOPED_TRACE(systemDark);
        // SetUp has reset the window for the first pass only. Without this the second pass would
        // find the size, title and icon of the first and could pass without any set-up.
        fixture_.resetWindow();
        auto client = fixture_.makeClient();
        DesktopWindow desktop(client.get(), [systemDark] { return systemDark; });

        tandrell::testkit::waitFor(desktop.initDesktopWindow());

        EXPECT_TRUE(window_->isVisible());
        EXPECT_EQ(window_->size(), QSize(1280, 800));
        EXPECT_EQ(window_->minimumSize(), QSize(1024, 640));
        // Centred, give or take the frame the display adds once the window is shown.
        EXPECT_LE((window_->frameGeometry().center() - window_->screen()->availableGeometry().center())
                      .manhattanLength(),
                  kFrameSlack);
        EXPECT_EQ(window_->windowTitle(), QStringLiteral("Tandrell"));
        EXPECT_FALSE(window_->windowIcon().isNull());
        // The display grants activation in its own time, so the state is polled rather than read
        // once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window_->isActiveWindow(); }));
        // Exactly one call per set-up. Taking the calls also empties the record, so the second
        // pass sees only its own.
        EXPECT_EQ(fixture_.takeChromeCalls(), std::vector<bool>{systemDark});
    }
}

// Covers both ways the call can fail: the host answers with an error, or no handler is there to
// answer. In either case the awaited tasks must end normally, as an exception from them would fail
// the test.
TEST_F(DesktopWindowTest, AFailedChromeCallIsOnlyPrinted) {
    struct Case {
        ChromeAnswer answer;
        std::string line;
    };
    const Case cases[] = {
        {ChromeAnswer::error,
         "[DesktopWindow] syncWindowChrome failed: PlatformException(chrome_failed, The frame "
         "could not be coloured)"},
        {ChromeAnswer::none,
         "[DesktopWindow] syncWindowChrome failed: No implementation found for method "
         "syncWindowChrome on channel com.tandrell/window_chrome"},
    };
    for (const Case& c : cases) {
        fixture_.resetWindow();
        fixture_.setChromeAnswer(c.answer);
        auto client = fixture_.makeClient();
        DesktopWindow desktop(client.get(), [] { return true; });
        PrintedLines printed;

        tandrell::testkit::waitFor(desktop.initDesktopWindow());
        tandrell::testkit::waitFor(desktop.syncDesktopWindowBackground(false));

        // One line comes from the set-up and one from the explicit sync; clearing the background
        // adds none.
        EXPECT_EQ(printed.lines(), (std::vector<std::string>{c.line, c.line}));
        EXPECT_TRUE(window_->isVisible());
        EXPECT_FALSE(window_->windowIcon().isNull()) << "the icon is set after the failed call";
    }
}

// A given mode wins over the system's, and only an absent one falls back to it. The second case
// tells the two apart: false is given while the system is dark, and false must be sent, so a given
// false may not be treated as absent.
TEST_F(DesktopWindowTest, BackgroundSyncSendsTheChosenModeOrTheSystems) {
    struct Case {
        std::optional<bool> isDarkMode;
        bool systemDark;
        bool sent;
    };
    const Case cases[] = {
        {true, false, true}, {false, true, false}, {std::nullopt, true, true}, {std::nullopt, false, false}};
    auto client = fixture_.makeClient();
    for (const Case& c : cases) {
        DesktopWindow desktop(client.get(), [&] { return c.systemDark; });
        // Painted red first, so that the pixel check below can fail: on a background that was
        // never coloured it would hold even if the sync cleared nothing.
        tandrell::testkit::waitFor(client->setBackgroundColor(Qt::red));
        PrintedLines printed;

        tandrell::testkit::waitFor(desktop.syncDesktopWindowBackground(c.isDarkMode));

        EXPECT_EQ(fixture_.takeChromeCalls(), std::vector<bool>{c.sent});
        EXPECT_NE(window_->grab().toImage().pixelColor(2, 2), QColor(Qt::red)) << "transparent again";
        EXPECT_TRUE(printed.lines().empty());
    }
}

TEST_F(DesktopWindowTest, AFailedBackgroundCallIsPrintedAndTheFrameColoursStillGo) {
    // The host refuses the background colour; everything else reaches the real plugin.
    auto client = fixture_.makeClient(
        EngineFixture::refusing(platform::window_manager::method::kSetBackgroundColor, "no colour"));
    DesktopWindow desktop(client.get(), [] { return false; });
    PrintedLines printed;

    tandrell::testkit::waitFor(desktop.syncDesktopWindowBackground(true));

    EXPECT_EQ(printed.lines(), std::vector<std::string>{"[DesktopWindow] setBackgroundColor failed: "
                                                        "PlatformException(failed, no colour)"});
    // The refused colour call comes before the chrome call, so this record shows that the failure
    // did not end the sync early.
    EXPECT_EQ(fixture_.takeChromeCalls(), std::vector<bool>{true});
}

TEST_F(DesktopWindowTest, FocusBringsBackAHiddenOrMinimisedWindowAndIsFocusedFollowsIt) {
    auto client = fixture_.makeClient();
    DesktopWindow desktop(client.get(), [] { return false; });
    // A second top-level window that takes the focus away at the end of each pass, so that
    // isWindowFocused is seen to answer false as well as true.
    QWidget other;
    for (bool minimised : {false, true}) {
        SCOPED_TRACE(minimised);
        if (minimised) {
            window_->showMinimized();
        } else {
            window_->hide();
        }
        tandrell::testkit::waitFor(desktop.focusDesktopWindow());
        EXPECT_TRUE(window_->isVisible());
        EXPECT_FALSE(window_->isMinimized());
        // Activation is awaited before the client is asked, or the answer could be read while the
        // focus is still moving.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isActiveWindow(); }));
        EXPECT_TRUE(tandrell::testkit::waitFor(desktop.isWindowFocused()));

        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isActiveWindow(); }));
        EXPECT_FALSE(tandrell::testkit::waitFor(desktop.isWindowFocused()));
    }
}

// No client is made here: the free function works on the shared window. Its call still reaches the
// fixture's handler because the fixture's constructor has set the application's messenger.
TEST_F(DesktopWindowTest, TheSharedWindowUsesTheApplicationsMessenger) {
    tandrell::testkit::waitFor(syncDesktopWindowBackground(true));
    EXPECT_EQ(fixture_.takeChromeCalls(), std::vector<bool>{true});
}

}  // namespace
}  // namespace tandrell::shell

namespace tandrell::shell {
namespace {

// With the window-manager plugin the root's lifecycle is the plugin's: its events, not the root widget's.
TEST(RootLifecycleTest, FollowsTheWindowManagersEventsNotTheRootWidget) {
    EngineFixture& fixture = EngineFixture::instance();
    fixture.resetWindow();
    auto client = fixture.makeClient();
    RootServices services;
    services.windowManager = client.get();
    services.loadTranslations = false;
    App app(services);
    app.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.isVisible(); }));
    std::vector<bool> changes;
    // Connected only once the root is visible, so nothing reported while it was being shown gets
    // into the list.
    QObject::connect(&app, &App::lifecycleChanged, [&](bool resumed) { changes.push_back(resumed); });
    app.hide();  // the view itself going away is not the window's event
    // Lets queued work run first, so that a change reported late would still be caught by the
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(changes.empty());
    using platform::window_manager::WindowEvent;
    for (WindowEvent event : {WindowEvent::minimize, WindowEvent::focus, WindowEvent::restore,
                              WindowEvent::blur, WindowEvent::hide, WindowEvent::close, WindowEvent::show}) {
        Q_EMIT client->windowEvent(event);
    }
    // Seven events give four changes, in strict alternation: an event that leaves the state as it
    // was adds no entry. The list is read without running the event loop again, so each change has
    // to be reported while the event is being emitted.
    EXPECT_EQ(changes, (std::vector<bool>{false, true, false, true}));
}

}  // namespace
}  // namespace tandrell::shell
