#include "SessionLink.h"

#include "platform/SystemLog.h"

#include <X11/ICE/ICElib.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {
namespace {

void onConnectionLost(IceConn connection)
{
    // The connection is dead and the ICE library reads it no more, but its
    // socket, at its end, would wake the toolkit's watcher without pause: a
    // descriptor that never wakes takes the socket's number, and is closed
    // with the connection when the program ends.
    const int socket = IceConnectionNumber(connection);
    const int quiet = ::eventfd(0, EFD_CLOEXEC);
    if (socket >= 0 && quiet >= 0)
        ::dup3(quiet, socket, O_CLOEXEC);
    if (quiet >= 0)
        ::close(quiet);
    systemLog(QStringLiteral("Utracono połączenie z menedżerem sesji; program działa dalej bez niego."));
}

} // namespace

void keepRunningWithoutSessionManager()
{
    IceSetIOErrorHandler(onConnectionLost);
}

} // namespace platform
