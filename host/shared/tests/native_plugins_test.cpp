// Plugins are registered one after the other, in the table's order, each with the registrar of its own name;
// the product's table makes every plugin the application reaches answer on its channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "native_plugins.h"
#include "ue/channels.h"
#include "ue/stub_engine.h"

namespace tandrell::host {
namespace {

std::vector<std::pair<std::string, UePluginRegistrarRef>> registered;

template <int N>
void record(UePluginRegistrarRef registrar) {
    registered.emplace_back("plugin" + std::to_string(N), registrar);
}

TEST(NativePlugins, RegistersInTableOrderWithEachPluginsOwnRegistrar) {
    UeProjectRef project = ue_project_create("data");
    UeViewControllerRef controller = ue_view_controller_create(10, 10, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    ASSERT_NE(engine, nullptr);

    const NativePlugin table[] = {{"Zeta", &record<1>}, {"Alpha", &record<2>}, {"Mid", &record<3>}};
    registered.clear();
    RegisterNativePlugins(engine, table);

    ASSERT_EQ(registered.size(), 3u);
    const char* names[] = {"Zeta", "Alpha", "Mid"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(registered[i].first, "plugin" + std::to_string(i + 1));
        EXPECT_EQ(registered[i].second, ue_engine_get_plugin_registrar(engine, names[i])) << names[i];
    }
    EXPECT_NE(registered[0].second, registered[1].second);
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
}

// Asks a plugin over its own channel, the way the application first meets it; gives what came back, or
// "notImplemented" while nobody serves the channel.
using Probe = std::function<std::string(ue::BinaryMessenger& app, UeEngineRef engine)>;

void runPending(UeEngineRef engine) {
    while (ue_stub_engine_run_pending(engine) > 0) {
    }
}

std::string listenFirstEvent(ue::BinaryMessenger& app, UeEngineRef engine, const char* channelName) {
    ue::EventChannel channel(&app, channelName, &ue::StandardMethodCodec::instance());
    std::string heard = "nothing";
    ue::EventCallbacks callbacks;
    callbacks.onEvent = [&](const ue::EncodableValue& event) {
        const auto* map = std::get_if<ue::EncodableMap>(&event);
        const auto found = map ? map->find(ue::EncodableValue("event")) : ue::EncodableMap::const_iterator{};
        heard = map && found != map->end() ? "event " + std::get<std::string>(found->second) : "other event";
    };
    callbacks.onError = [&](const std::string& code, const std::optional<std::string>&,
                            const ue::EncodableValue*) {
        heard = "error " + code;
    };
    auto subscription = channel.listen(nullptr, std::move(callbacks));
    runPending(engine);
    return heard;
}

std::string callMethod(ue::BinaryMessenger& app, UeEngineRef engine, const char* channelName,
                       const char* method) {
    ue::MethodChannel channel(&app, channelName, &ue::StandardMethodCodec::instance());
    std::string answer = "nothing";
    channel.invokeMethod(method, nullptr,
                         std::make_unique<ue::MethodResultFunctions>(
                             [&](const ue::EncodableValue*) { answer = "success"; },
                             [&](const std::string& code, const std::optional<std::string>&,
                                 const ue::EncodableValue*) { answer = "error " + code; },
                             [&] { answer = "notImplemented"; }));
    runPending(engine);
    return answer;
}

struct PluginProbe {
    Probe probe;
    std::vector<std::string> registered;  // answers that show the plugin serves its channel
};

// One line per plugin of the product's table, by registrar name, over the channel the application uses.
const std::map<std::string, PluginProbe>& probes() {
    static const std::map<std::string, PluginProbe> table = {
        {"VeltracPluginCApi",
         {[](ue::BinaryMessenger& app, UeEngineRef engine) {
              return listenFirstEvent(app, engine, "com.orbemind.veltrac/events");
          },
          {"event onServiceConnected"}}},
        // The stub engine's view has a native window under Wine only.
        {"WindowManagerPlugin",
         {[](ue::BinaryMessenger& app, UeEngineRef engine) {
              return callMethod(app, engine, "com.tandrell/window_manager", "isVisible");
          },
          {"success", "error no_window"}}},
    };
    return table;
}

TEST(NativePlugins, TheProductsTableMakesEveryPluginAnswerOnItsChannel) {
    UeProjectRef project = ue_project_create("data");
    UeViewControllerRef controller = ue_view_controller_create(10, 10, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    ASSERT_NE(engine, nullptr);
    {
        ue::BinaryMessenger app(ue_stub_engine_get_app_messenger(engine));
        ASSERT_FALSE(NativePlugins().empty());
        for (const NativePlugin& plugin : NativePlugins()) {
            EXPECT_EQ(probes().count(plugin.name), 1u) << plugin.name << " has no probe here";
        }
        for (const auto& [name, probe] : probes()) {
            const std::string before = probe.probe(app, engine);
            EXPECT_EQ(std::find(probe.registered.begin(), probe.registered.end(), before),
                      probe.registered.end())
                << name << " answers before it is registered: " << before;
        }

        RegisterNativePlugins(engine);

        // Every plugin the application reaches answers, so none may be missing from the table.
        for (const auto& [name, probe] : probes()) {
            SCOPED_TRACE(name);
            const std::string answer = probe.probe(app, engine);
            EXPECT_NE(std::find(probe.registered.begin(), probe.registered.end(), answer),
                      probe.registered.end())
                << answer;
        }
    }
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
}

}  // namespace
}  // namespace tandrell::host
