#include "ScaleChange.h"

#include "platform/WindowFrame.h"
#include "platform/X11Connection.h"

#include <QCursor>
#include <QElapsedTimer>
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

constexpr char kSettleProperty[] = "spinaczScaleSettle";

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

// Keeps one window's size across a change of scale. The toolkit may hand a
// window between screens more than once before it settles (a window made
// on one screen and shown on another of another scale): the size and the
// point under the pointer are taken at the first change, the size comes
// back once the changes have settled, on the screen the window ends on.
class ScaleSettle : public QObject {
public:
    explicit ScaleSettle(QWidget *window) : QObject(window), m_window(window)
    {
        m_settle.setSingleShot(true);
        m_settle.setInterval(kSettleMs);
        connect(&m_settle, &QTimer::timeout, this, &ScaleSettle::settled);
    }

    // Follows the window's native window, which a new parent may replace.
    void watch(QWindow *handle)
    {
        if (m_handle == handle)
            return;
        if (m_handle)
            disconnect(m_handle, nullptr, this, nullptr);
        m_handle = handle;
        connect(handle, &QWindow::screenChanged, this, &ScaleSettle::screenChanged);
    }

    void screenChanged()
    {
        // The screen is told before the toolkit gives the window its size
        // in the new scale: the size now is the one the user saw, and the
        // point under the pointer the one the user holds.
        if (!m_settle.isActive()) {
            m_seen = m_window->size();
            // A window that changes screens as it opens (placed there by
            // the program) is held by nobody, wherever the pointer rests.
            m_opening = !(m_shown.isValid() && m_shown.hasExpired(kOpeningMs));
            m_held = m_opening ? std::nullopt : pointUnderPointer(m_window, m_seen);
        }
        m_settle.start();
    }

    // The window has just been shown (again), where the program put it, or
    // where the toolkit and the window manager are to place it.
    void shown()
    {
        m_shown.start();
        m_opened = m_window->geometry();
        m_openedFrame = frameMargins(m_window);
        m_openedInPlace = m_window->testAttribute(Qt::WA_Moved);
    }

private:
    // How long the toolkit's changes of screen are let settle.
    static constexpr int kSettleMs = 150;
    // How long after it shows a window is still opening: no one can have
    // taken hold of it yet.
    static constexpr qint64 kOpeningMs = 1000;

    void settled()
    {
        // A window the program placed, changing screens as it opens, ends
        // where it was put, as large as it was: the places, sizes and frames
        // the toolkit reports while it moves an opening window between
        // screens belong to neither scale. Any other window keeps the size
        // it was seen at, where it stands now.
        const bool placedOpening = m_opening && m_openedInPlace;
        // Nothing to do for one still where it was put, or on a screen of
        // the same scale: the size is the same, and the window stays where
        // the user puts it, across screens' edges too.
        if (placedOpening ? m_window->geometry() == m_opened : m_window->size() == m_seen)
            return;
        const QSize size = (placedOpening ? m_opened.size() : m_seen)
                               .expandedTo(m_window->minimumSize())
                               .boundedTo(m_window->maximumSize());
        const QRect client(placedOpening ? m_opened.topLeft() : m_window->geometry().topLeft(), size);
        QScreen *screen = placedOpening ? QGuiApplication::screenAt(client.center()) : nullptr;
        if (!screen)
            screen = m_window->screen();
        QRect placed = client;
        if (screen) {
            const std::optional<HeldPoint> grip = m_held ? std::optional<HeldPoint>(HeldPoint{*m_held, QCursor::pos()})
                                                         : std::nullopt;
            placed = placedOnScreen(client, placedOpening ? m_openedFrame : frameMargins(m_window),
                                    screen->availableGeometry(), m_window->minimumSize(), grip);
        }
        if (m_window->geometry() != placed)
            m_window->setGeometry(placed);
    }

    QWidget *m_window;
    QTimer m_settle;
    QSize m_seen;
    std::optional<QPointF> m_held;
    // Whether the change of screen came as the window opened.
    bool m_opening = false;
    // The window's place, size and frame as it was shown, and whether the
    // program chose the place.
    QRect m_opened;
    QMargins m_openedFrame;
    bool m_openedInPlace = false;
    QElapsedTimer m_shown;
    QPointer<QWindow> m_handle;
};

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
    if (!handle)
        return;
    auto *settle = static_cast<ScaleSettle *>(window->property(kSettleProperty).value<QObject *>());
    if (!settle) {
        settle = new ScaleSettle(window);
        window->setProperty(kSettleProperty, QVariant::fromValue<QObject *>(settle));
    }
    settle->watch(handle);
    settle->shown();
}

void keepSizesAcrossScreens(QGuiApplication &app)
{
    app.installEventFilter(new ScreenChangeWatch(&app));
}

} // namespace platform
