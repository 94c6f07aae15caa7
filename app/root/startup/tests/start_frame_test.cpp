/*
 * Drives the desktop start from the loading view to the root widget, and then the root by itself.
 * The first group builds a DesktopBootstrapApp from options whose bootstrap, time limit,
 * background sync and root factory the tests replace, and checks that the root appears whether the
 * bootstrap ends, fails or runs over its limit. The second group builds the App over real cubits
 * with in-memory storage, and watches theme, language, lifecycle and call view through callbacks
 * that write into the fixture. Both wait by polling a condition, because the work goes on through
 * the event loop.
 */
#include "calls/call_cubit.h"
#include "calls/voip_cubit.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/ui/system_brightness.h"
#include "root/startup/app_root.h"
#include "root/startup/bootstrap.h"
#include "root/startup/desktop_bootstrap_app.h"
#include "root/startup/desktop_loading_screen.h"
#include "root/startup/system_theme.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/theme/app_colors_extension.h"
#include "startup_fixture.h"

#include <qcoro/qcorosignal.h>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

namespace tandrell::shell {
namespace {

using namespace std::chrono_literals;

// A QCoro task starts running when it is called, so this one is already complete when the caller
// awaits it.
QCoro::Task<void> nothing() {
    co_return;
}

// A bootstrap that ends when the test says so.
class HeldBootstrap : public QObject {
    Q_OBJECT
public:
    // A signal emitted before anyone awaits it is lost, so the flag is tested first: a bootstrap
    // released before run() goes straight through, while one released later is woken by the
    // signal.
    QCoro::Task<void> run() {
        if (!released_) {
            auto released = qCoro(this, &HeldBootstrap::released);
            co_await released;
        }
        // Set before the throw, so a failing run counts as finished too.
        finished = true;
        if (fail) {
            throw std::runtime_error("tier 2 broke");
        }
    }
    void release() {
        // The flag goes up before the signal, so a run() that begins in reaction to the signal
        // does not wait for a second one.
        released_ = true;
        Q_EMIT released();
    }
    bool finished = false;
    bool fail = false;

Q_SIGNALS:
    void released();

private:
    bool released_ = false;
};

// grab() renders the widget by itself, so this also works for a screen that was never shown. The
// widget keeps the new size afterwards.
void saveScreenshot(QWidget& widget, const QString& name) {
    widget.resize(1280, 800);
    const QImage image = widget.grab().toImage();
    image.save(QDir(QStringLiteral(TANDRELL_SCREENSHOT_DIR)).filePath(name));
}

class StartFrameTest : public testkit::StartupFixture {
protected:
    // The fallback texts have to be loaded before a test builds a loading view or asks translate()
    // for the text to compare with.
    StartFrameTest() { FallbackTranslations::preload(); }

    // Defaults for a start that succeeds at once. The callbacks capture the fixture, so a frame
    // built from them must not outlive the test; a test changes single entries before it
    // constructs its frame.
    DesktopBootstrapApp::Options options() {
        DesktopBootstrapApp::Options o;
        o.bootstrap = [] {
            return nothing();
        };
        o.bootstrapLimit = 2s;
        o.configuredDarkMode = [this] {
            return configuredDark;
        };
        // Records the brightness instead of touching a window, and ends without suspending, so the
        // frame is not held up here.
        o.syncBackground = [this](std::optional<bool> dark) -> QCoro::Task<void> {
            syncs.push_back(dark);
            co_return;
        };
        o.buildRoot = [](QWidget* parent) {
            RootServices services;
            // With no services set and translation loading off, the root needs neither a store nor
            // a server.
            services.loadTranslations = false;
            return new App(services, parent);
        };
        return o;
    }

    // Read when the frame asks, not when options() is called, so a test may change it in between;
    // an empty value means that no brightness is configured.
    std::optional<bool> configuredDark = true;
    std::vector<std::optional<bool>> syncs;
};

TEST_F(StartFrameTest, LoadingTextCyclesThroughZeroToThreeDots) {
    AnimatedGettingThereText text(nullptr, 1ms);
    const QString base = FallbackTranslations::translate(QStringLiteral("desktopLoadingGettingThere"));
    EXPECT_EQ(text.text(), base);
    std::vector<int> seen;
    QObject::connect(&text, &AnimatedGettingThereText::dotsChanged, [&](int dots) { seen.push_back(dots); });
    // More ticks may arrive between two polls, so the wait is for at least five and only the first
    // five are compared. The sequence begins with 1 because the initial state of zero dots is not
    // signalled.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 5; }));
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 5), (std::vector<int>{1, 2, 3, 0, 1}));
    // The number of dots at this moment depends on the timer, so only the part before them is
    // checked.
    EXPECT_EQ(text.text().left(base.size()), base);
}

