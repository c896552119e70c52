#pragma once
// The system alert sound of the main window, which it gives its text area
// too. Only the main window and the tests, which count the beeps, include
// this.
#include <functional>

namespace mainwindow {

extern std::function<void()> beep;

} // namespace mainwindow
