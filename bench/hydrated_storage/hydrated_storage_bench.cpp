// Figures for the persisted-state store over a temporary application-support directory.
#include "core/storage/isar_hydrated_storage.h"
#include "platform/state/persisted_state_holder.h"
#include "platform/system/application_support_directory.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::state::Json;
using tandrell::core::IsarHydratedStorage;

// Times cached reads, awaited writes, bursts of writes and publishes through a state holder. Each
// benchmark names its own directory, and this function empties it before opening the store, so no
// run sees the data of an earlier one. The first three store the JSON from sessionState, while the
// last lets a holder encode a small Counter through CounterCodec. The directory lies under the
// application-support path, so main has to redirect that path before the benchmarks run.
std::shared_ptr<IsarHydratedStorage> openFresh(const char* name) {
    const QString directory =
        QDir(platform::system::ApplicationSupportDirectory::path()).filePath(QString::fromLatin1(name));
    QDir(directory).removeRecursively();
    return ::tandrell::testkit::waitFor(IsarHydratedStorage::open(directory, {}));
}

// A session-sized state: a dozen members, a few push tokens.
Json sessionState(int generation) {
    // Only clientId depends on the generation, so successive states differ while their size stays
    // almost the same: going from 9 to 10 adds one digit.
    Json tokens = Json::array();
    for (int i = 0; i < 3; ++i) {
        tokens.push_back(Json{{"token", "desktop-reachability:" + std::to_string(i)}, {"type", "windows"}});
    }
    return Json{{"isLoggedIn", true},
                {"isEmailVerified", true},
                {"clientId", generation},
                {"clientName", "Ann Example"},
                {"clientEmail", "ann@example.com"},
                {"profilePicture", Json{{"fileUrl", "https://files.example.com/p/123.jpg"}}},
                {"createdAt", "2026-01-02T03:04:05.000Z"},
                {"localPushMessageTokens", tokens},
                {"isDeveloper", false}};
}

void BM_ReadFromCache(benchmark::State& state) {
    auto store = openFresh("bench_read");
    ::tandrell::testkit::waitFor(store->write(QStringLiteral("AuthCubit"), sessionState(1)));
    // The write above has completed by now, so every read finds its key.
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->read(QStringLiteral("AuthCubit")));
    }
}
BENCHMARK(BM_ReadFromCache);

// One write until its transaction is committed (synchronous=FULL: includes the disk flush).
void BM_AwaitedWrite(benchmark::State& state) {
    auto store = openFresh("bench_awaited");
    int generation = 0;
    for (auto _ : state) {
        ::tandrell::testkit::waitFor(store->write(QStringLiteral("AuthCubit"), sessionState(++generation)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AwaitedWrite)->Unit(benchmark::kMicrosecond);

// A burst of writes given without waiting, as state holders do, timed until the last one is on disk.
void BM_WriteBurst(benchmark::State& state) {
    auto store = openFresh("bench_burst");
    const auto burst = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<QCoro::Task<void>> writes;
        writes.reserve(static_cast<std::size_t>(burst));
        for (int i = 0; i < burst; ++i) {
            // A QCoro coroutine starts running when it is called, so the writes are issued here,
            // back to back. The tasks are kept because their completion is awaited below.
            writes.push_back(store->write(QStringLiteral("CallCubit"), sessionState(i)));
        }
        // The pass ends only when every task has finished, so no write of one burst runs on into
        // the next. Tasks can only be moved, hence the std::move.
        for (auto& write : writes) {
            ::tandrell::testkit::waitFor(std::move(write));
        }
    }
    // Counts single writes, not bursts: 5 passes of 100 make 500 items.
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_WriteBurst)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

struct Counter {
    int value = 0;
    bool operator==(const Counter&) const = default;
};
// Both directions have to use the same key: Counter{7} becomes {"value": 7} and is read back from
// that member.
struct CounterCodec {
    static Json toJson(const Counter& c) { return Json{{"value", c.value}}; }
    static Counter fromJson(const Json& j) { return Counter{j.at("value").get<int>()}; }
};

// What a publish costs the event-loop thread: equality, encoding, cache update, queuing the write.
void BM_PersistedPublish(benchmark::State& state) {
    auto store = openFresh("bench_publish");
    platform::state::PersistedStateHolder<Counter, CounterCodec> holder(QStringLiteral("Counter"), Counter{},
                                                                        store);
    int value = 0;
    for (auto _ : state) {
        // The first publish carries 1 and the holder began with 0, so no publish equals the state
        // before it and none can be passed over as unchanged.
        holder.publish(Counter{++value});
    }
    // Outside the timed loop: let the queued writes land before the store closes.
    ::tandrell::testkit::waitFor(store->write(QStringLiteral("flush"), Json(true)));
}
// The loop does not wait for its writes, so a fixed count limits how many can queue up; left to
// itself, the library would choose the number from the speed of the publish.
BENCHMARK(BM_PersistedPublish)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Has to outlive the benchmarks, since their stores lie inside it; the directory is removed
    // when main returns.
    QTemporaryDir root;
    // Set before the first store opens, because openFresh asks for the support path on each call.
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("TandrellBench"));
    QCoreApplication::setApplicationName(QStringLiteral("storage"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
