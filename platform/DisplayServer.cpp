#include "DisplayServer.h"

#include <QList>
#include <QtGlobal>

#include <cstring>
#include <xcb/xcb.h>

namespace platform {

bool shouldUseXcb(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay, const QByteArray &display)
{
    return qpaPlatform.isEmpty() && !waylandDisplay.isEmpty() && !display.isEmpty();
}

void chooseDisplayConnection()
{
    if (shouldUseXcb(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool displayOffered(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay, const QByteArray &display,
                    const std::function<bool()> &xServerAnswers)
{
    bool mayUseX = qpaPlatform.trimmed().isEmpty();
    bool mayUseWayland = mayUseX;
    for (const QByteArray &entry : qpaPlatform.split(';')) {
        // "name:option=value,…"
        const qsizetype colon = entry.indexOf(':');
        const QByteArray name = (colon < 0 ? entry : entry.left(colon)).trimmed();
        if (name.isEmpty())
            continue;
        if (name == "xcb")
            mayUseX = true;
        else if (name.startsWith("wayland"))
            mayUseWayland = true;
        else
            return true; // offscreen, minimal, vnc, eglfs, linuxfb, …
    }
    if (mayUseWayland && !waylandDisplay.isEmpty())
        return true;
    return mayUseX && !display.isEmpty() && xServerAnswers && xServerAnswers();
}

bool displayAvailable(int argc, char **argv)
{
    QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            qpa = argv[i + 1];
    const QByteArray display = qgetenv("DISPLAY");
    return displayOffered(qpa, qgetenv("WAYLAND_DISPLAY"), display, [&display] {
        xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
        const bool answers = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        return answers;
    });
}

} // namespace platform
