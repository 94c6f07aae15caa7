// The host side of the window-manager channel: reads each call, hands it to the port and answers; the port's
// window events go back to the application.
#pragma once

#include <memory>

#include "ue/channels/method_channel.h"
#include "ue/channels/plugin_registrar.h"
#include "window_manager/window_port.h"

namespace platform::window_manager {

class WindowManagerPlugin : public ue::Plugin {
public:
    WindowManagerPlugin(ue::BinaryMessenger* messenger, std::unique_ptr<WindowPort> port);
    ~WindowManagerPlugin() override;

    // Makes a plugin over the port and hands it to the registrar, which keeps it until the engine stops.
    static void attach(ue::PluginRegistrar* registrar, std::unique_ptr<WindowPort> port);

    void handle(const ue::MethodCall& call, ue::MethodResult& result);

private:
    void sendEvent(const char* event) const;

    ue::MethodChannel channel_;
    std::unique_ptr<WindowPort> port_;
};

}  // namespace platform::window_manager
