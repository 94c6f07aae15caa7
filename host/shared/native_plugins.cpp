#include "native_plugins.h"

#include "veltrac_plugin/veltrac_plugin_c_api.h"
#include "window_manager/window_manager_plugin_c_api.h"

namespace tandrell::host {
namespace {

// One line per plugin kind the application reaches natively, in the order they must be registered. Kinds our
// own stack serves inside the application library (Qt, GStreamer, SQLite, the keyring) need no host plugin:
// their lines say where they live instead.
const NativePlugin kPlugins[] = {
    //  1 network reachability: platform/system in the application (the network interfaces on Linux, Qt's
    //    network information on Windows)
    {"VeltracPluginCApi", &VeltracPluginCApiRegisterWithRegistrar},  //  2 remote input
    //  3 emoji picker: platform/ui widgets in the application
    //  4 push-messaging core: the application's push holder; no native part on the desktop
    //  5 secure key-value store: platform/system over qtkeychain in the application
    //  6 WebRTC stack: platform/rtc over GStreamer webrtcbin in the application
    //  7 engine context for clipboard and drag and drop: the engine's root view, no plugin needed
    //  8 object database: the persisted-state store over SQLite in the application (app/core)
    //  9 audio player: Qt Multimedia in the application
    // 10 media engine libraries: GStreamer, loaded by the application
    // 11 media video output: platform/rtc renderers and Qt Multimedia video widgets
    // 12 permission requests: nothing to ask on the desktop; answered in the application
    // 13 audio recorder: Qt Multimedia in the application
    // 14 screen information: Qt's screens in the application
    // 15 clipboard and drag and drop: Qt's clipboard and drop events in the application
    // 16 system tray: platform/system's tray over Qt's tray icon, with the entries app/root gives it
    // 17 URL launcher: Qt's desktop services in the application
    // 18 video player: Qt Multimedia in the application
    {"WindowManagerPlugin", &WindowManagerPluginRegisterWithRegistrar},  // 19 window manager
};

}  // namespace

std::span<const NativePlugin> NativePlugins() {
    return kPlugins;
}

void RegisterNativePlugins(UeEngineRef engine) {
    RegisterNativePlugins(engine, NativePlugins());
}

void RegisterNativePlugins(UeEngineRef engine, std::span<const NativePlugin> plugins) {
    for (const NativePlugin& plugin : plugins) {
        plugin.registerWithRegistrar(ue_engine_get_plugin_registrar(engine, plugin.name));
    }
}

}  // namespace tandrell::host
