#pragma once
// The toolkit's X connection, for the few window-manager hints Qt does not set.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

// The X connection of the toolkit, or nullptr on another display server.
inline xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atom of a name on the connection, made when the server has none yet;
// XCB_ATOM_NONE when the server does not answer.
inline xcb_atom_t internAtom(xcb_connection_t *x11, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        x11, xcb_intern_atom(x11, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace platform
