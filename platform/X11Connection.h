#pragma once
// The toolkit's X connection, for the few window-manager hints Qt does not set.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// The 32-bit values (at most that many) of a window's property of the type;
// none when the window has no such property or one of another type.
inline std::vector<std::uint32_t> propertyValues(xcb_connection_t *x11, xcb_window_t window, xcb_atom_t property,
                                                 xcb_atom_t type, std::uint32_t most)
{
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(x11,
                                                             xcb_get_property(x11, 0, window, property, type, 0, most),
                                                             nullptr);
    if (reply && reply->type == type && reply->format == 32) {
        const auto *words = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        values.assign(words, words + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// Whether the running X window manager names the hint among those it
// supports (_NET_SUPPORTED on the root window).
inline bool windowManagerSupports(xcb_connection_t *x11, xcb_atom_t hint)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    const std::vector<std::uint32_t> supported = propertyValues(x11, root, internAtom(x11, "_NET_SUPPORTED"),
                                                                XCB_ATOM_ATOM, 4096);
    return std::find(supported.begin(), supported.end(), hint) != supported.end();
}

} // namespace platform
