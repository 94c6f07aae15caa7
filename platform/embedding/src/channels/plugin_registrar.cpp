/*
 * Ties the lifetime of C++ plugins to an engine's registrar: the manager hooks the registrar's
 * destruction and then drops the entry it keeps for it.
 */
#include "ue/channels/plugin_registrar.h"

namespace ue {

PluginRegistrar::PluginRegistrar(UePluginRegistrarRef registrar)
    : registrar_(registrar), messenger_(ue_plugin_registrar_get_messenger(registrar)) {}

PluginRegistrar::~PluginRegistrar() {
    // Plugins are destroyed first, while the other members, such as the messenger, still exist for
    // their destructors.
    plugins_.clear();
}

UeViewRef PluginRegistrar::view() const {
    return ue_plugin_registrar_get_view(registrar_);
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
}

PluginRegistrarManager& PluginRegistrarManager::instance() {
    static PluginRegistrarManager manager;
    return manager;
}

void PluginRegistrarManager::watch(UePluginRegistrarRef registrar) {
    // Repeated calls for one registrar are harmless, since the C side ignores a handler it already
    // has.
    ue_plugin_registrar_set_destruction_handler(registrar, &PluginRegistrarManager::onRegistrarDestroyed);
}

void PluginRegistrarManager::onRegistrarDestroyed(UePluginRegistrarRef registrar) {
    instance().registrars_.erase(registrar);
}

}  // namespace ue
