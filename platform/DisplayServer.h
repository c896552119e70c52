#pragma once
// Choice of the display connection. Under Wayland a program can neither read
// nor set its windows' positions, so remembered window positions would be
// lost; when an X display is offered as well (XWayland), the program uses it.
#include <QByteArray>

#include <functional>

namespace platform {

// Whether to ask Qt for its X11 back end, given the environment's
// QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY (empty when unset). An
// explicit choice of back end by the user always stands.
bool shouldUseXcb(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay, const QByteArray &display);

// Sets QT_QPA_PLATFORM=xcb when shouldUseXcb says so. Call before the
// QApplication is built.
void chooseDisplayConnection();

// Whether the toolkit will find a display to open, given the back ends
// asked for (QT_QPA_PLATFORM or -platform, a ';'-separated list), the
// environment's WAYLAND_DISPLAY and DISPLAY, and whether the X server
// named by DISPLAY answers (asked only when it decides). A back end that
// needs no display server (offscreen, minimal, vnc, …) counts as one.
bool displayOffered(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay, const QByteArray &display,
                    const std::function<bool()> &xServerAnswers);

// displayOffered for this process: its environment, its -platform argument
// and a connection tried to the X server. Call before the QApplication is
// built: without a display the toolkit aborts the process.
bool displayAvailable(int argc, char **argv);

} // namespace platform
