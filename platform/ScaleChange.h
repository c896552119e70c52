#pragma once
// Windows moved between screens of different scales. Under X11 the toolkit
// keeps a window's size in device pixels when it moves to a screen of
// another scale, so a window taken from a 1x screen to a 2x one would end at
// half its size, under its minimum, and the other way past its maximum.
#include <QMargins>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <optional>

class QGuiApplication;
class QWidget;

namespace platform {

// Every window of the program keeps its size in device-independent pixels,
// within its minimum and maximum, when it moves to another screen (once the
// toolkit's changes of screen have settled, a moment later). Grown or
// shrunk so, it stays within the new screen's available area, its frame
// included, and the point of it that was under the pointer (where the user
// dragged it by) stays under the pointer as far as that area allows.
void keepSizesAcrossScreens(QGuiApplication &app);

// The same for one window, from now on (the window is created if it is not).
void keepSizeAcrossScreens(QWidget *window);

// A point of a window held under the pointer: the point in the window's
// client coordinates and where the pointer is in global coordinates.
struct HeldPoint {
    QPointF inWindow;
    QPoint pointer;
};

// Where a window whose scale changed goes: its client area of the given
// size, placed so that the held point lies under the pointer (without one,
// where it stands); then made smaller (not below the minimum) where the
// whole window, its frame around it, is larger than the available area,
// and moved the least that brings it whole into that area. A window that
// cannot fit keeps its frame's top-left corner, its title bar, inside.
QRect placedOnScreen(const QRect &client, const QMargins &frame, const QRect &available, const QSize &minimum,
                     const std::optional<HeldPoint> &held);

} // namespace platform
