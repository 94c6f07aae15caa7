#include <QWidget>

#include "qt_window_port.h"
#include "window_manager/window_manager_plugin.h"
#include "window_manager/window_manager_plugin_c_api.h"

void WindowManagerPluginRegisterWithRegistrar(UePluginRegistrarRef registrar) {
    UeViewRef view = ue_plugin_registrar_get_view(registrar);
    // On the Qt engine the view's native window is the root widget, which is the top-level window itself.
    auto* root = view != nullptr ? static_cast<QWidget*>(ue_view_get_native_window(view)) : nullptr;
    QWidget* window = root != nullptr ? root->window() : nullptr;
    platform::window_manager::WindowManagerPlugin::attach(
        ue::PluginRegistrarManager::instance().getRegistrar<ue::PluginRegistrar>(registrar),
        std::make_unique<platform::window_manager::QtWindowPort>(window));
}
