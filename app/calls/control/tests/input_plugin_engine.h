#pragma once

#include "../../../veltrac/tests/stub_engine_fixture.h"
#include "recording_port.h"
#include "veltrac/veltrac_plugin.h"

#include <ue/channels/plugin_registrar.h>

#include <memory>
#include <string>
#include <utility>

namespace tandrell::calls::testkit {

// The stub engine with the real input plugin over its recording port (a 1920 x 1080 screen), as a part of
// a fixture rather than a test of its own: start() and stop() bracket its use.
class InputPluginEngine : public veltrac::testkit::StubEngineFixture {
public:
    void start() {
        SetUp();
        auto port = std::make_unique<::veltrac_plugin::testkit::RecordingPort>();
        using ::veltrac_plugin::SystemMetric;
        for (auto [metric, size] : {std::pair{SystemMetric::ScreenWidth, 1920},
                                    {SystemMetric::ScreenHeight, 1080},
                                    {SystemMetric::VirtualScreenWidth, 1920},
                                    {SystemMetric::VirtualScreenHeight, 1080}}) {
            port->metrics[metric] = size;
        }
        port_ = port.get();
        ::veltrac_plugin::VeltracPlugin::attachToRegistrar(
            ue::PluginRegistrarManager::instance().getRegistrar<ue::PluginRegistrar>(
                ue_engine_get_plugin_registrar(engine(), "VeltracPluginCApi")),
            std::move(port));
    }
    void stop() { TearDown(); }
    using StubEngineFixture::appMessenger;
    // What the port would have sent to the system so far.
    std::string inputs() const { return port_ ? port_->log() : std::string(); }

private:
    void TestBody() override {}
    ::veltrac_plugin::testkit::RecordingPort* port_ = nullptr;
};

// A veltrac tap command at the agent's screen fractions.
inline std::string tapCommand(double x, double y) {
    return R"({"type":"veltrac","version":1,"id":"c1","timestamp":1,"action":"tap","params":{"x":)" +
           std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}}";
}

}  // namespace tandrell::calls::testkit
