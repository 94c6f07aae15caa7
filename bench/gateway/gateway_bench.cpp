// Round trips of the gateway client's requests against a real gateway in the test network:
// opening a session, attaching a plugin, a plugin request answered at once ("success") and one
// answered after the gateway's ack ("event"), and a keep-alive.
#include "platform/gateway/gateway_client.h"
#include "platform/gateway/gateway_session.h"
#include "platform/gateway/plugin_event.h"
#include "platform/gateway/plugin_handle.h"
#include "platform/gateway/uuid.h"

#include "janus_gateway.h"
#include "test_network.h"
#include "wait_task.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace platform::gateway;
using tandrell::testkit::JanusGateway;
using tandrell::testkit::waitTask;

namespace {

// Measures how long the gateway client waits for a real gateway, one request after another. This
// pointer is the state the benchmarks share: options reads the address and token through it for
// each client, so main has to start the gateway and set the pointer before running them.
// Benchmarks that need a plugin handle get one from Joined, whose set-up stays outside their timed
// loops.
JanusGateway* gateway = nullptr;

GatewayOptions options() {
    GatewayOptions o;
    o.endpoint = gateway->url();
    o.token = gateway->token();
    return o;
}

// One client with a session, and a handle in a fresh audio room.
struct Joined {
    // Each step waits for the one before, because attaching needs the session and joining needs
    // the room to exist. A new room id per instance matters since the library may call a benchmark
    // function several times to settle its iteration count, and a repeated id could meet a room
    // created earlier.
    Joined() {
        session = waitTask(client.createSession());
        handle = waitTask(session->attach(kAudioBridgePlugin));
        const std::string room = newUuid().toStdString();
        waitTask(handle->send({{"request", "create"}, {"room", room}}));
        waitTask(handle->send({{"request", "join"}, {"room", room}, {"display", "bench"}}));
    }
    GatewayClient client{options()};
    GatewaySession* session = nullptr;
    PluginHandle* handle = nullptr;
};

void BM_OpenAndCreateSession(benchmark::State& state) {
    for (auto _ : state) {
        // Built inside the loop, so making the client counts in each pass. Only destroying the
        // session is taken out of the time.
        GatewayClient client(options());
        auto* session = waitTask(client.createSession());
        state.PauseTiming();
        waitTask(session->destroy());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndCreateSession)->Unit(benchmark::kMillisecond);

void BM_AttachAndDetach(benchmark::State& state) {
    GatewayClient client(options());
    auto* session = waitTask(client.createSession());
    for (auto _ : state) {
        // Attach and detach are timed as a pair, so the figure covers both requests. Detaching in
        // each pass keeps handles from piling up on the one session.
        auto* handle = waitTask(session->attach(kAudioBridgePlugin));
        waitTask(handle->detach());
    }
}
BENCHMARK(BM_AttachAndDetach)->Unit(benchmark::kMillisecond);

void BM_PluginRequestAnsweredAtOnce(benchmark::State& state) {
    Joined joined;
    for (auto _ : state) benchmark::DoNotOptimize(waitTask(joined.handle->send({{"request", "list"}})));
}
BENCHMARK(BM_PluginRequestAnsweredAtOnce)->Unit(benchmark::kMillisecond);

void BM_PluginRequestAnsweredAfterAck(benchmark::State& state) {
    Joined joined;
    bool muted = false;
    for (auto _ : state) {
        // Flipping the flag makes every request ask for a change: the first pass sends true, the
        // second false.
        muted = !muted;
        benchmark::DoNotOptimize(waitTask(joined.handle->send({{"request", "configure"}, {"muted", muted}})));
    }
}
BENCHMARK(BM_PluginRequestAnsweredAfterAck)->Unit(benchmark::kMillisecond);

void BM_KeepAlive(benchmark::State& state) {
    Joined joined;
    for (auto _ : state) waitTask(joined.session->keepAlive());
}
BENCHMARK(BM_KeepAlive)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    try {
        tandrell::testkit::TestNetwork::enter();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    QCoreApplication app(argc, argv);
    // The wire trace would be measured too.
    QLoggingCategory::setFilterRules("tandrell.*.debug=false");
    benchmark::Initialize(&argc, argv);
    JanusGateway janus;
    janus.start();
    // Set only once the gateway has started, as options dereferences it unchecked. It is cleared
    // below before janus goes out of scope.
    gateway = &janus;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gateway = nullptr;
    return 0;
}
