#pragma once
// What the tests see of the window kit: the handlers a window attached, and
// every handler call as it happens. The program never includes this.
#include "platform/WindowKit.h"

#include <functional>

namespace platform {

struct WindowKitTestAccess {
    // "control_Event" for each handler attached, in order.
    static QStringList attachedHandlers(const ProgramWindow &window);
    // Called with the window and "control_Event" before each handler runs;
    // empty: no trace.
    static void setHandlerTrace(std::function<void(const ProgramWindow &, const QString &)> trace);
};

} // namespace platform
