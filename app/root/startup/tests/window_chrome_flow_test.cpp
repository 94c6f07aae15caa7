// The window-chrome calls of the start-up as the Linux host's channel handler receives them, over the
// embedding's stub engine (which plays both sides of the messenger in this process).
#include "calls/call_cubit.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "core/channels/app_messenger.h"
#include "platform/async/spawn.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/network_reachability.h"
#include "root/startup/app_root.h"
#include "root/startup/desktop_bootstrap_app.h"
#include "root/window/desktop_window.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/i18n/fallback_translations.h"
#include "startup_fixture.h"
#include "window_chrome_channel.h"

#include <ue/channels/binary_messenger.h>
#include <ue/stub_engine.h>
#include <QTemporaryDir>
#include <QTimer>

namespace tandrell::shell {
namespace {

QCoro::Task<void> nothing() {
    co_return;
}

class WindowChromeFlowTest : public testkit::StartupFixture {
protected:
    WindowChromeFlowTest()
        : client(logger,
                 std::make_shared<core::ConnectivityService>(platform::system::NetworkReachability::system()),
                 std::make_shared<core::SessionHooks>()),
          repository(client, logger) {
        project = ue_project_create(folder.path().toUtf8().constData());
        controller = ue_view_controller_create(800, 600, project);
        engine = ue_view_controller_get_engine(controller);
        host = std::make_unique<ue::BinaryMessenger>(ue_engine_get_messenger(engine));
        chrome = std::make_unique<host::WindowChromeChannel>(host.get(),
                                                             [this](bool dark) { seen.push_back(dark); });
        core::setAppMessenger(ue_stub_engine_get_app_messenger(engine));
        QObject::connect(&pump, &QTimer::timeout, [this] { ue_stub_engine_run_pending(engine); });
        pump.start(1);
        platform::state::HydratedStorageRegistry::install(storage);
        FallbackTranslations::preload();
    }
    ~WindowChromeFlowTest() override {
        pump.stop();
        // Answers still queued in the engine reach the calls waiting for them before the engine goes.
        for (int idle = 0; idle < kIdleRounds;) {
            QCoreApplication::processEvents();
            idle = ue_stub_engine_run_pending(engine) == 0 ? idle + 1 : 0;
        }
        core::setAppMessenger(nullptr);
        chrome.reset();
        host.reset();
        ue_view_controller_destroy(controller);
        ue_project_destroy(project);
    }

    static constexpr int kIdleRounds = 10;
    QTemporaryDir folder;
    UeProjectRef project = nullptr;
    UeViewControllerRef controller = nullptr;
    UeEngineRef engine = nullptr;
    std::unique_ptr<ue::BinaryMessenger> host;
    std::unique_ptr<host::WindowChromeChannel> chrome;
    QTimer pump;
    std::vector<bool> seen;

    core::LoggerRepository logger{[](std::string_view) {
    }};
    core::DioClient client;
    core::AuthRepository repository;
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
};

TEST_F(WindowChromeFlowTest, SentAtTheRootAfterItsFirstFrameAndOnEveryThemeChange) {
    AppConfigurationCubit configuration(repository);
    calls::CallCubit callCubit(repository, logger);
    bool systemDark = false;

    DesktopBootstrapApp::Options options;
    options.bootstrap = [] {
        return nothing();
    };
    options.configuredDarkMode = [&] {
        return configuration.state().isDarkMode;
    };
    options.buildRoot = [&](QWidget* parent) {
        RootServices services;
        services.authRepository = &repository;
        services.loggerRepository = &logger;
        services.appConfigurationCubit = &configuration;
        services.callCubit = &callCubit;
        services.syncDesktopWindowBackground = [](std::optional<bool> dark) {
            platform::async::spawn(syncDesktopWindowBackground(dark), "syncDesktopWindowBackground");
        };
        services.systemIsDark = [&] {
            return systemDark;
        };
        services.loadTranslations = false;
        return new App(services, parent);
    };
    DesktopBootstrapApp frame(options, nullptr);
    frame.resize(800, 600);
    frame.show();

    // At the root (the system's, nothing chosen yet), after its first frame (the system's value, now stored),
    // and once more as the configuration changes from absent to that value.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 3; }))
        << seen.size() << " " << (printed.empty() ? "" : printed.back());
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(configuration.state().isDarkMode, false);

    configuration.updateDarkMode(true);
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 4; }));
    EXPECT_EQ(seen.back(), true);

    // Only the language: the frame is left alone.
    configuration.bootstrapLanguageFromDevice(AppLocale::of("de"));
    configuration.updateDarkMode(false);
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 5; }));
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false, true, false}));
    // Without the window-manager plugin in this engine the background call fails and is only printed.
    EXPECT_TRUE(contains(printed, "[DesktopWindow] setBackgroundColor failed: "));
}

}  // namespace
}  // namespace tandrell::shell
