#pragma once
// Choice of the display connection. Under Wayland a program can neither read
// nor set its windows' positions, so remembered window positions would be
// lost; when an X display is offered as well (XWayland), the program uses it.
#include <QByteArray>

namespace platform {

// Whether to ask Qt for its X11 back end, given the environment's
// QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY (empty when unset). An
// explicit choice of back end by the user always stands.
bool shouldUseXcb(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay,
                  const QByteArray &display);

// Sets QT_QPA_PLATFORM=xcb when shouldUseXcb says so. Call before the
// QApplication is built.
void chooseDisplayConnection();

} // namespace platform
