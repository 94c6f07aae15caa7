#pragma once

#include "../../../veltrac/tests/stub_engine_fixture.h"
#include "veltrac/veltrac.h"

#include <ue/channels/event_channel.h>
#include <ue/channels/method_channel.h>
#include <ue/channels/standard_method_codec.h>

#include <memory>
#include <string>
#include <vector>

namespace tandrell::calls::testkit {

// The input plugin's permission side on the stub engine, as the test tells it: whether the permission is
// granted (or the check is not implemented at all), what opening the system's settings does, and the
// connection events of its event channel. start() and stop() bracket its use.
class ScriptedInputPermission : public veltrac::testkit::StubEngineFixture {
public:
    void start() {
        SetUp();
        methods_ = std::make_unique<ue::MethodChannel>(hostMessenger(), veltrac::kMethodChannelName,
                                                       &ue::StandardMethodCodec::instance());
        methods_->setMethodCallHandler(
            [this](const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
                const std::string& method = call.methodName();
                calls.push_back(method);
                if (method == "isPermissionGranted" && checks) {
                    result->success(ue::EncodableValue(granted));
                } else if (method == "openAccessibilitySettings") {
                    ++settingsOpened;
                    result->success(ue::EncodableValue(true));
                } else {
                    result->notImplemented();
                }
            });
        events_ = std::make_unique<ue::EventChannel>(hostMessenger(), veltrac::kEventChannelName,
                                                     &ue::StandardMethodCodec::instance());
        events_->setStreamHandler(std::make_unique<ue::StreamHandlerFunctions>(
            [this](const ue::EncodableValue*,
                   std::unique_ptr<ue::EventSink> sink) -> std::unique_ptr<ue::StreamHandlerError> {
                ++listens;
                sink_ = std::move(sink);
                return nullptr;
            },
            [this](const ue::EncodableValue*) -> std::unique_ptr<ue::StreamHandlerError> {
                ++cancels;
                sink_.reset();
                return nullptr;
            }));
        facade = std::make_unique<veltrac::Veltrac>(appMessenger());
    }
    void stop() {
        facade.reset();
        sink_.reset();
        events_->setStreamHandler(nullptr);
        methods_->setMethodCallHandler(nullptr);
        TearDown();
    }

    bool listening() const { return sink_ != nullptr; }
    // An event of the plugin's event channel, by name.
    void sendEvent(const std::string& name) {
        sink_->success(
            ue::EncodableValue(ue::EncodableMap{{ue::EncodableValue("event"), ue::EncodableValue(name)}}));
    }
    void sendError() { sink_->error("UNAVAILABLE", "service lost"); }
    int permissionChecks() const {
        int n = 0;
        for (const std::string& call : calls) {
            n += call == "isPermissionGranted" ? 1 : 0;
        }
        return n;
    }

    bool granted = false;
    bool checks = true;  // false: the check is not implemented
    int settingsOpened = 0;
    int listens = 0;
    int cancels = 0;
    std::vector<std::string> calls;
    std::unique_ptr<veltrac::Veltrac> facade;

private:
    void TestBody() override {}

    std::unique_ptr<ue::MethodChannel> methods_;
    std::unique_ptr<ue::EventChannel> events_;
    std::unique_ptr<ue::EventSink> sink_;
};

}  // namespace tandrell::calls::testkit
