/*
 * Reports the toolkit's screens, pointer and back end in desktop coordinates, which put the
 * primary screen's top-left corner at the origin. screens() and toolkitToDesktopOffset both
 * subtract that same corner, so their results agree. A provider set through setScreensForTesting
 * replaces the screen list entirely, ahead of the fallback used when there is no GUI application.
 */
#include "Screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace platform {
namespace {

// A function-local static, so the provider exists before its first use from any translation unit;
// an empty function means the real screens.
std::function<std::vector<ScreenInfo>()> &override_()
{
    static std::function<std::vector<ScreenInfo>()> f;
    return f;
}

ScreenInfo fallbackScreen()
{
    return ScreenInfo{0, 0, 1024, 768, 0, 0, 1024, 768};
}

ScreenInfo toInfo(const QScreen *s, QPoint origin)
{
    // Example: a primary screen at (1920,0) and another at (0,0) become (0,0) and (-1920,0).
    const QRect g = s->geometry().translated(-origin);
    const QRect a = s->availableGeometry().translated(-origin);
    return ScreenInfo{g.x(), g.y(), g.width(), g.height(), a.x(), a.y(), a.width(), a.height()};
}

} // namespace

std::vector<ScreenInfo> screens()
{
    if (override_())
        return override_()();
    std::vector<ScreenInfo> out;
    // Without a GUI application, as in a bare core or test process, there are no screens to ask.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {fallbackScreen()};
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {fallbackScreen()};
    const QPoint origin = primary->geometry().topLeft();
    out.push_back(toInfo(primary, origin));
    for (const QScreen *s : QGuiApplication::screens())
        if (s != primary)
            out.push_back(toInfo(s, origin));
    return out;
}

Point toolkitToDesktopOffset()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    const QPoint o = primary->geometry().topLeft();
    return {-o.x(), -o.y()};
}

Point mousePosition()
{
    const QPoint p = QCursor::pos();
    const Point off = toolkitToDesktopOffset();
    return {p.x() + off.x, p.y() + off.y};
}

bool windowPlacesTold(std::string_view backEnd)
{
    // wayland, wayland-egl, wayland-xcomposite-egl, …
    return !backEnd.starts_with("wayland");
}

bool windowPlacesTold()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    return windowPlacesTold(QGuiApplication::platformName().toStdString());
}

void setScreensForTesting(std::function<std::vector<ScreenInfo>()> provider)
{
    override_() = std::move(provider);
}

} // namespace platform
