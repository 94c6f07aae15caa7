// How many typical method calls (a map of ten mixed values) the standard codec encodes and decodes per
// second, next to a plain memcpy of the same bytes as the limit.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ue/channels/standard_message_codec.h"
#include "ue/channels/standard_method_codec.h"

namespace {

// Times a round trip through the standard method codec, a bare copy of the same bytes, and the
// decoding of maps whose keys are deeply nested lists. typicalArguments supplies the payload for
// the first two: one encodes it afresh in each pass, the other copies the bytes that
// typicalCallBytes encoded once before its loop. The nested-key benchmark uses the message codec
// directly and builds its own input. All three report the message size, so their rates can be read
// against it.
ue::EncodableMap typicalArguments() {
    using ue::EncodableValue;
    // 300 fits a 32-bit integer, while 1 << 33 is 8589934592 and does not, so the map holds
    // integers of both widths. The entry for note has a key but an empty value.
    return ue::EncodableMap{
        {EncodableValue("startX"), EncodableValue(120.5)},
        {EncodableValue("startY"), EncodableValue(88.25)},
        {EncodableValue("endX"), EncodableValue(640.0)},
        {EncodableValue("endY"), EncodableValue(360.75)},
        {EncodableValue("duration"), EncodableValue(300)},
        {EncodableValue("repeat"), EncodableValue(int64_t(1) << 33)},
        {EncodableValue("unit"), EncodableValue("pixel")},
        {EncodableValue("modifiers"),
         EncodableValue(ue::EncodableList{EncodableValue("ctrl"), EncodableValue("shift")})},
        {EncodableValue("pressed"), EncodableValue(true)},
        {EncodableValue("note"), EncodableValue()},
    };
}

std::vector<uint8_t> typicalCallBytes() {
    const auto& codec = ue::StandardMethodCodec::instance();
    return codec.encodeMethodCall(
        ue::MethodCall("swipe", std::make_unique<ue::EncodableValue>(typicalArguments())));
}

void encodeAndDecodeMethodCall(benchmark::State& state) {
    const auto& codec = ue::StandardMethodCodec::instance();
    ue::EncodableValue arguments(typicalArguments());
    size_t bytes = 0;
    for (auto _ : state) {
        // A MethodCall takes ownership of its arguments, so each pass needs a fresh copy of the
        // map. That copy is timed together with the encoding and decoding.
        std::vector<uint8_t> encoded =
            codec.encodeMethodCall(ue::MethodCall("swipe", std::make_unique<ue::EncodableValue>(arguments)));
        auto call = codec.decodeMethodCall(encoded.data(), encoded.size());
        benchmark::DoNotOptimize(call);
        // The buffer ends with the pass, so its size is kept for the counters below. The arguments
        // never change, so the last size holds for every pass.
        bytes = encoded.size();
    }
    state.counters["calls"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["message_bytes"] = double(bytes);
}

void memcpyOfTheSameBytes(benchmark::State& state) {
    std::vector<uint8_t> source = typicalCallBytes();
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // Nothing reads the target, so the compiler is told that its memory may be observed;
        // otherwise it could drop the copy.
        benchmark::ClobberMemory();
    }
    state.counters["calls"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations() * source.size()));
    state.counters["message_bytes"] = double(source.size());
}

// Decoding a map whose three keys are lists nested `levels` deep that differ only at the bottom: each
// comparison of two keys goes all the way down. The time grows with the depth, not exponentially in it.
void decodeDeepListKeys(benchmark::State& state) {
    auto nested = [levels = state.range(0)](int32_t leaf) {
        ue::EncodableValue value(leaf);
        for (int64_t i = 0; i < levels; ++i) {
            // Wraps the value in one more list per level: two levels around leaf 1 give [[1]].
            value = ue::EncodableValue(ue::EncodableList{std::move(value)});
        }
        return value;
    };
    const auto& codec = ue::StandardMessageCodec::instance();
    // Encoded once, so the loop times decoding alone. The leaves 1, 2 and 3 keep the keys
    // distinct; equal keys would collapse into one entry.
    const std::vector<uint8_t> bytes =
        codec.encodeMessage(ue::EncodableValue(ue::EncodableMap{{nested(1), ue::EncodableValue("a")},
                                                                {nested(2), ue::EncodableValue("b")},
                                                                {nested(3), ue::EncodableValue("c")}}));
    for (auto _ : state) {
        auto value = codec.decodeMessage(bytes);
        benchmark::DoNotOptimize(value);
    }
    state.counters["message_bytes"] = double(bytes.size());
}

BENCHMARK(encodeAndDecodeMethodCall);
BENCHMARK(memcpyOfTheSameBytes);
BENCHMARK(decodeDeepListKeys)->Arg(10)->Arg(30)->Arg(60)->Arg(127);

}  // namespace

BENCHMARK_MAIN();