// The test runs without a session bus, so the application palette stands for the system's setting.
TEST_F(StartFrameTest, TheLoadingViewFollowsTheSystemsBrightnessInA200msBlend) {
    ASSERT_EQ(operatingSystemBrightness().source(), platform::ui::SystemBrightness::Source::palette);
    const QPalette original = QGuiApplication::palette();
    // Changes the application palette and waits until the brightness reader has noticed; without
    // the wait the next check could still see the old setting.
    const auto systemGoes = [&](bool dark) {
        QPalette palette = original;
        palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
        QGuiApplication::setPalette(palette);
        return waitUntil([&] { return operatingSystemIsDark() == dark; });
    };
    ASSERT_TRUE(systemGoes(false));
    // The screen takes its time from this variable, so the blend moves only when the test advances
    // it and calls tick(), however slow the machine is.
    std::chrono::milliseconds now{0};
    DesktopLoadingScreen screen(nullptr, AnimatedGettingThereText::kDotInterval, [&] { return now; });
    screen.show();
    const QColor light = QColor::fromRgba(0xFFF3F5FC);
    const QColor dark = QColor::fromRgba(0xFF040B1B);
    const auto background = [&] {
        return screen.palette().color(QPalette::Window);
    };
    EXPECT_EQ(background(), light);

    ASSERT_TRUE(systemGoes(true));
    ASSERT_TRUE(waitUntil([&] { return screen.dark(); }));
    EXPECT_EQ(background(), light) << "the blend starts where the view stood";
    now = 100ms;
    screen.theme().tick();
    // 100 ms of a 200 ms blend is a fraction of 0.5, hence the colour halfway between light and
    // dark.
    EXPECT_EQ(background(), lerpColor(light, dark, 0.5));
    now = 200ms;
    screen.theme().tick();
    EXPECT_EQ(background(), dark);
    EXPECT_EQ(screen.text()->palette().color(QPalette::WindowText), QColor(255, 255, 255, 229));
    saveScreenshot(screen, QStringLiteral("loading_followed_dark.png"));

    ASSERT_TRUE(systemGoes(false));
    ASSERT_TRUE(waitUntil([&] { return !screen.dark(); }));
    // The way back starts with the clock at 200 ms, so it is complete at 200 + 200 = 400 ms.
    now = 400ms;
    screen.theme().tick();
    EXPECT_EQ(background(), light);
    // The palette belongs to the whole application, so the tests that follow would otherwise
    // inherit the changed one.
    QGuiApplication::setPalette(original);
}

TEST_F(StartFrameTest, ShowsTheRootOnceTheBootstrapEndsAndTheBackgroundIsSynced) {
    // Declared before the frame and so destroyed after it, because the frame's bootstrap callback
    // refers to this object.
    HeldBootstrap bootstrap;
    DesktopBootstrapApp::Options o = options();
    o.bootstrap = [&] {
        return bootstrap.run();
    };
    DesktopBootstrapApp frame(o, nullptr);
    frame.show();
    // Lets the frame do whatever is already queued, so the checks below show that it is really
    // waiting for the bootstrap and not merely for the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.root(), nullptr);
    ASSERT_NE(frame.loadingScreen(), nullptr);
    EXPECT_TRUE(syncs.empty());

    bootstrap.release();
    ASSERT_TRUE(waitUntil([&] { return frame.root() != nullptr; }));
    // Exactly one sync, with the configured brightness, is already recorded when the root is first
    // seen.
    EXPECT_EQ(syncs, std::vector<std::optional<bool>>{true});
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(frame.root()->isVisible());
}

// Notes the first paint of the widget it watches.
class PaintSeen : public QObject {
public:
    PaintSeen(QWidget* widget, bool& painted) : QObject(widget), painted_(painted) {
        // Qt calls the filter installed last first, so the flag is set before the widget or an
        // earlier filter handles the same paint. The widget owns this object, and the referenced
        // bool must outlive both.
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted_ = true;
        }
        // Returning false passes the event on, so watching does not keep the widget from painting.
        return false;
    }

private:
    bool& painted_;
};

