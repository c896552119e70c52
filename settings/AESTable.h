#pragma once
// The window-geometry table: remembered Left, Top, Width and Height of the
// program's windows, one slot per window, slots 0..128.
#include "platform/Exceptions.h"
#include "platform/Screens.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace AES {

inline constexpr std::int64_t kSlotCount = 129;
inline constexpr std::int64_t kWinMain = 1;
inline constexpr std::int64_t kWinPrefs = 2;
inline constexpr std::int64_t kWinHelp = 3;

// A checked array of the table: x(2) reads or writes slot 2; a slot outside
// 0..128 raises rt::OutOfBoundsException.
template <typename T>
class SlotArray {
public:
    T &operator()(std::int64_t slot)
    {
        check(slot);
        return m_values[static_cast<std::size_t>(slot)];
    }
    const T &operator()(std::int64_t slot) const
    {
        check(slot);
        return m_values[static_cast<std::size_t>(slot)];
    }
    void fill(const T &value) { m_values.fill(value); }

private:
    static void check(std::int64_t slot)
    {
        if (slot < 0 || slot >= kSlotCount)
            throw rt::OutOfBoundsException("window slot " + std::to_string(slot) + " is out of bounds");
    }
    std::array<T, kSlotCount> m_values{};
};

// Width or height of 0 or less means: keep the window's designed size.
extern SlotArray<std::int64_t> x;
extern SlotArray<std::int64_t> y;
extern SlotArray<std::int64_t> w;
extern SlotArray<std::int64_t> h;
extern SlotArray<bool> isWindowOpen;

// Where a first start puts the window of a slot on the screen given, for
// the window's width and height (its client area's top-left corner). A
// window whose remembered place lies on no screen goes there. Empty: the
// screen's usable top-left corner.
using FirstPlace =
    std::function<platform::Point(const platform::ScreenInfo &screen, std::int64_t width, std::int64_t height)>;
extern SlotArray<FirstPlace> firstPlace;

// Back to the process-start state (all 0, all closed, no first places);
// for tests.
void resetTableForTesting();

} // namespace AES
