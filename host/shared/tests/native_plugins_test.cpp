// Plugins are registered one after the other, in the table's order, each with the registrar of its own name.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "native_plugins.h"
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

}  // namespace
}  // namespace tandrell::host
