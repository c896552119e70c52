#pragma once
// Launch feedback across instances. A desktop that starts the program waits
// for the launch to show a window (a busy cursor meanwhile) and lets only
// that launch's window take the focus. When a second launch hands over to
// the instance already running, it passes its startup id (X11) or its
// activation token (Wayland) along, and the running instance raises its
// window for that launch and ends the feedback.
#include <QByteArray>
#include <QVariantMap>

class QWidget;

namespace platform {

// The platform data of org.freedesktop.Application.Activate for a launch:
// "desktop-startup-id" for the X11 startup id, "activation-token" for the
// Wayland token; empty ones are left out.
QVariantMap launchPlatformData(const QByteArray &startupId, const QByteArray &activationToken);

// The running instance: the launch that asked it to come forward. The next
// window raised uses it; it is used once.
void setPendingLaunch(const QVariantMap &platformData);
// Shows the window (restored when minimised), brings it forward and gives
// it the focus, for the pending launch when there is one.
void raiseWindow(QWidget *window);
// Ends the pending launch's feedback even when no window came forward.
void endPendingLaunch();

// While one lives, a window the program opens shows without taking the
// focus or coming over the window that has it: for a start by the session
// bus, and for a window opened for another program's request.
class QuietOpening {
public:
    QuietOpening();
    ~QuietOpening();
    QuietOpening(const QuietOpening &) = delete;
    QuietOpening &operator=(const QuietOpening &) = delete;
};

// Shows a window that has not been shown yet: quietly while a QuietOpening
// lives, else as usual.
void showNewWindow(QWidget *window);

} // namespace platform
