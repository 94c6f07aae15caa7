// Requests per second through AuthRepository (request step, error step, envelope, model read) against
// the in-process API double, next to bare QNetworkAccessManager GETs of the same path. The last line
// gives the ratio: the pipeline's own overhead.
#include "api_server.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "testing/support/scripted_reachability.h"
#include "testing/support/wait_for.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <cstdio>
#include <map>

namespace {

using namespace tandrell;

// Sends the same authorised request through the repository and through a bare network manager, one
// at a time, and compares the two rates. Both benchmarks use the single Stack returned by stack(),
// which holds the server, an account's token and the client wired to them. RateReporter collects
// each rate as the runs are reported, and main divides them at the end.
struct Stack {
    // Members are initialised in the order they are declared, not the order of this list.
    // Reachability therefore has to stay declared before client, and client before repository,
    // because each is used to construct the later one.
    Stack()
        : logger([](std::string_view) {}),
          hooks(std::make_shared<core::SessionHooks>()),
          client(logger, std::make_shared<core::ConnectivityService>(reachability), hooks),
          repository(client, logger) {
        server.start();
        const int id = server.store().addAccount(QStringLiteral("bench@example.test"), QStringLiteral("pw"),
                                                 QStringLiteral("Bench"));
        token = server.store().issueTokens(id).accessToken.toStdString();
        // The provider captures this and reads the token when called, so the Stack must stay at
        // one address for as long as the hooks are in use.
        hooks->accessTokenProvider = [this] {
            return std::optional<std::string>(token);
        };
        // The client is constructed before the server runs, so it gets its address only here,
        // after start().
        client.updateBaseUrl(server.baseUrl());
    }

    core::LoggerRepository logger;
    // Answers without asking the system, so the gate costs what it costs in-process.
    testkit::ScriptedReachability reachability;
    std::shared_ptr<core::SessionHooks> hooks;
    testkit::ApiServer server;
    core::DioClient client;
    core::AuthRepository repository;
    std::string token;
};

Stack& stack() {
    // Built on the first call, which comes from a benchmark and so after main has created the
    // QCoreApplication.
    static Stack instance;
    return instance;
}

void BM_AuthRepositoryGetClient(benchmark::State& state) {
    auto& s = stack();
    s.server.clearRequests();
    for (auto _ : state) {
        auto client = testkit::waitFor(s.repository.getClient());
        benchmark::DoNotOptimize(client);
    }
    // This yields the items_per_second counter that RateReporter looks for; without it main has no
    // rate to compare.
    state.SetItemsProcessed(state.iterations());
}
// Much of a request is spent waiting, which CPU time would miss, so the rate is taken from the
// wall clock.
BENCHMARK(BM_AuthRepositoryGetClient)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareManagerGetClient(benchmark::State& state) {
    auto& s = stack();
    s.server.clearRequests();
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(s.server.baseUrl() + QStringLiteral("/getClient")));
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(s.token));
    for (auto _ : state) {
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        // Connected before the loop starts, so the signal that ends the wait cannot be missed.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareManagerGetClient)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints as the console does and keeps each benchmark's rate for the ratio.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) {
                // The key is the bare function name, without suffixes such as the one for real
                // time, which is why main can look it up by that name. A later run of the same
                // function replaces the earlier rate.
                rates[run.run_name.function_name] = it->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looking up a missing name gives 0, as when a filter left that benchmark out. The check below
    // then skips the line and avoids dividing by zero. Rates of 2000 and 8000 would print a ratio
    // of 0.250.
    const double pipeline = reporter.rates["BM_AuthRepositoryGetClient"];
    const double bare = reporter.rates["BM_BareManagerGetClient"];
    if (pipeline > 0 && bare > 0) {
        std::printf("requests/s through AuthRepository: %.0f, bare GETs: %.0f, ratio pipeline/bare: %.3f\n",
                    pipeline, bare, pipeline / bare);
    }
    benchmark::Shutdown();
    return 0;
}
