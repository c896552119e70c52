#include "WindowFrame.h"

#include <QApplication>
#include <QWidget>

namespace platform {
namespace {

bool frameKnown(const QWidget *window)
{
    return window->isVisible() && window->frameGeometry() != window->geometry();
}

QMargins marginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

} // namespace

QMargins frameMargins(const QWidget *window)
{
    if (window && frameKnown(window))
        return marginsOf(window);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return {};
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->windowType() == Qt::Window && frameKnown(other))
            return marginsOf(other);
    return {};
}

} // namespace platform
