#include "HeapCounter.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void __libc_free(void *);
}

namespace {
bool counting = false; // the benchmarks run on one thread
std::ptrdiff_t liveBytes = 0;
std::ptrdiff_t peakBytes = 0;

void *counted(void *p)
{
    if (counting && p) {
        liveBytes += static_cast<std::ptrdiff_t>(malloc_usable_size(p));
        peakBytes = std::max(peakBytes, liveBytes);
    }
    return p;
}

void uncount(void *p)
{
    if (counting && p)
        liveBytes -= static_cast<std::ptrdiff_t>(malloc_usable_size(p));
}
} // namespace

namespace heap {

void startCounting()
{
    liveBytes = peakBytes = 0;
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
    uncount(p);
    return counted(__libc_realloc(p, n));
}
}

void *operator new(std::size_t n)
{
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
