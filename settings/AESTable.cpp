/*
 * Defines the table's six slot arrays, zero-filled at start, and resets each of them to that state
 * for tests.
 */
#include "AESTable.h"

namespace AES {

SlotArray<std::int64_t> x;
SlotArray<std::int64_t> y;
SlotArray<std::int64_t> w;
SlotArray<std::int64_t> h;
SlotArray<bool> isWindowOpen;
SlotArray<FirstPlace> firstPlace;

void resetTableForTesting()
{
    x.fill(0);
    y.fill(0);
    w.fill(0);
    h.fill(0);
    isWindowOpen.fill(false);
    firstPlace.fill({});
}

} // namespace AES
