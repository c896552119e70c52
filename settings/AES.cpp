#include "AES.h"

#include "settings/GEMDOS.h"
#include "platform/Exceptions.h"
#include "platform/Screens.h"
#include "platform/WindowFrame.h"

#include <QApplication>
#include <QPushButton>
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
// bar ends (the client area's top). Right and bottom lie just past it.
struct Frame {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0, titleBottom = 0;
};

Frame frameAt(const Reach &r, std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height)
{
    return Frame{left - r.left, top - r.top, left + width + r.right, top + height + r.bottom, top};
}

Frame frameOf(const Window &window)
{
    return frameAt(window.outerReach(), window.Left(), window.Top(), window.Width(), window.Height());
}

// How much of the strip from a0 to a1 lies within the one from b0 to b1.
std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1)
{
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// What of another window stays in sight: a title bar (the strip of a frame
// above its client area) or a button.
using Bar = Area;

// The area of the title bars and buttons that the frame lies over.
std::int64_t hiddenTitleBar(const Frame &frame, const std::vector<Bar> &bars)
{
    std::int64_t hidden = 0;
    for (const Bar &b : bars)
        hidden += overlap(frame.left, frame.right, b.left, b.right) * overlap(frame.top, frame.bottom, b.top, b.bottom);
    return hidden;
}

// Each open window's frame as it was opened, moved or resized.
SlotArray<Frame> g_frames;

// The title bars of the windows open from the other slots, or what the
// window itself names.
std::vector<Bar> titleBarsOfOthers(const Window &window, std::int64_t slot)
{
    if (std::optional<std::vector<Area>> named = window.othersInSight())
        return std::move(*named);
    std::vector<Bar> bars;
    for (std::int64_t other = 0; other < kSlotCount; ++other) {
        if (other == slot || !isWindowOpen(other))
            continue;
        const Frame &f = g_frames(other);
        if (f.right > f.left && f.titleBottom > f.top)
            bars.push_back(Bar{f.left, f.top, f.right, f.titleBottom});
    }
    return bars;
}

// The values from lowest to highest, each once, kept within lowest..highest.
std::vector<std::int64_t> within(std::vector<std::int64_t> values, std::int64_t lowest, std::int64_t highest)
{
    for (std::int64_t &v : values)
        v = std::clamp(v, lowest, std::max(lowest, highest));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// A place for the window, which opens above the others: the nearest to
// where it stands at which its frame lies over no other window's title bar,
// anywhere within the screen's available area (down, up or to either side,
// round the edge). Where it finds none at the window's size, a resizable
// window is made shorter (not below its minimum) to fit below a title bar;
// where that fails too, the window goes where it hides the least of them.
// The nearest place lies on an edge of the available area or of a title
// bar, or keeps a coordinate where it is: only those places are tried.
void clearTitleBars(Window &window, std::int64_t slot, const platform::ScreenInfo &screen)
{
    const std::vector<Bar> bars = titleBarsOfOthers(window, slot);
    const Reach r = window.outerReach();
    const std::int64_t x0 = window.Left(), y0 = window.Top();
    const std::int64_t width = window.Width(), height = window.Height();
    if (bars.empty() || hiddenTitleBar(frameAt(r, x0, y0, width, height), bars) == 0)
        return;

    const std::int64_t right = screen.availableLeft + screen.availableWidth;
    const std::int64_t bottom = screen.availableTop + screen.availableHeight;
    const std::int64_t lowestLeft = screen.availableLeft + r.left, lowestTop = screen.availableTop + r.top;
    std::vector<std::int64_t> lefts{x0, lowestLeft, right - r.right - width};
    std::vector<std::int64_t> tops{y0, lowestTop};
    for (const Bar &b : bars) {
        lefts.push_back(b.right + r.left);
        lefts.push_back(b.left - r.right - width);
        tops.push_back(b.bottom + r.top);
        tops.push_back(b.top - r.bottom - height);
    }
    lefts = within(std::move(lefts), lowestLeft, right - r.right - width);
    const std::vector<std::int64_t> fullTops = within(tops, lowestTop, bottom - r.bottom - height);
    // Made shorter, its frame's bottom at the available area's.
    const std::vector<std::int64_t> shortTops = within(tops, lowestTop, bottom - r.bottom);

    struct Place {
        std::int64_t left = 0, top = 0, height = 0, hidden = -1, distance = 0;
    };
    Place best;
    const auto consider = [&](std::int64_t left, std::int64_t top, std::int64_t h) {
        const std::int64_t hidden = hiddenTitleBar(frameAt(r, left, top, width, h), bars);
        const std::int64_t distance = (left - x0) * (left - x0) + (top - y0) * (top - y0);
        // Least hidden first, then the tallest, then the nearest.
        if (best.hidden < 0 || hidden < best.hidden ||
            (hidden == best.hidden && (h > best.height || (h == best.height && distance < best.distance))))
            best = Place{left, top, h, hidden, distance};
    };
    for (const std::int64_t top : fullTops)
        for (const std::int64_t left : lefts)
            consider(left, top, height);
    if (best.hidden > 0) {
        const std::int64_t shortest = std::max<std::int64_t>(window.MinimumHeight(), 1);
        for (const std::int64_t top : shortTops) {
            const std::int64_t h = std::min(height, bottom - r.bottom - top);
            if (h < shortest || h == height)
                continue;
            for (const std::int64_t left : lefts)
                if (hiddenTitleBar(frameAt(r, left, top, width, h), bars) == 0)
                    consider(left, top, h);
        }
    }
    if (best.height != height)
        window.setHeight(best.height);
    window.setLeft(best.left);
    window.setTop(best.top);
}

// The window's Left and Top into the slot, where they tell its place. A
// place the display server does not tell (a Wayland window reads as
// standing at 0,0) would open the window in the corner at the next start
// that places it (under X11 or XWayland): the slot keeps the last place
// known instead.
void recordPlace(const Window &window, std::int64_t slot)
{
    if (!window.placeKnown())
        return;
    x(slot) = window.Left();
    y(slot) = window.Top();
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

std::int64_t WidgetWindow::MinimumHeight() const
{
    return m_widget->minimumHeight();
}

std::optional<std::vector<Area>> WidgetWindow::othersInSight() const
{
    std::vector<Area> areas;
    const platform::Point offset = platform::toolkitToDesktopOffset();
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == m_widget || !other->isVisible() || other->isMinimized())
            continue;
        const Qt::WindowType type = other->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet)
            continue;
        const QRect client = other->geometry().translated(offset.x, offset.y);
        const QMargins frame = platform::frameMargins(other);
        if (frame.top() > 0)
            areas.push_back(Area{client.left() - frame.left(), client.top() - frame.top(),
                                 client.left() + client.width() + frame.right(), client.top()});
        if (type == Qt::Window)
            continue;
        for (const QPushButton *button : other->findChildren<QPushButton *>()) {
            if (!button->isVisibleTo(other))
                continue;
            const QPoint at = client.topLeft() + button->mapTo(other, QPoint(0, 0));
            areas.push_back(Area{at.x(), at.y(), at.x() + button->width(), at.y() + button->height()});
        }
    }
    return areas;
}

bool WidgetWindow::placeKnown() const
{
    return platform::windowPlacesTold();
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
    // Whatever place it comes from, it leaves the title bars of the others
    // in sight.
    clearTitleBars(window, slot, screen);
    g_frames(slot) = frameOf(window);
}

void wind_shown_again(Window &window, std::int64_t slot)
{
    if (!isWindowOpen(slot))
        return;
    const std::vector<platform::ScreenInfo> all = platform::screens();
    if (all.empty())
        return;
    const std::int64_t s = std::max<std::int64_t>(screenIndexIn(all, window), 0);
    clearTitleBars(window, slot, all[static_cast<std::size_t>(s)]);
    g_frames(slot) = frameOf(window);
}

void wind_moved(const Window &window, std::int64_t slot)
{
    if (!isWindowOpen(slot))
        return;
    recordPlace(window, slot);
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
    recordPlace(window, slot);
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
