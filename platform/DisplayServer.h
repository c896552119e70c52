#pragma once
// Choice of the display connection, made before the toolkit starts: without
// a display it would abort the process. Under Wayland a program can neither
// read nor set its windows' positions, so remembered window positions would
// be lost; when an X display is offered as well (XWayland), the program
// uses it.
#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

namespace platform {

// What the display servers answer, asked only when the choice depends on it.
struct DisplayProbes {
    // The X server that DISPLAY names accepts a connection.
    std::function<bool()> xServerAnswers;
    // The toolkit's Wayland back end is installed and the compositor that
    // WAYLAND_DISPLAY names (wayland-0 when unset) accepts a connection.
    std::function<bool()> waylandAnswers;
};

// The names of the back ends in a QT_QPA_PLATFORM value
// ("name:option=value,…;…"), in order.
QList<QByteArray> backEndNames(const QByteArray &value);

// The back ends for the toolkit to try (a QT_QPA_PLATFORM value), given the
// ones asked for (QT_QPA_PLATFORM or -platform, a ';'-separated list, empty
// when none), the environment's WAYLAND_DISPLAY and DISPLAY, and what the
// servers answer. A choice asked for stands when one of its back ends can
// open: X with a server that answers, Wayland with a compositor that
// answers, or one that needs no display server (offscreen, minimal, vnc,
// …). Without one: X when its server answers (also beside Wayland), else
// Wayland when its compositor answers. Nothing when no back end can open.
std::optional<QByteArray> chooseBackEnd(const QByteArray &asked, const QByteArray &waylandDisplay,
                                        const QByteArray &display, const DisplayProbes &probes);

// Why no back end can open, as found when the choice failed: what was asked
// for and how, and what each display server answered.
struct NoDisplay {
    // The back ends asked for (a QT_QPA_PLATFORM value), empty when none.
    QByteArray asked;
    // Asked for by the -platform option rather than QT_QPA_PLATFORM.
    bool askedByOption = false;
    // DISPLAY (or -display) and WAYLAND_DISPLAY as the program found them.
    QByteArray display, waylandDisplay;
    // DISPLAY names an X server that accepts a connection.
    bool xServerAnswers = false;
    // The toolkit's Wayland back end is installed.
    bool waylandBackEndInstalled = false;
    // The compositor WAYLAND_DISPLAY names (wayland-0 when unset) accepts a
    // connection.
    bool compositorAnswers = false;
};

// chooseBackEnd for this process: its environment, its -platform and
// -display arguments and the real servers; when nothing was asked for,
// QT_QPA_PLATFORM is set to the choice. When there is no display to open,
// what was asked for and what the servers answered. Call before the
// QApplication is built.
std::optional<NoDisplay> chooseDisplay(int argc, char **argv);

// The name of the X display the toolkit is connected to, as it was opened
// (from -display, else DISPLAY), for connections of the program's own to
// the same display; empty on another display server. When the toolkit
// does not tell, DISPLAY.
QByteArray toolkitX11Display();

// When the connection to the X server breaks (the server ended, a remote
// session was lost), the toolkit ends the process itself, with exit(1).
// Once this is called, such an end is made here instead, as the toolkit
// tells the break on the UI thread: beforeEnd runs first, with the program
// still whole, and the process ends with exitCode at once. Call once the
// toolkit's application object exists.
void onDisplayLost(std::function<void()> beforeEnd, int exitCode);

} // namespace platform