// The bootstrap waits for the loading view's first paint, yet a view that is never painted still gets it, and
// a paint and the wait both coming start it only once.
TEST_F(StartFrameTest, TheBootstrapStartsOnceAfterTheLoadingViewsFirstPaint) {
    struct Case {
        const char* name;
        bool loadingPaints;
        std::chrono::milliseconds paintWait;
        std::optional<bool> paintedFirst;  // none: either may come first
    };
    // A wait of 10 s leaves the paint as the trigger, 20 ms with painting off leaves the wait, and
    // 20 ms with painting on lets both come in either order.
    for (const Case& c : {Case{"painted", true, 10s, true}, Case{"never painted", false, 20ms, false},
                          Case{"painted and waited", true, 20ms, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        int starts = 0;
        bool painted = false;
        bool paintedAtStart = false;
        DesktopBootstrapApp::Options o = options();
        o.loadingPaintWait = c.paintWait;
        o.bootstrap = [&] {
            ++starts;
            paintedAtStart = painted;
            return nothing();
        };
        DesktopBootstrapApp frame(o, nullptr);
        new PaintSeen(frame.loadingScreen(), painted);
        // With updates disabled Qt sends the widget no paint events, although it is shown.
        frame.loadingScreen()->setUpdatesEnabled(c.loadingPaints);
        frame.show();
        ASSERT_TRUE(waitUntil([&] { return frame.root() != nullptr; }));
        if (c.paintedFirst) {
            EXPECT_EQ(paintedAtStart, *c.paintedFirst);
        }
        // The condition is never true, so this spends the full 100 ms; a second start caused by
        // the 20 ms wait would have been counted by then.
        tandrell::testkit::waitUntil([] { return false; }, 100ms);  // past the short waits
        EXPECT_EQ(starts, 1);
    }
}

TEST_F(StartFrameTest, ABootstrapOverItsLimitShowsTheRootAndGoesOn) {
    HeldBootstrap bootstrap;
    DesktopBootstrapApp::Options o = options();
    o.bootstrap = [&] {
        return bootstrap.run();
    };
    o.bootstrapLimit = 30ms;
    // With no configured brightness the sync must still happen and receive the empty value, not a
    // default.
    configuredDark.reset();
    DesktopBootstrapApp frame(o, nullptr);
    frame.show();
    ASSERT_TRUE(waitUntil([&] { return frame.root() != nullptr; }));
    EXPECT_EQ(printed,
              std::vector<std::string>{"[DesktopBootstrap] bootstrap timed out after 30ms; showing app"});
    EXPECT_EQ(syncs, std::vector<std::optional<bool>>{std::nullopt});
    // The root is there while the bootstrap still hangs; releasing it afterwards shows that the
    // limit ended the frame's waiting and not the task.
    EXPECT_FALSE(bootstrap.finished);
    bootstrap.release();
    EXPECT_TRUE(waitUntil([&] { return bootstrap.finished; }));
}

TEST_F(StartFrameTest, TheRealBootstrapOverTheLimitCompletesAfterTheRootIsShown) {
    HeldBootstrap slowPush;
    // The real step sequence runs, with each step replaced by one that ends at once, except for
    // the cloud push, which holds the whole bootstrap past the 30 ms limit.
    BootstrapSteps steps;
    steps.varsInit = [] {
        return nothing();
    };
    steps.openStore = [] {
        return nothing();
    };
    steps.initLocalNotifications = [] {
        return nothing();
    };
    steps.restoreSession = [] {
        return nothing();
    };
    steps.voipSetup = [] {
        return nothing();
    };
    steps.initCloudPush = [&] {
        return slowPush.run();
    };
    steps.initPushTokenManager = [] {
        return nothing();
    };
    DesktopBootstrapApp::Options o = options();
    // The steps are captured by value, but the cloud push step inside them still refers to
    // `slowPush`, which therefore has to outlive the frame.
    o.bootstrap = [steps] {
        return bootstrapTandrell(steps);
    };
    o.bootstrapLimit = 30ms;
    DesktopBootstrapApp frame(o, nullptr);
    frame.show();
    ASSERT_TRUE(waitUntil([&] { return frame.root() != nullptr; }));
    EXPECT_TRUE(contains(printed, "[DesktopBootstrap] bootstrap timed out after 30ms; showing app"));
    EXPECT_FALSE(contains(logged, "bootstrap complete"));
    slowPush.release();
    // The elapsed time in front of "ms" varies from run to run, so it is left out of the text
    // searched for.
    EXPECT_TRUE(waitUntil([&] { return contains(logged, "ms bootstrap complete"); }));
}

TEST_F(StartFrameTest, AFailedBootstrapIsPrintedAndTheRootStillComes) {
    HeldBootstrap bootstrap;
    bootstrap.fail = true;
    // Released before it is run, so the bootstrap fails without ever suspending; the exception is
    // kept in the task and reaches the frame when it awaits the result.
    bootstrap.release();
    DesktopBootstrapApp::Options o = options();
    o.bootstrap = [&] {
        return bootstrap.run();
    };
    DesktopBootstrapApp frame(o, nullptr);
    frame.show();
    ASSERT_TRUE(waitUntil([&] { return frame.root() != nullptr; }));
    ASSERT_EQ(printed.size(), 1u);
    // Only the start is compared: the message must end after "tier 2 broke", and further lines may
    // follow.
    EXPECT_EQ(printed[0].rfind("[DesktopBootstrap] bootstrap failed: tier 2 broke\n", 0), 0u) << printed[0];
}

TEST_F(StartFrameTest, WithoutAnOpenStoreTheRootIsStillShown) {
    DesktopBootstrapApp::Options o = options();
    o.configuredDarkMode = nullptr;  // the app configuration, which cannot be created
    o.buildRoot = nullptr;           // the service locator's root
    // Both lookups fail here, and each has to be reported without stopping the other or the root.
    DesktopBootstrapApp frame(o, nullptr);
    frame.show();
    ASSERT_TRUE(waitUntil([&] { return frame.root() != nullptr; }));
    EXPECT_TRUE(contains(printed, "[DesktopBootstrap] app configuration unavailable: "));
    EXPECT_TRUE(contains(printed, "[DesktopBootstrap] root services unavailable: "));
}

TEST_F(StartFrameTest, ScreenshotsOfTheLoadingView) {
    for (const bool dark : {false, true}) {
        DesktopLoadingScreen screen;
        screen.setDark(dark);
        saveScreenshot(screen,
                       dark ? QStringLiteral("loading_dark.png") : QStringLiteral("loading_light.png"));
        // Checked without any time passing: setDark() has to apply the final colour at once, not
        // start a blend.
        EXPECT_EQ(screen.palette().color(QPalette::Window), QColor::fromRgba(dark ? 0xFF040B1B : 0xFFF3F5FC));
    }
}

// The root over real holders in memory.
class RootTest : public testkit::StartupFixture {
protected:
    // The initializers follow the declaration order below: the client needs the logger, and the
    // repository needs both. The store is installed here, before makeApp() creates the cubits.
    RootTest()
        : client(logger,
                 std::make_shared<core::ConnectivityService>(platform::system::NetworkReachability::system()),
                 std::make_shared<core::SessionHooks>()),
          repository(client, logger) {
        platform::state::HydratedStorageRegistry::install(storage);
        FallbackTranslations::preload();
    }

    // Builds the app over holders owned by the fixture and handed over as plain pointers, so the
    // app has to be destroyed first, as the tests' local pointers ensure. Call it once per test: a
    // second call destroys the cubits the first app was given. The callbacks read the fixture's
    // fields when invoked, so a test may set them after this returns.
    std::unique_ptr<App> makeApp() {
        configuration = std::make_unique<AppConfigurationCubit>(repository);
        callCubit = std::make_unique<calls::CallCubit>(repository, logger);
        RootServices services;
        services.authRepository = &repository;
        services.loggerRepository = &logger;
        services.appConfigurationCubit = configuration.get();
        services.callCubit = callCubit.get();
        services.isLoggedIn = [this] {
            return signedIn;
        };
        services.currentRouterPath = [this] {
            return path;
        };
        services.navigateToInCallScreen = [this] {
            ++navigations;
        };
        services.syncDesktopWindowBackground = [this](std::optional<bool> dark) {
            syncs.push_back(dark);
        };
        services.systemIsDark = [this] {
            return systemDark;
        };
        services.deviceLocale = []() -> std::optional<AppLocale> {
            return AppLocale::of("de", "AT");
        };
        services.loadTranslations = false;
        auto app = std::make_unique<App>(services);
        app->resize(800, 600);  // an empty window is never painted
        return app;
    }

    // The sink drops each line, so nothing from this logger reaches the output.
    core::LoggerRepository logger{[](std::string_view) {
    }};
    core::DioClient client;
    core::AuthRepository repository;
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    std::unique_ptr<AppConfigurationCubit> configuration;
    std::unique_ptr<calls::CallCubit> callCubit;
    bool signedIn = true;
    bool systemDark = true;
    // Empty means that the router has no current path to report.
    std::optional<QString> path;
    int navigations = 0;
    std::vector<std::optional<bool>> syncs;
};

TEST_F(RootTest, FirstFrameStoresTheSystemsThemeAndTheDeviceLanguage) {
    auto app = makeApp();
    app->show();
    ASSERT_TRUE(waitUntil([&] { return configuration->state().isDarkMode.has_value(); }));
    EXPECT_EQ(configuration->state().isDarkMode, true);
    ASSERT_TRUE(waitUntil([&] { return configuration->state().languageCode.has_value(); }));
    EXPECT_EQ(configuration->state().languageCode, "de");
    EXPECT_EQ(configuration->state().localeCountryCode, "AT");
    // After the first frame, and once more for the configuration's own change from absent to dark.
    ASSERT_TRUE(waitUntil([&] { return syncs.size() >= 2; }));
    EXPECT_EQ(syncs[0], true);
    EXPECT_EQ(syncs[1], true);
    EXPECT_TRUE(app->dark());
    saveScreenshot(*app, QStringLiteral("root_dark.png"));

    // Counted from here because the number of syncs so far is only known to be at least two.
    const std::size_t before = syncs.size();
    configuration->bootstrapLanguageFromDevice(
        AppLocale::of("fr"));  // the language alone leaves the frame alone
    configuration->updateDarkMode(false);
    ASSERT_TRUE(waitUntil([&] { return syncs.size() > before; }));
    // Gives a surplus sync the chance to arrive before the exact count: from 2 the dark mode
    // change may lead to 3, not 4.
    QCoreApplication::processEvents();
    EXPECT_EQ(syncs.size(), before + 1);
    EXPECT_EQ(syncs.back(), false);
    ASSERT_TRUE(waitUntil([&] { return !app->dark(); }));
    saveScreenshot(*app, QStringLiteral("root_light.png"));
}

TEST_F(RootTest, LifecycleFollowsTheWindowNotTheFocus) {
    auto app = makeApp();
    app->show();
    ASSERT_TRUE(waitUntil([&] { return app->isVisible(); }));
    std::vector<bool> changes;
    // Connected once the window is visible, so the first show is not among the recorded changes.
    QObject::connect(app.get(), &App::lifecycleChanged, [&](bool resumed) { changes.push_back(resumed); });
    app->activateWindow();
    app->clearFocus();
    app->hide();
    // Waiting for each state before the next step makes sure that hiding and showing are handled
    // one after the other.
    ASSERT_TRUE(waitUntil([&] { return callCubit->state().appState == "background"; }));
    app->show();
    ASSERT_TRUE(waitUntil([&] { return callCubit->state().appState == "foreground"; }));
    app->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return changes.size() >= 3; }));
    // False for hiding, true for showing, false for minimizing. The activation and focus calls
    // above must add nothing, or the list would begin differently.
    EXPECT_EQ(changes, (std::vector<bool>{false, true, false}));
}

