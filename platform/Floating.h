#pragma once
// A window that floats above one window of the program: the window manager
// keeps it above its owner and minimises it with it, while every window
// opened later, and every other program's window, may stand above it.
class QWidget;

namespace platform {

// The window a floating window belongs to when it is asked for from the
// active window: that window, an ordinary window or a sheet (a dialog); for
// any other kind (a tool window, a popup) the window it belongs to; nullptr
// when none of the program's windows is active.
QWidget *ownerFor(QWidget *active);

// Keeps the shown window above its owner (nullptr: above none), also after
// the window manager restacks the owner's windows. Input and modality are not
// affected: a sheet on the owner leaves the floating window usable. Effective
// on X11; elsewhere the window stays ordinary.
void floatAbove(QWidget *window, const QWidget *owner);

} // namespace platform
