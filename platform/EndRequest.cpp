/*
 * One lock-free atomic flag, set by requestEnd (also from a signal handler) and read by
 * endRequested on any thread; it is never cleared.
 */
#include "EndRequest.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> g_endRequested = false;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

} // namespace

void requestEnd() noexcept
{
    // Relaxed order: no other data is published with the flag.
    g_endRequested.store(true, std::memory_order_relaxed);
}

bool endRequested() noexcept
{
    return g_endRequested.load(std::memory_order_relaxed);
}

} // namespace platform