// The first fields set the scene; `showAfter` and `navigations` are what must hold after the call.
struct RestoreCase {
    const char* name;
    bool signedIn;
    calls::CallStatus status;
    bool showCallScreen;
    std::optional<QString> path;
    bool showAfter;
    int navigations;
};

class RestoreCallUi : public RootTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreCallUi, BringsTheCallViewBackOnlyWhenNeeded) {
    const RestoreCase& c = GetParam();
    auto app = makeApp();
    // Set after makeApp() and still effective, because the app asks through callbacks.
    signedIn = c.signedIn;
    path = c.path;
    calls::CallState state;
    state.ongoingCall = calls::AppCallData{.state = "s", .uuid = "u", .callStatus = c.status};
    state.showCallScreen = c.showCallScreen;
    // Puts the call straight into the cubit's state, so no real call has to be set up.
    callCubit->emit(state);
    app->restoreCallUiIfNeeded();
    EXPECT_EQ(callCubit->state().showCallScreen, c.showAfter);
    EXPECT_EQ(navigations, c.navigations);
}

// A live call of a signed-in user ends with the view flag set, and navigation happens once unless
// the path is "/call" already. So "ringingHiddenOnCallPage" turns the flag from false to true with
// 0 navigations, while an unknown path counts as being elsewhere and gives 1. Signed out or with
// an ended call, nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreCallUi,
    ::testing::Values(
        RestoreCase{"connectedElsewhere", true, calls::CallStatus::connected, true, QStringLiteral("/chats"),
                    true, 1},
        RestoreCase{"alreadyShown", true, calls::CallStatus::connected, true, QStringLiteral("/call"), true,
                    0},
        RestoreCase{"signedOut", false, calls::CallStatus::connected, false, QStringLiteral("/chats"), false,
                    0},
        RestoreCase{"ringingHiddenOnCallPage", true, calls::CallStatus::ringing, false,
                    QStringLiteral("/call"), true, 0},
        RestoreCase{"unknownPath", true, calls::CallStatus::connecting, true, std::nullopt, true, 1},
        RestoreCase{"callOver", true, calls::CallStatus::ended, false, QStringLiteral("/chats"), false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tandrell::shell

#include "platform/system/network_reachability.h"
#include "start_frame_test.moc"
