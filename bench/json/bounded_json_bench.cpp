// Parsing one object of many members (a hostile reply) and a page of ordinary records, through
// platform::json::parse and through the library's ordered parser. Prints nanoseconds per member in the
// "per_member" column; the bounded parse should stay flat as the object grows.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/json/bounded_json.h"

namespace {

// Compares the bounded parser with nlohmann's ordered parser on two shapes of text: one flat
// object with many members, and a list of small records. The text is generated once per benchmark
// call, and run times only the parsing passed to it. The benchmark's argument sets the size of the
// text and is also the count by which run divides the time.
std::string wideObject(int members) {
    std::string text = "{";
    for (int i = 0; i < members; ++i) {
        text += (i ? ",\"member" : "\"member") + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

// A comma goes before each record but the first, so the text is valid JSON for any count; 0 gives
// {"data":[]}.
std::string page(int records) {
    std::string text = "{\"data\":[";
    for (int i = 0; i < records; ++i) {
        text += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
                R"(,"content":"Message with a few words","createdAt":"2024-03-01T10:00:00.000Z",)"
                R"("isRead":false,"media":[],"reactionsMap":{"like":{"count":1}}})";
    }
    return text + "]}";
}

// The parser's type is a template parameter, so the timed loop calls the lambda directly, without
// a type-erased wrapper.
template <class Parse>
void run(benchmark::State& state, const std::string& text, Parse parse) {
    for (auto _ : state) {
        // The value dies at the end of each pass, so freeing the parsed tree is timed too.
        auto value = parse(text);
        benchmark::DoNotOptimize(value);
    }
    // The rate is members times iterations over time, and kInvert turns it round: 100 passes over
    // 1,000 members in 0.01 s give 100 ns. For the page benchmarks the argument counts records, so
    // there the column means time per record.
    state.counters["per_member"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BoundedWideObject(benchmark::State& state) {
    run(state, wideObject(static_cast<int>(state.range(0))),
        [](const std::string& text) { return platform::json::parse(text); });
}

void LibraryWideObject(benchmark::State& state) {
    run(state, wideObject(static_cast<int>(state.range(0))),
        [](const std::string& text) { return nlohmann::ordered_json::parse(text); });
}

void BoundedPage(benchmark::State& state) {
    run(state, page(static_cast<int>(state.range(0))),
        [](const std::string& text) { return platform::json::parse(text); });
}

void LibraryPage(benchmark::State& state) {
    run(state, page(static_cast<int>(state.range(0))),
        [](const std::string& text) { return nlohmann::ordered_json::parse(text); });
}

}  // namespace

BENCHMARK(BoundedWideObject)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
// ordered_json searches its members one by one at each insertion, so the work grows with the
// square of their number: 10,000 members take about 50 million key comparisons. The largest size
// is run for the bounded parser only.
BENCHMARK(LibraryWideObject)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BoundedPage)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibraryPage)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
