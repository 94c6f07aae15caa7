// The native plugins the hosts register with the engine, in the order the application expects them.
#pragma once

#include <span>

#include "ue/embedding.h"

namespace tandrell::host {

struct NativePlugin {
    const char* name;  // the registrar's name
    void (*registerWithRegistrar)(UePluginRegistrarRef registrar);
};

// The plugins of this build, in registration order.
std::span<const NativePlugin> NativePlugins();

// Asks the engine for each plugin's registrar and registers the plugin with it, one after the other.
void RegisterNativePlugins(UeEngineRef engine);
void RegisterNativePlugins(UeEngineRef engine, std::span<const NativePlugin> plugins);

}  // namespace tandrell::host
