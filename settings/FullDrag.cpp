#include "FullDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace FullDrag {
namespace {

std::function<bool(QWindow *)> &systemMoveOverride()
{
    static std::function<bool(QWindow *)> f;
    return f;
}

bool startSystemMove(QWindow *window)
{
    if (systemMoveOverride())
        return systemMoveOverride()(window);
    return window && window->startSystemMove();
}

// One per window, a child of it: sees the presses that no control took. A
// left press on the background only arms the move; the move starts once the
// pointer has gone the toolkit's drag distance with the button still held,
// so a tap (press and release together) never moves the window.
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
            m_armed = movable && pressOnBackground(*static_cast<QMouseEvent *>(event));
            if (m_armed)
                m_pressAt = static_cast<QMouseEvent *>(event)->globalPosition();
            return false;
        case QEvent::MouseMove: {
            if (!m_armed)
                return false;
            const auto *move = static_cast<QMouseEvent *>(event);
            if (!movable || !(move->buttons() & Qt::LeftButton)) {
                m_armed = false;
                return false;
            }
            if ((move->globalPosition() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
                return false;
            m_armed = false;
            return startSystemMove(m_window->windowHandle());
        }
        case QEvent::MouseButtonRelease:
            m_armed = false;
            return false;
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
    QPointF m_pressAt;
};

BackgroundDragFilter *filterOf(QWidget *window)
{
    auto *f = dynamic_cast<BackgroundDragFilter *>(
        window->findChild<QObject *>(QStringLiteral("FullDragFilter"), Qt::FindDirectChildrenOnly));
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

void setSystemMoveForTesting(std::function<bool(QWindow *)> startMove)
{
    systemMoveOverride() = std::move(startMove);
}

} // namespace FullDrag
