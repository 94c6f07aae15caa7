// The Linux plugin library as a host loads it: opened at run time, registered on the stub engine and
// asked over the channel for the X display's metrics.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "recording_result.h"
#include "ue/channels.h"
#include "ue/stub_engine.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

TEST(PluginLibraryTest, RegistersAndAnswersFromTheDisplay) {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset, and the test is then skipped, not failed.
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    }
    // RTLD_NOW resolves the symbols at load, so an undefined function fails here with the text of
    // dlerror instead of at its first call. RTLD_LOCAL keeps the library's symbols out of later
    // lookups by other libraries.
    void* library = dlopen(VELTRAC_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Register = void (*)(UePluginRegistrarRef);
    // The lookup by plain name works only while the entry point is exported with C linkage.
    auto registerPlugin =
        reinterpret_cast<Register>(dlsym(library, "VeltracPluginCApiRegisterWithRegistrar"));
    ASSERT_NE(registerPlugin, nullptr);

    UeProjectRef project = ue_project_create("data");
    UeViewControllerRef controller = ue_view_controller_create(64, 48, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    ASSERT_NE(engine, nullptr);
    registerPlugin(ue_engine_get_plugin_registrar(engine, "VeltracPlugin"));
    {
        // The inner scope ends the channel and the messenger before the engine they talk to is
        // destroyed.
        ue::BinaryMessenger app(ue_stub_engine_get_app_messenger(engine));
        ue::MethodChannel channel(&app, "com.orbemind.veltrac", &ue::StandardMethodCodec::instance());
        // The result object writes its answer into this shared string; "none" means that no answer
        // has come yet.
        auto answer = std::make_shared<std::string>("none");
        channel.invokeMethod("pressBrightnessUp", nullptr,
                             std::make_unique<veltrac_plugin::testkit::RecordingResult>(answer));
        // Both calls share this deadline, so the second gets what the first left of the 20
        // seconds.
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (*answer == "none" && std::chrono::steady_clock::now() < deadline) {
            // The test thread runs the engine's pending tasks itself, and yields when there were
            // none so that other threads can get on.
            if (ue_stub_engine_run_pending(engine) == 0) {
                std::this_thread::yield();
            }
        }
        EXPECT_EQ(
            *answer,
            "error UNAVAILABLE: Brightness control is unavailable for the current monitor configuration.");

        auto metrics = std::make_shared<std::string>("none");
        channel.invokeMethod("getScreenSize", nullptr,
                             std::make_unique<veltrac_plugin::testkit::RecordingResult>(metrics));
        while (*metrics == "none" && std::chrono::steady_clock::now() < deadline) {
            if (ue_stub_engine_run_pending(engine) == 0) {
                std::this_thread::yield();
            }
        }
        // Holds for an X screen of 1920 x 1080 at 96 dpi, where the density is 96 / 96 = 1.0.
        EXPECT_EQ(*metrics, "{density: 1.0, densityDpi: 96, height: 1080, scaledDensity: 1.0, width: 1920}");
    }
    ue_view_controller_destroy(controller);  // the plugin and its worker end with the engine
    ue_project_destroy(project);
    // Unloading comes last, as the plugin's code must stay mapped until its worker has ended with
    // the engine.
    dlclose(library);
}

}  // namespace
