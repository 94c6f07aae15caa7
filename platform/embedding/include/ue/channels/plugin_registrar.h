// Native plugins: the registrar the engine gives a plugin and the per-library registry of registrar objects.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "ue/channels/binary_messenger.h"
#include "ue/embedding.h"

namespace ue {

class Plugin {
public:
    virtual ~Plugin() = default;
};

class PluginRegistrar {
public:
    explicit PluginRegistrar(UePluginRegistrarRef registrar);
    virtual ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    BinaryMessenger* messenger() { return &messenger_; }
    UeViewRef view() const;
    // The registrar owns its plugins until the engine stops.
    void addPlugin(std::unique_ptr<Plugin> plugin);

    UePluginRegistrarRef ref() const { return registrar_; }

private:
    UePluginRegistrarRef registrar_;
    BinaryMessenger messenger_;
    std::vector<std::unique_ptr<Plugin>> plugins_;  // destroyed before the messenger
};

// One object per registrar handle, made on first use and destroyed when the engine stops.
class PluginRegistrarManager {
public:
    static PluginRegistrarManager& instance();

    template <class T = PluginRegistrar>
    T* getRegistrar(UePluginRegistrarRef registrar) {
        auto found = registrars_.find(registrar);
        if (found == registrars_.end()) {
            found = registrars_.emplace(registrar, std::make_unique<T>(registrar)).first;
            watch(registrar);
        }
        return static_cast<T*>(found->second.get());
    }

    // Destroys every registrar object of this library (for tests).
    void reset() { registrars_.clear(); }

private:
    PluginRegistrarManager() = default;
    void watch(UePluginRegistrarRef registrar);
    static void onRegistrarDestroyed(UePluginRegistrarRef registrar);

    std::map<UePluginRegistrarRef, std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace ue
