#include "platform/ThreadHandOver.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void giveFreedMemoryBack()
{
#if defined(__GLIBC__)
    runOnPool([] { malloc_trim(0); });
#endif
}

void keepFreedMemoryShort()
{
#if defined(__GLIBC__)
    // glibc's own starting values, set so they stay.
    constexpr int kLargeBlock = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    mallopt(M_TRIM_THRESHOLD, kLargeBlock);
#endif
}

} // namespace platform
