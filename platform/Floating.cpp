#include "Floating.h"

#include "platform/X11Connection.h"

#include <QWidget>

namespace platform {

QWidget *ownerFor(QWidget *active)
{
    QWidget *owner = active ? active->window() : nullptr;
    while (owner && owner->windowType() != Qt::Window && owner->windowType() != Qt::Dialog && owner->parentWidget())
        owner = owner->parentWidget()->window();
    return owner;
}

void floatAbove(QWidget *window, const QWidget *owner)
{
    xcb_connection_t *x11 = x11Connection();
    if (!window || !x11 || !window->isVisible())
        return;
    // The toolkit would make it a child of the owner for modality as well,
    // so that a sheet on the owner would lock it: the hint goes straight to
    // the window manager instead.
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (owner && owner != window && owner->isVisible()) {
        const auto ownerId = static_cast<xcb_window_t>(owner->winId());
        xcb_change_property(x11, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &ownerId);
    } else {
        xcb_delete_property(x11, id, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(x11);
}

} // namespace platform
