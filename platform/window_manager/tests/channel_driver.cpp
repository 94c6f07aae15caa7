/*
 * Plays the application's side of the channel against a stub engine, so that tests can send calls
 * and observe events as plain text. Messages move only while runUntil is running the engine's
 * pending work and the optional pump, so call and waitForEvent both wait through it. Incoming
 * events gather in events_ until takeEvents removes them.
 */
#include "channel_driver.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "ue/stub_engine.h"
#include "window_manager/channel_contract.h"

namespace platform::window_manager::testkit {
namespace {

// Only bounds a broken run; every wait ends on its event.
constexpr std::chrono::seconds kDeadline{20};

}  // namespace

// Text is quoted so that the string "true" and the bool true read differently. Kinds without a
// form of their own, such as maps and byte lists, all become <value>.
std::string describe(const ue::EncodableValue& value) {
    if (value.isNull()) {
        return "null";
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? "true" : "false";
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return "\"" + *text + "\"";
    }
    if (std::holds_alternative<int32_t>(value) || std::holds_alternative<int64_t>(value)) {
        return std::to_string(value.longValue());
    }
    return "<value>";
}

ChannelDriver::ChannelDriver(std::function<void()> pump) : pump_(std::move(pump)) {
    project_ = ue_project_create("data");
    controller_ = ue_view_controller_create(64, 48, project_);
    engine_ = ue_view_controller_get_engine(controller_);
    app_ = std::make_unique<ue::BinaryMessenger>(ue_stub_engine_get_app_messenger(engine_));
    ue::MethodChannel(app_.get(), kChannel, &ue::StandardMethodCodec::instance())
        .setMethodCallHandler([this](const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
            // Stored in the form onEvent "show", which waitForEvent rebuilds for its comparison.
            events_.push_back(call.methodName() + " " + describe(*call.arguments()));
            result->success();
        });
}

ChannelDriver::~ChannelDriver() {
    // The messenger was made from the engine, which was obtained from the controller, so it is
    // released before the controller is destroyed.
    app_.reset();
    ue_view_controller_destroy(controller_);
    ue_project_destroy(project_);
}

UePluginRegistrarRef ChannelDriver::registrar(const char* name) {
    return ue_engine_get_plugin_registrar(engine_, name);
}

bool ChannelDriver::runUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // The condition is tested before the deadline and before any work is run, so one that already
    // holds returns true at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        int ran = ue_stub_engine_run_pending(engine_);
        if (pump_) {
            pump_();
        }
        // With no engine work done, gives up the time slice so that other threads can make
        // progress.
        if (ran == 0) {
            std::this_thread::yield();
        }
    }
    return true;
}

std::string ChannelDriver::call(const std::string& method, ue::EncodableValue arguments) {
    // Shared with the callbacks, because a reply may still arrive after this function has given up
    // waiting. An empty string means no reply yet, which works because each callback writes some
    // text: even an empty string answer is described as two quotes.
    auto answer = std::make_shared<std::string>();
    ue::MethodChannel channel(app_.get(), kChannel, &ue::StandardMethodCodec::instance());
    channel.invokeMethod(
        method, std::make_unique<ue::EncodableValue>(std::move(arguments)),
        std::make_unique<ue::MethodResultFunctions>(
            [answer](const ue::EncodableValue* value) { *answer = value ? describe(*value) : "null"; },
            [answer](const std::string& code, const std::optional<std::string>& message,
                     const ue::EncodableValue*) { *answer = "error " + code + ": " + message.value_or(""); },
            [answer] { *answer = "notImplemented"; }));
    if (!runUntil([&] { return !answer->empty(); })) {
        return "no answer";
    }
    return *answer;
}

std::vector<std::string> ChannelDriver::takeEvents() {
    std::vector<std::string> taken;
    // The swap hands over the gathered events and leaves events_ empty for the next step.
    taken.swap(events_);
    return taken;
}

bool ChannelDriver::waitForEvent(const std::string& name) {
    const std::string wanted = std::string(method::kOnEvent) + " \"" + name + "\"";
    return runUntil([&] {
        // Looks through all gathered events and removes none, so an earlier "show" satisfies the
        // wait immediately. Call takeEvents first to wait for a new one.
        for (const std::string& event : events_) {
            if (event == wanted) {
                return true;
            }
        }
        return false;
    });
}

}  // namespace platform::window_manager::testkit
