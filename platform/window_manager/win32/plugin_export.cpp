/*
 * Connects the C entry point to the plugin: it finds the engine view's native window, null if
 * there is no view, and attaches a Win32 port built on it.
 */
#include "win32_window_port.h"
#include "window_manager/window_manager_plugin.h"
#include "window_manager/window_manager_plugin_c_api.h"

void WindowManagerPluginRegisterWithRegistrar(UePluginRegistrarRef registrar) {
    UeViewRef view = ue_plugin_registrar_get_view(registrar);
    HWND hwnd = view != nullptr ? static_cast<HWND>(ue_view_get_native_window(view)) : nullptr;
    platform::window_manager::WindowManagerPlugin::attach(
        ue::PluginRegistrarManager::instance().getRegistrar<ue::PluginRegistrar>(registrar),
        std::make_unique<platform::window_manager::Win32WindowPort>(hwnd));
}
