#include "FullDrag.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace FullDrag {
namespace {

bool startSystemMove(QWindow *window)
{
    return window && window->startSystemMove();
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
            if (onlyTheSystemMovesWindows()) {
                m_armed = false;
                return startSystemMove(m_window->windowHandle());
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
