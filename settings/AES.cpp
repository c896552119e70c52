#include "AES.h"

#include "settings/GEMDOS.h"
#include "platform/Exceptions.h"
#include "platform/Screens.h"
#include "platform/WindowFrame.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace AES {
namespace {

int toQt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

bool containsPoint(const platform::ScreenInfo &s, std::int64_t x, std::int64_t y)
{
    return s.left <= x && x <= s.left + s.width && s.top <= y && y <= s.top + s.height;
}

std::int64_t indexOfPoint(const std::vector<platform::ScreenInfo> &all, std::int64_t x, std::int64_t y)
{
    for (std::size_t n = 0; n < all.size(); ++n)
        if (containsPoint(all[n], x, y))
            return static_cast<std::int64_t>(n);
    return -1;
}

std::int64_t screenIndexIn(const std::vector<platform::ScreenInfo> &all, const Window &win)
{
    const std::int64_t left = win.Left(), top = win.Top();
    const std::int64_t width = win.Width(), height = win.Height();
    const std::int64_t area = width * height;
    if (area <= 0)
        return -1;
    std::int64_t best = -1;
    std::int64_t bestArea = 0;
    bool pointKnown = false;
    std::int64_t pointScreen = -1;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto n = static_cast<std::int64_t>(i);
        const platform::ScreenInfo &s = all[i];
        const std::int64_t dx = left - s.left, dy = top - s.top;
        const std::int64_t x0 = std::max<std::int64_t>(dx, 0), x1 = std::min(dx + width, s.width);
        const std::int64_t y0 = std::max<std::int64_t>(dy, 0), y1 = std::min(dy + height, s.height);
        if (x1 <= x0 || y1 <= y0)
            continue;
        const std::int64_t overlap = (x1 - x0) * (y1 - y0);
        if (overlap > area / 2)
            return n;
        if (overlap > bestArea) {
            best = n;
            bestArea = overlap;
        } else if (overlap == bestArea && win.isDocumentWindow()) {
            // A document window on a tie goes to the screen under a point
            // just inside its top-left corner.
            if (!pointKnown) {
                pointScreen = indexOfPoint(all, left + 10, top + 10);
                pointKnown = true;
            }
            if (n == pointScreen)
                best = n;
        }
    }
    return best;
}

// The whole window within the available area of the screen.
void fitWhole(Window &window, const platform::ScreenInfo &screen)
{
    const Reach r = window.outerReach();
    const std::int64_t right = screen.availableLeft + screen.availableWidth;
    const std::int64_t bottom = screen.availableTop + screen.availableHeight;
    if (window.Width() + r.left + r.right > screen.availableWidth)
        window.setWidth(screen.availableWidth - r.left - r.right);
    if (window.Height() + r.top + r.bottom > screen.availableHeight)
        window.setHeight(screen.availableHeight - r.top - r.bottom);
    if (window.Left() + window.Width() + r.right > right)
        window.setLeft(right - r.right - window.Width());
    if (window.Top() + window.Height() + r.bottom > bottom)
        window.setTop(bottom - r.bottom - window.Height());
    if (window.Left() - r.left < screen.availableLeft)
        window.setLeft(screen.availableLeft + r.left);
    if (window.Top() - r.top < screen.availableTop)
        window.setTop(screen.availableTop + r.top);
}

// The whole window on the desktop, its frame included, and where its title
// bar ends (the client area's top).
struct Frame {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0, titleBottom = 0;
};

Frame frameOf(const Window &window)
{
    const Reach r = window.outerReach();
    return Frame{window.Left() - r.left, window.Top() - r.top, window.Left() + window.Width() + r.right,
                 window.Top() + window.Height() + r.bottom, window.Top()};
}

bool overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1)
{
    return a0 < b1 && b0 < a1;
}

// Whether the window lies over the title bar of the other.
bool hidesTitleBarOf(const Frame &window, const Frame &other)
{
    return overlap(window.left, window.right, other.left, other.right) &&
           overlap(window.top, window.bottom, other.top, other.titleBottom);
}

// Each open window's frame as it was opened, moved or resized.
SlotArray<Frame> g_frames;

bool hidesATitleBarOfAnother(const Window &window, std::int64_t slot)
{
    const Frame frame = frameOf(window);
    for (std::int64_t other = 0; other < kSlotCount; ++other)
        if (other != slot && isWindowOpen(other) && hidesTitleBarOf(frame, g_frames(other)))
            return true;
    return false;
}

// How far each try moves a window down and right from a title bar.
constexpr std::int64_t kCascadeStep = 32;

// Moves the window, which opens above the others, down and right a step at
// a time within the screen until it lies over no other open window's title
// bar; where no such place is found, it stays where it was.
void clearTitleBars(Window &window, std::int64_t slot, const platform::ScreenInfo &screen)
{
    const std::int64_t left = window.Left(), top = window.Top();
    while (hidesATitleBarOfAnother(window, slot)) {
        const std::int64_t fromLeft = window.Left(), fromTop = window.Top();
        window.setLeft(fromLeft + kCascadeStep);
        window.setTop(fromTop + kCascadeStep);
        fitWhole(window, screen);
        if (window.Left() == fromLeft && window.Top() == fromTop) {
            window.setLeft(left);
            window.setTop(top);
            return;
        }
    }
}

} // namespace

