// The plugin DLL as the host loads it, on the stub engine: this program plays the application side
// through the channel wrapper while low-level hooks watch what reaches the system.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "input_hooks.h"
#include "recording_result.h"
#include "ue/channels.h"
#include "ue/stub_engine.h"
#include "veltrac_plugin/veltrac_plugin_c_api.h"

namespace {

using veltrac_plugin::testkit::describe;
using veltrac_plugin::testkit::Entry;
using veltrac_plugin::testkit::expectKeys;
using veltrac_plugin::testkit::InputHooks;
using veltrac_plugin::testkit::makeMap;
using veltrac_plugin::testkit::pumpUntil;
using veltrac_plugin::testkit::RecordingResult;

// Written out here instead of taken from the plugin's headers, so the tests fail if the plugin's
// channel names change.
const char* const kMethods = "com.orbemind.veltrac";
const char* const kEvents = "com.orbemind.veltrac/events";

// One engine and one plugin serve the whole suite, so plugin state carries over from test to test.
// The hooks are a plain member and are installed afresh for each test, which also empties the
// recorded events.
class PluginDllTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        project_ = ue_project_create("data");
        controller_ = ue_view_controller_create(64, 48, project_);
        engine_ = ue_view_controller_get_engine(controller_);
        // A missing engine is not reported here; SetUp() then fails each test before its body
        // runs.
        if (engine_ != nullptr) {
            VeltracPluginCApiRegisterWithRegistrar(ue_engine_get_plugin_registrar(engine_, "VeltracPlugin"));
            app_ = new ue::BinaryMessenger(ue_stub_engine_get_app_messenger(engine_));
        }
    }

    static void TearDownTestSuite() {
        // The messenger is deleted before the controller whose engine it belongs to.
        delete app_;
        app_ = nullptr;
        ue_view_controller_destroy(controller_);
        ue_project_destroy(project_);
    }

    void SetUp() override {
        ASSERT_NE(engine_, nullptr);
        ASSERT_TRUE(hooks_.installed());
    }

    // Joins the two loops a test depends on: pumpUntil() handles the Windows messages that let the
    // hooks run, and each pass also runs the stub engine's pending tasks before testing the
    // condition.
    static bool run(const std::function<bool()>& done) {
        return pumpUntil([&] {
            ue_stub_engine_run_pending(engine_);
            return done();
        });
    }

    // Sends a call and waits for its answer, in the notation of RecordingResult.
    static std::shared_ptr<std::string> send(const std::string& method, ue::EncodableValue arguments = {}) {
        // The string still reads "none" when this returns; call() does the waiting. Sharing it
        // with the result lets the answer arrive later.
        auto answer = std::make_shared<std::string>("none");
        ue::MethodChannel channel(app_, kMethods, &ue::StandardMethodCodec::instance());
        channel.invokeMethod(method, std::make_unique<ue::EncodableValue>(std::move(arguments)),
                             std::make_unique<RecordingResult>(answer));
        return answer;
    }

    static std::string call(const std::string& method, ue::EncodableValue arguments = {}) {
        auto answer = send(method, std::move(arguments));
        // A timeout is recorded as a failure but does not stop the test, and the caller gets
        // "none".
        EXPECT_TRUE(run([&] { return *answer != "none"; })) << method;
        return *answer;
    }

    static ue::EncodableValue args(const std::vector<std::pair<const char*, ue::EncodableValue>>& entries) {
        std::vector<Entry> converted;
        for (const auto& [key, value] : entries) {
            converted.emplace_back(ue::EncodableValue(key), value);
        }
        return makeMap(converted);
    }

    static POINT cursor() {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }

    // Static because the suite's set-up and tear-down run without a fixture object.
    static inline UeProjectRef project_ = nullptr;
    static inline UeViewControllerRef controller_ = nullptr;
    static inline UeEngineRef engine_ = nullptr;
    static inline ue::BinaryMessenger* app_ = nullptr;
    InputHooks hooks_;
};

TEST_F(PluginDllTest, TheOneExportIsUnmangled) {
    // Finds the module without loading it, so the DLL must already be in the process.
    HMODULE plugin = GetModuleHandleW(L"veltrac_plugin.dll");
    ASSERT_NE(plugin, nullptr);
    // The lookup uses the plain name, which a C++-mangled export would not match.
    EXPECT_NE(GetProcAddress(plugin, "VeltracPluginCApiRegisterWithRegistrar"), nullptr);
}

TEST_F(PluginDllTest, EveryListenGetsExactlyOneConnectionEvent) {
    ue::EventChannel channel(app_, kEvents, &ue::StandardMethodCodec::instance());
    std::vector<std::string> events;
    auto listen = [&] {
        return channel.listen(
            nullptr, ue::EventCallbacks{[&](const ue::EncodableValue& e) { events.push_back(describe(e)); },
                                        nullptr, nullptr});
    };
    auto subscription = listen();
    ASSERT_TRUE(run([&] { return !events.empty(); }));
    EXPECT_EQ(call("isServiceRunning"), "true");  // a round trip after which nothing more may arrive
    EXPECT_EQ(events, std::vector<std::string>{"{event: \"onServiceConnected\"}"});

    subscription->cancel();
    subscription = listen();
    // Waiting for two or more, not exactly two, lets the check below report a surplus event as a
    // wrong count.
    ASSERT_TRUE(run([&] { return events.size() >= 2; }));
    EXPECT_EQ(call("isServiceRunning"), "true");
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back(), "{event: \"onServiceConnected\"}");
}

