#pragma once
// Screens in desktop coordinates: the origin is the top-left corner of screen 0
// (the primary screen) and y grows downwards. Screen 0 is the primary screen,
// the others follow in the toolkit's order.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace platform {

struct ScreenInfo {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
    // The part not covered by panels and docks, in the same coordinates.
    std::int64_t availableLeft = 0, availableTop = 0, availableWidth = 0, availableHeight = 0;
};

// The screens as they are now. Without any screen (a monitor being
// re-plugged, a bare test run) one 1024 x 768 screen at the origin stands in.
std::vector<ScreenInfo> screens();

// Mouse position in the same coordinates.
struct Point {
    std::int64_t x = 0, y = 0;
};
Point mousePosition();

// Tests replace the screens with a fixed list; an empty function restores the
// real ones.
void setScreensForTesting(std::function<std::vector<ScreenInfo>()> provider);

// Whether the display server tells where a top-level window stands, for the
// toolkit's back end named (QGuiApplication::platformName()). Wayland keeps
// that to the compositor: there a window can neither be placed nor tell its
// place, and reads as standing at 0,0 wherever it is. Its size is told.
bool windowPlacesTold(std::string_view backEnd);
// The same for the back end this process runs on; true without one.
bool windowPlacesTold();

// Offset to add to toolkit global coordinates to get desktop coordinates
// (the negated top-left corner of the primary screen).
Point toolkitToDesktopOffset();

} // namespace platform
