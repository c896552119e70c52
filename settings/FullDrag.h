#pragma once
// Makes a window movable by dragging its background, while a press on each
// of the chosen controls stays with that control. The move starts only once
// the pointer has gone the toolkit's drag distance with the left button
// held (after any press, one soon after a tap too); a press and release in
// place (a tap) leaves the window where it is. While it moves, the point
// pressed stays under the pointer. Once the drag distance is gone the move
// is handed to the window system (the X window manager, or Wayland's
// compositor), which keeps that point under the pointer on screens of any
// scale; where none takes it, the drag moves the window itself.
#include <QList>

class QWidget;

namespace FullDrag {

// Makes the window movable by its background and keeps the listed controls'
// presses for them. A nil window or control is skipped.
void applyToWindow(QWidget *window, const QList<QWidget *> &controls = {});

// Turns moving by the background on or off for the window (nil: nothing).
void setMovable(QWidget *window, bool movable);

// A press on the control (or anything inside it) never moves its window.
void applyRectControlBlocker(QWidget *control);

// Whether a left press that reached the window's background at the widget
// `target` (the window itself, or a child that left the press unhandled)
// may start moving the window once dragged: not when the target is a
// blocked control or lies inside one.
bool shouldStartMove(const QWidget *target, const QList<const QWidget *> &blocked);

} // namespace FullDrag
