// The phrase search on hostile lists, where entries share long beginnings or
// lie inside one another, over texts made of one letter: the time of a call
// and, in runs of their own that are not timed, the peak memory a call takes
// beyond its input, as a multiple of the text's size.
//
//  - 256 phrases of 100 "a" and a number, over 1 MB of "a" (none is found);
//  - one phrase of n/2 "a" and a "b", over n "a" (not found either);
//  - the phrases "aa", "aaa" … "aaaaaaaaa" over 16 MB of "a", in that order
//    and longest first (every place holds all of them).
#include "HeapCounter.h"
#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

engine::Options phrases(std::vector<std::string> list)
{
    engine::Options o;
    o.addNonBreakingSpaces = o.zawszeŁącz = true;
    o.frazy = std::move(list);
    return o;
}

engine::Options sharedBeginnings()
{
    std::vector<std::string> list;
    for (int k = 0; k < 256; ++k)
        list.push_back(std::string(100, 'a') + std::to_string(k));
    return phrases(std::move(list));
}

engine::Options nested(bool longestFirst)
{
    std::vector<std::string> list;
    for (std::size_t length = 2; length <= 9; ++length)
        list.push_back(std::string(length, 'a'));
    if (longestFirst)
        std::reverse(list.begin(), list.end());
    return phrases(std::move(list));
}

void run(benchmark::State &st, const std::string &text, const engine::Options &options)
{
    for (auto _ : st) {
        engine::State state;
        std::string result = engine::zepnijZnaki(text, options, state);
        benchmark::DoNotOptimize(result);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}

void peak(benchmark::State &st, const std::string &text, const engine::Options &options)
{
    std::ptrdiff_t peakExtra = 0;
    for (auto _ : st) {
        engine::State state;
        std::string result;
        peakExtra = std::max(peakExtra, heap::peakOf([&] { result = engine::zepnijZnaki(text, options, state); }));
        benchmark::DoNotOptimize(result);
    }
    st.counters["peak_memory_x"] = static_cast<double>(peakExtra) / static_cast<double>(text.size());
}

void BM_SharedBeginnings(benchmark::State &st)
{
    run(st, std::string(1 << 20, 'a'), sharedBeginnings());
}

// Argument: n in KB.
void BM_LongPhrase(benchmark::State &st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0)) << 10;
    run(st, std::string(n, 'a'), phrases({std::string(n / 2, 'a') + "b"}));
}

// Argument: 1 for the longest phrase first.
void BM_Nested(benchmark::State &st)
{
    run(st, std::string(16 << 20, 'a'), nested(st.range(0) == 1));
}
void BM_Memory_Nested(benchmark::State &st)
{
    peak(st, std::string(16 << 20, 'a'), nested(st.range(0) == 1));
}
void BM_Memory_SharedBeginnings(benchmark::State &st)
{
    peak(st, std::string(1 << 20, 'a'), sharedBeginnings());
}

} // namespace

BENCHMARK(BM_SharedBeginnings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongPhrase)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nested)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_SharedBeginnings)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_Nested)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
