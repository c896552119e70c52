#include "ProgramIdentity.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace platform {
namespace {

// A window without a title of its own would show the program's file name:
// it shows the program's name instead. Only the shown title changes; the
// window's own stays empty.
class UntitledWindows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::WindowTitleChange)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->isWindow() && widget->windowTitle().isEmpty() && widget->windowHandle())
            widget->windowHandle()->setTitle(programName());
        return false;
    }
};

} // namespace

QString programName()
{
    return QStringLiteral("Spinacz riraza");
}

QIcon programIcon(const QIcon &builtIn)
{
    return QIcon::fromTheme(QStringLiteral(SPINACZ_APP_ID), builtIn);
}

void presentProgram(QGuiApplication &app, const QIcon &builtIn)
{
    // The toolkit adds the application's display name to every title once
    // one is set: none is.
    QGuiApplication::setDesktopFileName(QStringLiteral(SPINACZ_APP_ID));
    QGuiApplication::setWindowIcon(programIcon(builtIn));
    app.installEventFilter(new UntitledWindows(&app));
}

} // namespace platform
