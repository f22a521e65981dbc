// Micro-benchmarks of the per-keystroke computations: naming a key and rendering a time.
#include "clock/clock_text.h"
#include "keys/key_names.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Every word of the table, in table order, then as many words it does not hold.
std::vector<std::uint16_t> lookupWords() {
    std::vector<std::uint16_t> words;
    for (const auto& row : typvue::keyNameTable) {
        words.push_back(row.keyWord);
        words.push_back(static_cast<std::uint16_t>(row.keyWord ^ 0x00FF));
    }
    return words;
}

void lookupKeyNameBench(benchmark::State& state) {
    const std::vector<std::uint16_t> words = lookupWords();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(typvue::lookupKeyName(words[i]));
        i = i + 1 == words.size() ? 0 : i + 1;
    }
}
BENCHMARK(lookupKeyNameBench);

void formatTickTimeBench(benchmark::State& state) {
    std::array<char, 11> text{};
    std::uint32_t ticks = 163840;
    for (auto _ : state) {
        typvue::formatTickTime(ticks, text);
        benchmark::DoNotOptimize(text);
        ticks += 3;
    }
}
BENCHMARK(formatTickTimeBench);

} // namespace

BENCHMARK_MAIN();
