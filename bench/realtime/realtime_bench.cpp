// Publications per second decoded and delivered to a subscriber's signal over loopback, and the
// latency from RealtimeServer::publish to that signal (median and 99th percentile).
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/realtime_subscription.h"
#include "realtime_server.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using platform::realtime::ClientOptions;
using platform::realtime::Publication;
using platform::realtime::RealtimeClient;
using platform::realtime::RealtimeSubscription;
using platform::realtime::SubscriptionOptions;
using tandrell::testkit::RealtimeServer;
using tandrell::testkit::waitUntil;
using Clock = std::chrono::steady_clock;

// Runs a realtime server and its client in one process and measures what reaches a subscription's
// publication signal. Setup brings the pair up to a subscribed state before any timing starts, and
// each benchmark builds its own. The throughput run publishes in batches and waits for a running
// count, while the latency run has one publication under way at a time. This channel name must be
// the same in the subscription token, the subscription and every publish.
const QString kChannel = QStringLiteral("chat:1");

// A chat event of typical size.
QByteArray payload() {
    return QByteArrayLiteral(R"({"event":"message_sent","eventData":{"id":123456,"conversationId":1,)"
                             R"("text":"Hello, I have a question about my last invoice, could you help?",)"
                             R"("senderType":"agent","createdAt":"2026-12-15T18:20:00.000Z","tempId":"1"}})");
}

// Members are destroyed in reverse order, so the client goes before the server it talks to. The
// subscription comes from the client and is not deleted here.
struct Setup {
    RealtimeServer server;
    std::unique_ptr<RealtimeClient> client;
    RealtimeSubscription* subscription = nullptr;

    Setup() {
        // The server listens and knows both tokens before the client is given its address and
        // connects.
        server.listen();
        server.addConnectToken(QStringLiteral("t"), QStringLiteral("u"));
        server.addSubscriptionToken(QStringLiteral("s"), kChannel);
        ClientOptions options;
        options.url = server.url();
        options.token = QStringLiteral("t");
        client = std::make_unique<RealtimeClient>(options);
        SubscriptionOptions subscriptionOptions;
        subscriptionOptions.token = QStringLiteral("s");
        subscription = client->newSubscription(kChannel, subscriptionOptions);
        subscription->subscribe();
        client->connectToServer();
        // Subscribed is the last state needed, so this one wait covers the connection as well.
        waitUntil([&] { return subscription->state() == RealtimeSubscription::State::Subscribed; });
    }
};

void BM_PublicationThroughput(benchmark::State& state) {
    Setup setup;
    const int batch = static_cast<int>(state.range(0));
    const QByteArray data = payload();
    qint64 delivered = 0;
    QObject::connect(setup.subscription, &RealtimeSubscription::publication,
                     [&](const Publication& p) { delivered += p.data.size() > 0 ? 1 : 0; });
    for (auto _ : state) {
        // The count is never reset, so targets build on it: 1000 after the first batch, 2000 after
        // the second.
        const qint64 target = delivered + batch;
        for (int i = 0; i < batch; ++i) {
            setup.server.publish(kChannel, data);
        }
        if (!waitUntil([&] { return delivered >= target; })) {
            state.SkipWithError("publications were not delivered");
            break;
        }
    }
    state.SetItemsProcessed(delivered);
    // Counts payload bytes alone, without the protocol around them.
    state.SetBytesProcessed(delivered * data.size());
}
// Wall-clock time, because waiting for the loopback uses little CPU time and would inflate the
// rates.
BENCHMARK(BM_PublicationThroughput)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PublishToSignalLatency(benchmark::State& state) {
    Setup setup;
    const QByteArray data = payload();
    Clock::time_point sentAt;
    std::vector<double> latenciesUs;
    bool arrived = false;
    QObject::connect(setup.subscription, &RealtimeSubscription::publication, [&](const Publication&) {
        // Taken inside the signal handler, so the time waitUntil needs to notice the arrival is
        // not in the sample.
        latenciesUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sentAt).count());
        arrived = true;
    });
    for (auto _ : state) {
        // Cleared before publishing; a flag left from the last round would end the wait at once.
        arrived = false;
        sentAt = Clock::now();
        setup.server.publish(kChannel, data);
        if (!waitUntil([&] { return arrived; })) {
            state.SkipWithError("publication was not delivered");
            break;
        }
    }
    if (latenciesUs.empty()) {
        return;
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    // Picks the sample at the rounded-down rank: with 5000 samples, 0.5 gives index 2499 and 0.99
    // gives 4949. The list must be sorted and not empty.
    const auto at = [&](double q) {
        return latenciesUs[static_cast<std::size_t>(q * (latenciesUs.size() - 1))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["samples"] = static_cast<double>(latenciesUs.size());
}
// A fixed iteration count, so the percentiles rest on 5000 samples.
BENCHMARK(BM_PublishToSignalLatency)->Iterations(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
