// The window-chrome channel's answers, over the stub engine.
#include <gtest/gtest.h>

#include <optional>

#include "ue/channels.h"
#include "ue/stub_engine.h"
#include "window_chrome_channel.h"

namespace tandrell::host {
namespace {

TEST(WindowChromeChannel, AnswersSyncWindowChrome) {
    UeProjectRef project = ue_project_create("data");
    UeViewControllerRef controller = ue_view_controller_create(10, 10, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    ASSERT_NE(engine, nullptr);
    // Collects what the handler passes on, so the test also sees whether a rejected call still
    // reached the callback.
    std::vector<bool> reports;
    {
        // Two ends of one engine: the channel under test listens on the host's messenger, while
        // the caller sends from the application's. The inner block destroys both, and the channels
        // using them, before the controller goes.
        ue::BinaryMessenger host(ue_engine_get_messenger(engine));
        ue::BinaryMessenger app(ue_stub_engine_get_app_messenger(engine));
        WindowChromeChannel chrome(&host, [&](bool dark) { reports.push_back(dark); });

        struct Case {
            const char* method;
            std::optional<ue::EncodableValue> argument;
            const char* answer;
        };
        // Besides the two valid calls, these cover a wrong type, a missing argument, an integer
        // that must not pass as a bool, and a method name differing only in case.
        const Case cases[] = {
            {"syncWindowChrome", ue::EncodableValue(true), "success"},
            {"syncWindowChrome", ue::EncodableValue(false), "success"},
            {"syncWindowChrome", ue::EncodableValue("true"), "invalid_argument Expected bool isDark"},
            {"syncWindowChrome", std::nullopt, "invalid_argument Expected bool isDark"},
            {"syncWindowChrome", ue::EncodableValue(1), "invalid_argument Expected bool isDark"},
            {"syncwindowchrome", ue::EncodableValue(true), "notImplemented"},
        };
        ue::MethodChannel caller(&app, WindowChromeChannel::kName, &ue::StandardMethodCodec::instance());
        for (const Case& c : cases) {
            std::string answer;
            // An empty optional becomes a null pointer, which sends the call with no argument at
            // all.
            auto args = c.argument ? std::make_unique<ue::EncodableValue>(*c.argument) : nullptr;
            // "value" matches no expected answer, so a success that carries a value fails the
            // case.
            caller.invokeMethod(
                c.method, std::move(args),
                std::make_unique<ue::MethodResultFunctions>(
                    [&](const ue::EncodableValue* value) { answer = value ? "value" : "success"; },
                    [&](const std::string& code, const std::optional<std::string>& message,
                        const ue::EncodableValue* details) {
                        answer = code + " " + message.value_or("null") + (details ? " details" : "");
                    },
                    [&] { answer = "notImplemented"; }));
            // Delivers queued messages until none remain. The callbacks write to this iteration's
            // answer by reference, so the reply has to arrive before the comparison and before the
            // variable goes out of scope.
            while (ue_stub_engine_run_pending(engine) > 0) {
            }
            EXPECT_EQ(answer, c.answer) << c.method;
        }
    }
    // Just the two valid calls may report, in the order sent; a third entry would mean a rejected
    // call got through.
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
}

}  // namespace
}  // namespace tandrell::host
