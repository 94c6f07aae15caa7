/*
 * Gives the host a C entry point that attaches the plugin to its registrar and hands over a new
 * X11 port.
 */
#include "veltrac/veltrac_plugin.h"
#include "veltrac_plugin/veltrac_plugin_c_api.h"
#include "x11_input_port.h"

void VeltracPluginCApiRegisterWithRegistrar(UePluginRegistrarRef registrar) {
    veltrac_plugin::VeltracPlugin::attachToRegistrar(
        ue::PluginRegistrarManager::instance().getRegistrar<ue::PluginRegistrar>(registrar),
        std::make_unique<veltrac_plugin::X11InputPort>());
}
