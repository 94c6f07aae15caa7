/*
 * Implements the plugin's C export by registering the C++ plugin with a newly created Win32 input
 * port.
 */
#include "veltrac/veltrac_plugin.h"
#include "veltrac_plugin/veltrac_plugin_c_api.h"
#include "win32_input_port.h"

void VeltracPluginCApiRegisterWithRegistrar(UePluginRegistrarRef registrar) {
    veltrac::VeltracPlugin::AttachToRegistrar(
        ue::PluginRegistrarManager::instance().getRegistrar<ue::PluginRegistrar>(registrar),
        std::make_unique<veltrac::Win32InputPort>());
}
