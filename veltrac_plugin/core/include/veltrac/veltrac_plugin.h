#pragma once

#include <memory>

#include "ue/channels/event_channel.h"
#include "ue/channels/method_call.h"
#include "ue/channels/method_result.h"
#include "ue/channels/plugin_registrar.h"
#include "veltrac/input_port.h"
#include "veltrac/serial_worker.h"

namespace veltrac_plugin {

inline constexpr const char* kMethodChannelName = "com.orbemind.veltrac";
inline constexpr const char* kEventChannelName = "com.orbemind.veltrac/events";

// The remote-input plugin: serves the method channel on its own serial worker thread, so a long
// gesture never blocks the engine's main thread, and answers from there through the messenger.
class VeltracPlugin : public ue::Plugin {
public:
    explicit VeltracPlugin(std::unique_ptr<InputPort> port);
    ~VeltracPlugin() override;

    // Creates both channels on the registrar's messenger and hands the plugin to the registrar.
    static void attachToRegistrar(ue::PluginRegistrar* registrar, std::unique_ptr<InputPort> port);

    // Queues the call; calls are served one at a time in arrival order.
    void handleMethodCall(const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result);

private:
    std::unique_ptr<InputPort> port_;
    SerialWorker worker_;  // destroyed first: the running call finishes before the port goes
};

// The event channel's handler: every listen gets the connection event once.
class StreamHandler : public ue::StreamHandler {
public:
    std::unique_ptr<ue::StreamHandlerError> onListen(const ue::EncodableValue* arguments,
                                                     std::unique_ptr<ue::EventSink> events) override;
    std::unique_ptr<ue::StreamHandlerError> onCancel(const ue::EncodableValue* arguments) override;
};

}  // namespace veltrac_plugin
