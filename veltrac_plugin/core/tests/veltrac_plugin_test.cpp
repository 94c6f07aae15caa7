// The plugin registered on the stub engine, played from the application side through the channel
// wrapper, with the recording port in place of a desktop.
#include "veltrac/veltrac_plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dispatch_support.h"
#include "ue/channels.h"
#include "ue/stub_engine.h"

namespace veltrac_plugin {
namespace {

using namespace veltrac_plugin::testkit;

// Bounds each wait, so an answer that never comes fails the test instead of hanging it.
constexpr auto kDeadline = std::chrono::seconds(20);

// Each test gets its own engine, plugin and port. The stub engine's pending tasks run on the test
// thread inside runUntil(), so a test has to wait through it or call() before it looks at an
// answer or event.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        project_ = ue_project_create("data");
        controller_ = ue_view_controller_create(64, 48, project_);
        engine_ = ue_view_controller_get_engine(controller_);
        ASSERT_NE(engine_, nullptr);
        auto port = std::make_unique<RecordingPort>();
        // Taken before the move below, which leaves the local pointer empty.
        port_ = port.get();
        VeltracPlugin::attachToRegistrar(
            ue::PluginRegistrarManager::instance().getRegistrar<ue::PluginRegistrar>(
                ue_engine_get_plugin_registrar(engine_, "VeltracPlugin")),
            std::move(port));
        // Messages sent through this messenger enter the engine as if the application had sent
        // them.
        app_ = std::make_unique<ue::BinaryMessenger>(ue_stub_engine_get_app_messenger(engine_));
    }

    void TearDown() override {
        // The messenger goes first, while the engine it was obtained from still exists.
        app_.reset();
        ue_view_controller_destroy(controller_);  // ends the plugin and its worker
        ue_project_destroy(project_);
    }

    // Tests the condition before the deadline, so a condition that already holds succeeds without
    // running a task. Returns false on timeout and leaves the reporting to the caller.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            if (ue_stub_engine_run_pending(engine_) == 0) {
                std::this_thread::yield();  // the worker may still be answering
            }
        }
        return true;
    }

    // Returns without waiting. The string is shared with the RecordingResult, so the answer can be
    // written after this function and its local channel are gone.
    std::shared_ptr<std::string> send(const std::string& method, ue::EncodableValue arguments = {}) {
        auto answer = std::make_shared<std::string>("none");
        ue::MethodChannel channel(app_.get(), kMethodChannelName, &ue::StandardMethodCodec::instance());
        channel.invokeMethod(method, std::make_unique<ue::EncodableValue>(std::move(arguments)),
                             std::make_unique<RecordingResult>(answer));
        return answer;
    }

    // Any text other than "none" ends the wait, error answers included. On timeout the failure is
    // recorded with the method name and "none" is returned.
    std::string call(const std::string& method, ue::EncodableValue arguments = {}) {
        auto answer = send(method, std::move(arguments));
        EXPECT_TRUE(runUntil([&] { return *answer != "none"; })) << method;
        return *answer;
    }

    UeProjectRef project_ = nullptr;
    UeViewControllerRef controller_ = nullptr;
    UeEngineRef engine_ = nullptr;
    // Borrowed: the port was handed to the plugin, so this pointer must not be used once
    // TearDown() has destroyed the controller.
    RecordingPort* port_ = nullptr;
    std::unique_ptr<ue::BinaryMessenger> app_;
};

TEST_F(PluginTest, ACallRightAfterRegistrationIsAnswered) {
    EXPECT_EQ(call("isServiceRunning"), "true");
    EXPECT_EQ(call("noSuchMethod"), "notImplemented");
}

TEST_F(PluginTest, EachListenGetsOneConnectionEvent) {
    ue::EventChannel channel(app_.get(), kEventChannelName, &ue::StandardMethodCodec::instance());
    std::vector<std::string> events;
    auto listen = [&] {
        return channel.listen(
            nullptr, ue::EventCallbacks{[&](const ue::EncodableValue& e) { events.push_back(describe(e)); },
                                        nullptr, nullptr});
    };
    auto subscription = listen();
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    EXPECT_EQ(call("isPermissionGranted"), "true");  // a round trip: nothing further arrived meanwhile
    EXPECT_EQ(events, std::vector<std::string>{"{event: \"onServiceConnected\"}"});
    // Cancelling and listening again has to bring a second event, which makes two in all.
    subscription->cancel();
    subscription = listen();
    ASSERT_TRUE(runUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(call("isPermissionGranted"), "true");
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(PluginTest, ArgumentsCrossTheCodec) {
    // The modifier goes down before the key and comes up after it, each record in its own call
    // followed by a 5 ms pause.
    EXPECT_EQ(call("pressKey", args({{"key", "A"}, {"modifiers", ue::EncodableList{"Ctrl"}}})), "true");
    EXPECT_EQ(port_->log(),
              "send[+A2/1D] sleep(5) send[+41/1E] sleep(5) send[-41/1E] sleep(5) send[-A2/1D] sleep(5)");
    port_->clear();
    // A 64-bit duration keeps its low 32 bits; the hold is recorded, not slept.
    EXPECT_EQ(call("longPress", args({{"x", 10.9}, {"y", 20.1}, {"duration", (int64_t{1} << 33) + 250}})),
              "true");
    // 2^33 + 250 has nothing but 250 in its low 32 bits. The coordinates lose their fractions, so
    // 10.9 becomes 10, where rounding would give 11.
    EXPECT_EQ(port_->log(), moveLog(10, 20) + " send[ldown] sleep(250) send[lup]");
    port_->clear();
    EXPECT_EQ(call("pressKey", args({{"key", "NoSuchKey"}})),
              "error UNSUPPORTED: Unsupported key: NoSuchKey");
    // An unknown key is turned down before any input is sent.
    EXPECT_EQ(port_->log(), "");
}

TEST_F(PluginTest, CallsAreServedInArrivalOrder) {
    std::vector<std::shared_ptr<std::string>> answers;
    const std::vector<std::string> keys{"pressEnter", "pressTab", "pressEscape", "pressSpace",
                                        "pressBackspace"};
    for (const std::string& key : keys) {
        answers.push_back(send(key));
    }
    // All five calls are queued before the first task runs. Waiting for the last one is enough if
    // order is kept; an earlier call still at "none" fails the loop below.
    ASSERT_TRUE(runUntil([&] { return *answers.back() != "none"; }));
    for (const auto& answer : answers) {
        EXPECT_EQ(*answer, "true");
    }
    // Each key's down, pause and up stay together, so the calls do not interleave.
    EXPECT_EQ(port_->log(),
              "send[+0D/1C] sleep(5) send[-0D/1C] send[+09/0F] sleep(5) send[-09/0F] send[+1B/01] sleep(5) "
              "send[-1B/01] send[+20/39] sleep(5) send[-20/39] send[+08/0E] sleep(5) send[-08/0E]");
}

TEST_F(PluginTest, AFailedInjectionIsReportedThroughTheChannel) {
    // Set before the call goes out, because the worker uses the port while serving it.
    port_->insertAtMost = 0;
    EXPECT_EQ(call("tap"), "error INJECTION_FAILED: The system inserted 0 of 3 input events.");
}

}  // namespace
}  // namespace veltrac_plugin
