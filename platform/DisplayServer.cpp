#include "DisplayServer.h"

#include <QtGlobal>

namespace platform {

bool shouldUseXcb(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay,
                  const QByteArray &display)
{
    return qpaPlatform.isEmpty() && !waylandDisplay.isEmpty() && !display.isEmpty();
}

void chooseDisplayConnection()
{
    if (shouldUseXcb(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace platform