WidgetWindow::WidgetWindow(QWidget *widget, bool documentWindow) : m_widget(widget), m_document(documentWindow)
{
    if (!m_widget)
        throw rt::NilObjectException("window is nil");
}

std::int64_t WidgetWindow::Left() const
{
    return m_widget->geometry().x() + platform::toolkitToDesktopOffset().x;
}

std::int64_t WidgetWindow::Top() const
{
    return m_widget->geometry().y() + platform::toolkitToDesktopOffset().y;
}

std::int64_t WidgetWindow::Width() const
{
    return m_widget->geometry().width();
}

std::int64_t WidgetWindow::Height() const
{
    return m_widget->geometry().height();
}

Reach WidgetWindow::outerReach() const
{
    const QMargins m = platform::frameMargins(m_widget);
    return Reach{m.left(), m.top(), m.right(), m.bottom()};
}

void WidgetWindow::setLeft(std::int64_t v)
{
    QRect g = m_widget->geometry();
    g.moveLeft(toQt(v - platform::toolkitToDesktopOffset().x));
    m_widget->setGeometry(g);
}

void WidgetWindow::setTop(std::int64_t v)
{
    QRect g = m_widget->geometry();
    g.moveTop(toQt(v - platform::toolkitToDesktopOffset().y));
    m_widget->setGeometry(g);
}

void WidgetWindow::setWidth(std::int64_t v)
{
    QRect g = m_widget->geometry();
    g.setWidth(toQt(v));
    m_widget->setGeometry(g);
}

void WidgetWindow::setHeight(std::int64_t v)
{
    QRect g = m_widget->geometry();
    g.setHeight(toQt(v));
    m_widget->setGeometry(g);
}

void wind_open(Window &window, std::int64_t slot)
{
    window.setLeft(x(slot));
    window.setTop(y(slot));
    if (w(slot) > 0)
        window.setWidth(w(slot));
    if (h(slot) > 0)
        window.setHeight(h(slot));

    const std::vector<platform::ScreenInfo> all = platform::screens();
    std::int64_t s = screenIndexIn(all, window);
    // A window on no screen at all (its monitor gone) is brought onto screen 0.
    const bool offEveryScreen = s < 0;
    if (offEveryScreen)
        s = 0;
    if (s >= static_cast<std::int64_t>(all.size()))
        throw rt::OutOfBoundsException("screen " + std::to_string(s) + " does not exist");
    const platform::ScreenInfo &screen = all[static_cast<std::size_t>(s)];
    // The panel height at the top of this screen, 0 for a screen without one.
    const std::int64_t topInset = screen.availableTop - screen.top;

    if (screen.availableHeight < h(slot))
        window.setHeight(screen.availableHeight - topInset);
    if (screen.availableWidth < w(slot))
        window.setWidth(screen.availableWidth);
    if (offEveryScreen) {
        // Where a first start puts it; the place on no screen is forgotten.
        const platform::Point place = firstPlace(slot)
                                          ? firstPlace(slot)(screen, window.Width(), window.Height())
                                          : platform::Point{screen.availableLeft, screen.availableTop + topInset};
        x(slot) = place.x;
        y(slot) = place.y;
        window.setLeft(place.x);
    } else if (x(slot) < screen.availableLeft) {
        window.setLeft(screen.availableLeft);
    }
    if (y(slot) < screen.availableTop)
        y(slot) = screen.availableTop + topInset;
    isWindowOpen(slot) = true;
    window.setTop(y(slot));
    fitWhole(window, screen);
    // Windows brought back together from far away do not stack up.
    if (offEveryScreen)
        clearTitleBars(window, slot, screen);
    g_frames(slot) = frameOf(window);
}

void wind_moved(const Window &window, std::int64_t slot)
{
    if (!isWindowOpen(slot))
        return;
    x(slot) = window.Left();
    y(slot) = window.Top();
    g_frames(slot) = frameOf(window);
}

void wind_resized(const Window &window, std::int64_t slot)
{
    if (!isWindowOpen(slot))
        return;
    w(slot) = window.Width();
    h(slot) = window.Height();
    g_frames(slot) = frameOf(window);
}

void wind_close(const Window &window, std::int64_t slot)
{
    x(slot) = window.Left();
    y(slot) = window.Top();
    isWindowOpen(slot) = false;
}

std::int64_t ScreenIndex(const Window &window)
{
    return screenIndexIn(platform::screens(), window);
}

std::int64_t ScreenIndexOfPoint(std::int64_t x, std::int64_t y)
{
    return indexOfPoint(platform::screens(), x, y);
}

std::int64_t screen_number(std::int64_t x, std::int64_t y)
{
    const std::int64_t n = ScreenIndexOfPoint(x, y);
    if (n >= 0)
        GEMDOS::DebugLog(QStringLiteral("Wskaźnik na ekranie ") + QString::number(n), false);
    return n;
}

void webkit_init() {}

void setControlSize(QWidget *control, NSControlSize /*size*/)
{
    if (!control)
        throw rt::NilObjectException("control is nil");
    // Only the style's small-size hint: the font stays the one the window's
    // layout gave the control, so captions keep fitting their boxes.
    control->setAttribute(Qt::WA_MacSmallSize);
}

} // namespace AES
