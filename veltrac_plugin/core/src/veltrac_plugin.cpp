/*
 * Connects the plugin to the engine over two channels. A method call is copied and queued on a
 * worker, which dispatches it against the input port and passes the result object along, so the
 * engine's thread does not wait for the work. The event channel answers a new listener with a
 * connection event. The registrar ends up owning the plugin, while the method handler only refers
 * to it.
 */
#include "veltrac/veltrac_plugin.h"

#include "ue/channels/method_channel.h"
#include "ue/channels/standard_method_codec.h"
#include "veltrac/channel_values.h"
#include "veltrac/method_dispatcher.h"

namespace veltrac_plugin {

VeltracPlugin::VeltracPlugin(std::unique_ptr<InputPort> port) : port_(std::move(port)) {}

VeltracPlugin::~VeltracPlugin() = default;

void VeltracPlugin::attachToRegistrar(ue::PluginRegistrar* registrar, std::unique_ptr<InputPort> port) {
    const ue::MethodCodec* codec = &ue::StandardMethodCodec::instance();
    ue::MethodChannel methods(registrar->messenger(), kMethodChannelName, codec);
    ue::EventChannel events(registrar->messenger(), kEventChannelName, codec);
    auto plugin = std::make_unique<VeltracPlugin>(std::move(port));
    // This reference stays good after the move into addPlugin: ownership changes hands, but the
    // object keeps its address.
    VeltracPlugin& target = *plugin;
    methods.setMethodCallHandler(
        [&target](const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
            target.handleMethodCall(call, std::move(result));
        });
    events.setStreamHandler(std::make_unique<StreamHandler>());
    registrar->addPlugin(std::move(plugin));
}

void VeltracPlugin::handleMethodCall(const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
    // The call belongs to the engine's delivery: the worker gets its own copy.
    struct Job {
        ue::MethodCall call;
        std::unique_ptr<ue::MethodResult> result;
    };
    // std::function needs a copyable callable, and a lambda holding the unique_ptr result would
    // not be one. Sharing the job solves that.
    auto job = std::make_shared<Job>(
        Job{ue::MethodCall(call.methodName(), std::make_unique<ue::EncodableValue>(*call.arguments())),
            std::move(result)});
    // The task uses port_ after this method has returned, so port_ must outlive any task worker_
    // is still running.
    worker_.post([this, job] { dispatchMethodCall(*port_, job->call, std::move(job->result)); });
}

std::unique_ptr<ue::StreamHandlerError> StreamHandler::onListen(const ue::EncodableValue*,
                                                                std::unique_ptr<ue::EventSink> events) {
    // The sink is not stored, so a listener gets this one event and nothing later.
    events->success(connectionEvent());
    return nullptr;
}

std::unique_ptr<ue::StreamHandlerError> StreamHandler::onCancel(const ue::EncodableValue*) {
    return nullptr;
}

}  // namespace veltrac_plugin
