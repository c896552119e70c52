#pragma once
// Windows moved between screens of different scales. Under X11 the toolkit
// keeps a window's size in device pixels when it moves to a screen of
// another scale, so a window taken from a 1x screen to a 2x one would end at
// half its size, under its minimum, and the other way past its maximum.
class QGuiApplication;
class QWidget;

namespace platform {

// Every window of the program keeps its size in device-independent pixels,
// within its minimum and maximum, when it moves to another screen.
void keepSizesAcrossScreens(QGuiApplication &app);

// The same for one window, from now on (the window is created if it is not).
void keepSizeAcrossScreens(QWidget *window);

} // namespace platform
