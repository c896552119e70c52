#include "FullDrag.h"

#include "platform/X11Connection.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace FullDrag {
namespace {

// Hands the move of the window to the X window manager, which follows the
// pointer from the point that was pressed (pressedAt, in the window's own
// coordinates): the window catches up with the way the pointer has gone
// since the press and from then on keeps that point under it, on every
// screen and across screens of different scales, since the manager works
// in the screens' own pixels. False where there is no such manager.
bool handToTheX11WindowManager(QWidget *window, const QPointF &pressedAt)
{
    xcb_connection_t *x11 = platform::x11Connection();
    QWindow *handle = window->windowHandle();
    if (!x11 || !handle)
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    const xcb_atom_t moveResize = platform::internAtom(x11, "_NET_WM_MOVERESIZE");
    if (moveResize == XCB_ATOM_NONE || !platform::windowManagerSupports(x11, moveResize))
        return false;
    // The pressed point in the screens' pixels: the window's origin there,
    // and the point at the window's scale.
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        x11, xcb_translate_coordinates(x11, id, root, 0, 0), nullptr);
    if (!origin)
        return false;
    const qreal scale = handle->devicePixelRatio();
    const int x = origin->dst_x + qRound(pressedAt.x() * scale);
    const int y = origin->dst_y + qRound(pressedAt.y() * scale);
    std::free(origin);

    constexpr uint32_t kMove = 8; // _NET_WM_MOVERESIZE_MOVE
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = moveResize;
    message.data.data32[0] = static_cast<uint32_t>(x);
    message.data.data32[1] = static_cast<uint32_t>(y);
    message.data.data32[2] = kMove;
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    message.data.data32[4] = 1; // asked by an ordinary program
    // The manager takes the pointer from here on.
    xcb_ungrab_pointer(x11, XCB_CURRENT_TIME);
    xcb_send_event(x11, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(x11);
    return true;
}

// Hands the move to the window system: the X window manager, or the
// toolkit's own hand-over elsewhere (Wayland). False where neither takes it.
bool handToTheWindowSystem(QWidget *window, const QPointF &pressedAt)
{
    if (platform::x11Connection())
        return handToTheX11WindowManager(window, pressedAt);
    QWindow *handle = window->windowHandle();
    return handle && handle->startSystemMove();
}

// Whether the window system places the windows itself, so that only it can
// move one (Wayland); elsewhere the drag places the window.
bool onlyTheSystemMovesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// One per window, a child of it: sees the presses that no control took. A
// left press on the background (a second one soon after a tap included)
// only arms the move; the move starts once the pointer has gone the
// toolkit's drag distance with the button still held, so a tap (press and
// release together) never moves the window. From then on the window keeps
// the point that was pressed under the pointer, the way covered before the
// move started included.
class BackgroundDragFilter : public QObject {
public:
    explicit BackgroundDragFilter(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("FullDragFilter"));
        window->installEventFilter(this);
    }

    bool movable = false;

    void block(QWidget *control)
    {
        for (const QPointer<QWidget> &c : m_blocked)
            if (c == control)
                return;
        m_blocked.append(control);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto *press = static_cast<QMouseEvent *>(event);
            m_armed = movable && pressOnBackground(*press);
            m_moving = false;
            if (m_armed) {
                m_pressAt = press->globalPosition();
                // In the window's own coordinates, which its screen's scale
                // turns into pixels alike everywhere; the global ones jump
                // where screens of different scales meet.
                m_pressedInWindow = press->position();
                m_windowAt = m_window->pos();
            }
            return false;
        }
        case QEvent::MouseMove: {
            if (!m_armed)
                return false;
            const auto *move = static_cast<QMouseEvent *>(event);
            if (!movable || !(move->buttons() & Qt::LeftButton)) {
                m_armed = m_moving = false;
                return false;
            }
            const QPointF covered = move->globalPosition() - m_pressAt;
            if (!m_moving && covered.manhattanLength() < QApplication::startDragDistance())
                return false;
            // The window system moves the window where it can: only it knows
            // where a screen of another scale begins. Where it cannot (and
            // Wayland is not in use), the drag moves the window itself.
            if (!m_moving && handToTheWindowSystem(m_window, m_pressedInWindow)) {
                m_armed = false;
                return true;
            }
            if (onlyTheSystemMovesWindows()) {
                m_armed = false;
                return false;
            }
            m_moving = true;
            m_window->move(m_windowAt + covered.toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const bool wasMoving = m_moving;
            m_armed = m_moving = false;
            return wasMoving;
        }
        default:
            return false;
        }
    }

private:
    bool pressOnBackground(const QMouseEvent &press) const
    {
        if (press.button() != Qt::LeftButton)
            return false;
        const QWidget *child = m_window->childAt(press.position().toPoint());
        QList<const QWidget *> blocked;
        for (const QPointer<QWidget> &c : m_blocked)
            if (c)
                blocked.append(c.data());
        return shouldStartMove(child ? child : m_window, blocked);
    }

    QWidget *m_window;
    QList<QPointer<QWidget>> m_blocked;
    bool m_armed = false;
    bool m_moving = false;
    QPointF m_pressAt;
    QPointF m_pressedInWindow;
    QPoint m_windowAt;
};

BackgroundDragFilter *filterOf(QWidget *window)
{
    auto *f = dynamic_cast<BackgroundDragFilter *>(window->findChild<QObject *>(QStringLiteral("FullDragFilter"),
                                                                                Qt::FindDirectChildrenOnly));
    return f ? f : new BackgroundDragFilter(window);
}

} // namespace

void applyToWindow(QWidget *window, const QList<QWidget *> &controls)
{
    setMovable(window, true);
    for (QWidget *control : controls)
        applyRectControlBlocker(control);
}

void setMovable(QWidget *window, bool movable)
{
    if (!window)
        return;
    filterOf(window->window())->movable = movable;
}

void applyRectControlBlocker(QWidget *control)
{
    if (!control)
        return;
    filterOf(control->window())->block(control);
}

bool shouldStartMove(const QWidget *target, const QList<const QWidget *> &blocked)
{
    for (const QWidget *w = target; w; w = w->parentWidget())
        if (blocked.contains(w))
            return false;
    return true;
}

} // namespace FullDrag
