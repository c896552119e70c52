/*
 * Replaces malloc, calloc, realloc, free and the plain operator new and delete with versions that
 * forward to glibc's __libc_ functions. Between startCounting and stopCounting, they add or
 * subtract each block's usable size to a running total and track its peak. startCounting resets
 * both totals, so the peak is measured from that moment. Frees of blocks made earlier also
 * subtract.
 */
#include "HeapCounter.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void __libc_free(void *);
}

namespace {
// Relaxed is enough: a count is read only after the threads that took part
// in the run have been joined.
std::atomic<bool> counting = false;
std::atomic<std::ptrdiff_t> liveBytes = 0;
std::atomic<std::ptrdiff_t> peakBytes = 0;

void *counted(void *p)
{
    if (counting.load(std::memory_order_relaxed) && p) {
        // The block's usable size can exceed the request. uncount uses the same measure, so an
        // allocation and its free cancel exactly.
        const auto size = static_cast<std::ptrdiff_t>(malloc_usable_size(p));
        const std::ptrdiff_t live = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
        std::ptrdiff_t peak = peakBytes.load(std::memory_order_relaxed);
        // On failure, compare_exchange_weak reloads peak, so the loop ends once peak is at least
        // live.
        while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
        }
    }
    return p;
}

void uncount(void *p)
{
    if (counting.load(std::memory_order_relaxed) && p)
        liveBytes.fetch_sub(static_cast<std::ptrdiff_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}
} // namespace

namespace heap {

void startCounting()
{
    liveBytes = 0;
    peakBytes = 0;
    counting = true;
}

std::ptrdiff_t stopCounting()
{
    counting = false;
    return peakBytes;
}

} // namespace heap

extern "C" {
void *malloc(std::size_t n)
{
    return counted(__libc_malloc(n));
}
void *calloc(std::size_t n, std::size_t size)
{
    return counted(__libc_calloc(n, size));
}
void free(void *p)
{
    uncount(p);
    __libc_free(p);
}
void *realloc(void *p, std::size_t n)
{
    // The old block is uncounted and the result counted anew, even when realloc returns the same
    // pointer.
    uncount(p);
    return counted(__libc_realloc(p, n));
}
}

void *operator new(std::size_t n)
{
    // A zero-size request asks for one byte, so each call yields its own non-null pointer.
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
