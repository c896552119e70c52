#include "ScaleChange.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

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

} // namespace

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
        // the new scale: the size now is the one the user saw. It comes back
        // once the toolkit is done, within the window's limits.
        const QSize seen = window->size();
        QPointer<QWidget> guarded(window);
        QTimer::singleShot(0, window, [guarded, seen] {
            if (!guarded)
                return;
            const QSize kept = seen.expandedTo(guarded->minimumSize()).boundedTo(guarded->maximumSize());
            if (guarded->size() != kept)
                guarded->resize(kept);
        });
    });
}

void keepSizesAcrossScreens(QGuiApplication &app)
{
    app.installEventFilter(new ScreenChangeWatch(&app));
}

} // namespace platform
