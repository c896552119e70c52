#include "Floating.h"

#include "platform/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Keeps each floating window above its owner whenever the window manager
// restacks. The hint alone does not always do it: a window manager may raise
// a dialog of the owner's family over the dialog's own transients (openbox
// does so on every click into an already active sheet). The window manager
// publishes its stacking order on the root window, so each change of it is
// seen; a floating window found below its owner is raised again.
class StackingWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit StackingWatch(xcb_connection_t *x11) : m_x11(x11)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
        m_stacking = internAtom(x11, "_NET_CLIENT_LIST_STACKING");
        // The toolkit watches the root window's properties already; the mask
        // is widened only where it does not.
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            x11, xcb_get_window_attributes(x11, m_root), nullptr);
        if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(x11, m_root, XCB_CW_EVENT_MASK, &mask);
        }
        std::free(attributes);
    }

    void track(QWidget *window, const QWidget *owner)
    {
        std::erase_if(m_pairs, [window](const Pair &p) { return !p.window || p.window == window; });
        if (owner)
            m_pairs.push_back({window, owner, 0});
        checkSoon();
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || m_pairs.empty())
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (change->window == m_root && change->atom == m_stacking)
            checkSoon();
        return false;
    }

private:
    struct Pair {
        QPointer<QWidget> window;
        QPointer<const QWidget> owner;
        int raises; // raised in a row without being seen above its owner
    };

    // Checked from the event loop, once for a burst of changes, and never
    // from inside the toolkit's handling of an X event.
    void checkSoon()
    {
        if (m_checkQueued)
            return;
        m_checkQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { check(); }, Qt::QueuedConnection);
    }

    std::vector<xcb_window_t> stackingOrder() const
    {
        return propertyValues(m_x11, m_root, m_stacking, XCB_ATOM_WINDOW, 65536);
    }

    void check()
    {
        m_checkQueued = false;
        std::erase_if(m_pairs, [](const Pair &p) { return !p.window || !p.owner; });
        std::vector<xcb_window_t> order;
        for (Pair &p : m_pairs) {
            if (!p.window->isVisible() || p.window->isMinimized() || !p.owner->isVisible())
                continue;
            if (order.empty())
                order = stackingOrder();
            const auto place = [&order](const QWidget *w) {
                const auto id = static_cast<xcb_window_t>(w->winId());
                for (std::size_t i = 0; i < order.size(); ++i)
                    if (order[i] == id)
                        return static_cast<std::ptrdiff_t>(i);
                return std::ptrdiff_t(-1);
            };
            const std::ptrdiff_t window = place(p.window), owner = place(p.owner);
            if (window < 0 || owner < 0 || window > owner) {
                p.raises = 0;
                continue;
            }
            // A window manager that keeps the owner on top anyway is not
            // asked over and over.
            if (p.raises >= 2)
                continue;
            ++p.raises;
            p.window->raise();
        }
    }

    xcb_connection_t *m_x11;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_stacking = XCB_ATOM_NONE;
    std::vector<Pair> m_pairs;
    bool m_checkQueued = false;
};

StackingWatch *g_watch = nullptr;

// Gone with the application object, before its event dispatcher.
void stopWatching()
{
    if (!g_watch)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(g_watch);
    delete g_watch;
    g_watch = nullptr;
}

StackingWatch &stackingWatch(xcb_connection_t *x11)
{
    if (!g_watch) {
        g_watch = new StackingWatch(x11);
        QCoreApplication::instance()->installNativeEventFilter(g_watch);
        qAddPostRoutine(stopWatching);
    }
    return *g_watch;
}

} // namespace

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
        stackingWatch(x11).track(window, owner);
    } else {
        xcb_delete_property(x11, id, XCB_ATOM_WM_TRANSIENT_FOR);
        stackingWatch(x11).track(window, nullptr);
    }
    xcb_flush(x11);
}

} // namespace platform