TEST_F(PluginDllTest, AnswersOfTheDesktop) {
    // These answers fix the desktop the test needs: 1920 by 1080 at 96 dpi, which gives density 96
    // / 96 = 1.0, and no monitor with adjustable brightness.
    EXPECT_EQ(call("getScreenSize"),
              "{density: 1.0, densityDpi: 96, height: 1080, scaledDensity: 1.0, width: 1920}");
    EXPECT_EQ(call("pressBrightnessUp"),
              "error UNAVAILABLE: Brightness control is unavailable for the current monitor configuration.");
    EXPECT_EQ(call("pressBrightnessDown"),
              "error UNAVAILABLE: Brightness control is unavailable for the current monitor configuration.");
    EXPECT_EQ(call("pressPowerDialog"),
              "error UNSUPPORTED_ACTION: pressPowerDialog is not safely supported on Windows desktop.");
    // Method names are case-sensitive: this differs from getScreenSize in its first letter only.
    EXPECT_EQ(call("GetScreenSize"), "notImplemented");
    // The node queries are answered with empty results, not with notImplemented.
    EXPECT_EQ(call("findNodesByText"), "[]");
    EXPECT_EQ(call("getRootInActiveWindow"), "null");
}

TEST_F(PluginDllTest, ATapLandsOnThePixelAndIsSeenByTheHook) {
    // Fractions are cut off, so 300.6 lands on pixel 300, where rounding would give 301.
    EXPECT_EQ(call("tap", args({{"x", 300.6}, {"y", 200.2}, {"duration", 10}})), "true");
    // The hooked events are waited for separately from the answer, and moves are left out so that
    // only the press and release count.
    ASSERT_TRUE(run([] { return veltrac_plugin::testkit::mouseButtons().size() >= 2; }));
    const auto buttons = veltrac_plugin::testkit::mouseButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].message, static_cast<WPARAM>(WM_LBUTTONDOWN));
    EXPECT_EQ(buttons[1].message, static_cast<WPARAM>(WM_LBUTTONUP));
    EXPECT_EQ(buttons[0].point.x, 300);
    EXPECT_EQ(buttons[0].point.y, 200);
    EXPECT_EQ(cursor().x, 300);
    EXPECT_EQ(cursor().y, 200);
}

TEST_F(PluginDllTest, TheCursorClampsToTheVirtualScreen) {
    // On a 1920 by 1080 screen starting at (0, 0) the last pixel is (1919, 1079), so -5000 becomes
    // 0 and 99999 becomes 1079. The second call tries the opposite corner.
    EXPECT_EQ(call("tap", args({{"x", -5000.0}, {"y", 99999.0}, {"duration", 0}})), "true");
    EXPECT_EQ(cursor().x, 0);
    EXPECT_EQ(cursor().y, 1079);
    EXPECT_EQ(call("rightClick", args({{"x", 1e9}, {"y", -1e9}, {"duration", 0}})), "true");
    EXPECT_EQ(cursor().x, 1919);
    EXPECT_EQ(cursor().y, 0);
}

// Modifiers go down in the order given and come up in reverse around the key. The Windows key and
// the arrow carry the extended flag, left Control does not. "win" in lower case is accepted beside
// "Ctrl".
TEST_F(PluginDllTest, AKeyChordWithModifiers) {
    EXPECT_EQ(call("pressKey", args({{"key", "Left"}, {"modifiers", ue::EncodableList{"Ctrl", "win"}}})),
              "true");
    expectKeys({{0xA2, false, false},
                {0x5B, false, true},
                {0x25, false, true},
                {0x25, true, true},
                {0x5B, true, true},
                {0xA2, true, false}},
               true);
}

TEST_F(PluginDllTest, AKeyTap) {
    EXPECT_EQ(call("pressForwardDelete"), "true");
    // The extended flag tells the Delete key from the one on the numeric keypad, which shares its
    // virtual key.
    expectKeys({{0x2E, false, true}, {0x2E, true, true}}, true);
}

TEST_F(PluginDllTest, TypedText) {
    EXPECT_EQ(call("inputText", args({{"text", "Hi!"}})), "true");
    // Scan codes are left unchecked for typed text, unlike for the key presses above.
    expectKeys(veltrac_plugin::testkit::kHiKeys, false);
}

// A long gesture runs on the plugin's worker: the main thread keeps serving messages meanwhile, and
// calls are still answered in the order they arrived.
TEST_F(PluginDllTest, ALongGestureLeavesTheMainThreadFreeAndKeepsTheOrder) {
    std::vector<std::string> order;
    // Both calls are sent before the loop first runs, so the second is already waiting while the
    // press is held.
    auto first = send("longPress", args({{"x", 50.0}, {"y", 60.0}, {"duration", 400}}));
    auto second = send("isServiceRunning");
    // A pass waits at most about 20 ms, so a 400 ms press on the worker leaves room for some 20
    // passes.
    int passes = 0;
    ASSERT_TRUE(run([&] {
        ++passes;
        // longPress is noted only while the list is empty. If the second call were answered first,
        // the list would stay at one entry and the wait would fail at its deadline.
        if (*first != "none" && order.empty()) {
            order.push_back("longPress");
        }
        if (*second != "none" && (order.empty() || order.back() != "isServiceRunning")) {
            order.push_back("isServiceRunning");
        }
        return order.size() == 2;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"longPress", "isServiceRunning"}));
    EXPECT_EQ(*first, "true");
    EXPECT_GT(passes, 1);  // the loop ran while the press was held
}

}  // namespace
