#pragma once
// Heap use of the benchmarks, counted only while a memory run asks for it.
// HeapCounter.cpp replaces malloc and operator new/delete of the benchmark
// that links it, so every allocation is seen, the toolkit's strings too; the
// timed runs pay one untaken branch per allocation and nothing more.
#include <cstddef>
#include <utility>

namespace heap {

void startCounting();
// The peak of the bytes held beyond what was held at startCounting().
std::ptrdiff_t stopCounting();

// The peak of the bytes that run() holds beyond what was there before it.
template <class Run>
std::ptrdiff_t peakOf(Run &&run)
{
    startCounting();
    std::forward<Run>(run)();
    return stopCounting();
}

} // namespace heap
