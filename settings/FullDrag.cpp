#include "FullDrag.h"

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

// One per window, a child of it: sees the presses that no control took.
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
        if (!movable || watched != m_window || event->type() != QEvent::MouseButtonPress)
            return false;
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        const QWidget *child = m_window->childAt(press->position().toPoint());
        QList<const QWidget *> blocked;
        for (const QPointer<QWidget> &c : m_blocked)
            if (c)
                blocked.append(c.data());
        if (!shouldStartMove(child ? child : m_window, blocked))
            return false;
        return startSystemMove(m_window->windowHandle());
    }

private:
    QWidget *m_window;
    QList<QPointer<QWidget>> m_blocked;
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
