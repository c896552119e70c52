#include "ScaleChange.h"

#include "platform/WindowFrame.h"
#include "platform/X11Connection.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr char kWatchedProperty[] = "spinaczKeepsSizeAcrossScreens";

class ScreenChangeWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
                keepSizeAcrossScreens(widget);
        return false;
    }
};

// The point of the window, in its client coordinates at the scale it is
// seen in (its size `seen`), that lies under the pointer now, when the
// pointer lies over the window or its frame. Under X11 it is read in the
// screens' own pixels: the window manager, which moves a dragged window,
// keeps the pressed point under the pointer in those, and the toolkit's
// coordinates of the window may already be those of the new scale.
std::optional<QPointF> pointUnderPointer(QWidget *window, const QSize &seen)
{
    const QMargins frame = frameMargins(window);
    const QRectF reach = QRectF(QPointF(0, 0), QSizeF(seen)).marginsAdded(QMarginsF(frame));
    QPointF at;
    if (xcb_connection_t *x11 = x11Connection()) {
        const auto id = static_cast<xcb_window_t>(window->winId());
        xcb_query_pointer_reply_t *pointer = xcb_query_pointer_reply(x11, xcb_query_pointer(x11, id), nullptr);
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, id), nullptr);
        const bool known = pointer && pointer->same_screen && geometry && geometry->width > 0 && seen.width() > 0;
        if (known) {
            const qreal scale = qreal(geometry->width) / seen.width();
            at = QPointF(pointer->win_x / scale, pointer->win_y / scale);
        }
        std::free(pointer);
        std::free(geometry);
        if (!known)
            return std::nullopt;
    } else {
        at = QPointF(QCursor::pos() - window->geometry().topLeft());
    }
    if (!reach.contains(at))
        return std::nullopt;
    return at;
}

} // namespace

QRect placedOnScreen(const QRect &client, const QMargins &frame, const QRect &available, const QSize &minimum,
                     const std::optional<HeldPoint> &held)
{
    QRect placed = client;
    if (held)
        placed.moveTopLeft(held->pointer - held->inWindow.toPoint());
    // The client area may take what the frame leaves of the available area.
    const QSize room = available.marginsRemoved(frame).size();
    placed.setSize(placed.size().boundedTo(room).expandedTo(minimum));
    QRect whole = placed.marginsAdded(frame);
    // The bottom-right edge first, then the top-left one, which wins.
    whole.moveRight(std::min(whole.right(), available.right()));
    whole.moveBottom(std::min(whole.bottom(), available.bottom()));
    whole.moveLeft(std::max(whole.left(), available.left()));
    whole.moveTop(std::max(whole.top(), available.top()));
    return whole.marginsRemoved(frame);
}

void keepSizeAcrossScreens(QWidget *window)
{
    if (!window)
        return;
    window->winId();
    QWindow *handle = window->windowHandle();
    // Watched once for each native window: a new parent may bring a new one.
    if (!handle || window->property(kWatchedProperty).value<QObject *>() == handle)
        return;
    window->setProperty(kWatchedProperty, QVariant::fromValue<QObject *>(handle));
    QObject::connect(handle, &QWindow::screenChanged, window, [window](QScreen *) {
        // The screen is told before the toolkit gives the window its size in
        // the new scale: the size now is the one the user saw, and the
        // point under the pointer the one the user holds. The size comes
        // back once the toolkit is done, within the window's limits, and
        // the window stays on its new screen with that point under the
        // pointer.
        const QSize seen = window->size();
        const std::optional<QPointF> held = pointUnderPointer(window, seen);
        QPointer<QWidget> guarded(window);
        QTimer::singleShot(0, window, [guarded, seen, held] {
            if (!guarded)
                return;
            // A screen of the same scale: the size is the same, and the
            // window stays where the user puts it, across screens' edges too.
            if (guarded->size() == seen)
                return;
            const QSize kept = seen.expandedTo(guarded->minimumSize()).boundedTo(guarded->maximumSize());
            QScreen *screen = guarded->screen();
            if (!screen) {
                if (guarded->size() != kept)
                    guarded->resize(kept);
                return;
            }
            const QRect client(guarded->geometry().topLeft(), kept);
            const std::optional<HeldPoint> grip = held ? std::optional<HeldPoint>(HeldPoint{*held, QCursor::pos()})
                                                       : std::nullopt;
            const QRect placed = placedOnScreen(client, frameMargins(guarded), screen->availableGeometry(),
                                                guarded->minimumSize(), grip);
            if (guarded->geometry() != placed)
                guarded->setGeometry(placed);
        });
    });
}

void keepSizesAcrossScreens(QGuiApplication &app)
{
    app.installEventFilter(new ScreenChangeWatch(&app));
}

} // namespace platform
