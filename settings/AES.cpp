#include "AES.h"

#include "settings/GEMDOS.h"
#include "platform/Exceptions.h"
#include "platform/Screens.h"
#include "platform/WindowFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>
#include <tuple>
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

// The values from lowest to highest, each once, kept within lowest..highest.
std::vector<std::int64_t> within(std::vector<std::int64_t> values, std::int64_t lowest, std::int64_t highest)
{
    for (std::int64_t &v : values)
        v = std::clamp(v, lowest, std::max(lowest, highest));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Each open window's frame as it was opened, moved or resized.
SlotArray<Frame> g_frames;

// The title bars of the windows open from the other slots, or what the
// window itself names.
std::vector<Area> titleBarsOfOthers(const Window &window, std::int64_t slot)
{
    if (std::optional<std::vector<Area>> named = window.othersInSight())
        return std::move(*named);
    std::vector<Area> bars;
    for (std::int64_t other = 0; other < kSlotCount; ++other) {
        if (other == slot || !isWindowOpen(other))
            continue;
        const Frame &f = g_frames(other);
        if (f.right > f.left && f.titleBottom > f.top)
            bars.push_back(Area{f.left, f.top, f.right, f.titleBottom});
    }
    return bars;
}

// Moves the window, which opens above the others, off the title bars and
// buttons of the others and, where there is room, off the window it
// explains (placeClear), within the screen's available area.
void clearTitleBars(Window &window, std::int64_t slot, const platform::ScreenInfo &screen)
{
    Placing placing;
    placing.available = Area{screen.availableLeft, screen.availableTop, screen.availableLeft + screen.availableWidth,
                             screen.availableTop + screen.availableHeight};
    placing.reach = window.outerReach();
    placing.left = window.Left();
    placing.top = window.Top();
    placing.width = window.Width();
    placing.height = window.Height();
    placing.minimumWidth = std::min(window.MinimumWidth(), placing.width);
    placing.minimumHeight = std::min(window.MinimumHeight(), placing.height);
    placing.inSight = titleBarsOfOthers(window, slot);
    placing.explained = window.explained();
    const Placed placed = placeClear(placing);
    if (placed.width != placing.width)
        window.setWidth(placed.width);
    if (placed.height != placing.height)
        window.setHeight(placed.height);
    window.setLeft(placed.left);
    window.setTop(placed.top);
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

Placed placeClear(const Placing &p)
{
    const Reach &r = p.reach;
    const Area &a = p.available;
    const auto hidden = [](const Frame &frame, const Area &area) {
        return overlap(frame.left, frame.right, area.left, area.right) *
               overlap(frame.top, frame.bottom, area.top, area.bottom);
    };
    const auto hiddenInSight = [&](const Frame &frame) {
        std::int64_t sum = 0;
        for (const Area &area : p.inSight)
            sum += hidden(frame, area);
        return sum;
    };
    const auto hiddenExplained = [&](const Frame &frame) { return p.explained ? hidden(frame, *p.explained) : 0; };

    const Placed here{p.left, p.top, p.width, p.height};
    const Frame hereFrame = frameAt(r, p.left, p.top, p.width, p.height);
    if (hiddenInSight(hereFrame) == 0 && hiddenExplained(hereFrame) == 0)
        return here;
    // Moved, it is made no larger than the available area holds.
    const std::int64_t width = std::clamp<std::int64_t>(a.right - a.left - r.left - r.right, 1, p.width);
    const std::int64_t height = std::clamp<std::int64_t>(a.bottom - a.top - r.top - r.bottom, 1, p.height);

    // The edges a frame may stand against: the available area's, and either
    // side of every area to leave in sight.
    std::vector<Area> edges = p.inSight;
    if (p.explained)
        edges.push_back(*p.explained);
    std::vector<std::int64_t> frameLefts{a.left}, frameRights{a.right}, frameTops{a.top}, frameBottoms{a.bottom};
    for (const Area &e : edges) {
        frameLefts.push_back(e.right);
        frameRights.push_back(e.left);
        frameTops.push_back(e.bottom);
        frameBottoms.push_back(e.top);
    }

    // Where the client area may start along one axis, and how long it is
    // there: at its full length against any edge (or where it stands), or
    // made shorter to fill the room between two edges.
    struct Span {
        std::int64_t start = 0, length = 0;
    };
    const auto fullSpans = [](std::int64_t at, std::int64_t length, std::int64_t before, std::int64_t after,
                              const std::vector<std::int64_t> &starts, const std::vector<std::int64_t> &ends,
                              std::int64_t lowest, std::int64_t highest) {
        std::vector<std::int64_t> places{at};
        for (const std::int64_t s : starts)
            places.push_back(s + before);
        for (const std::int64_t e : ends)
            places.push_back(e - after - length);
        std::vector<Span> spans;
        for (const std::int64_t place : within(std::move(places), lowest, highest - after - length))
            spans.push_back(Span{place, length});
        return spans;
    };
    const auto shorterSpans = [](std::vector<Span> &spans, std::int64_t length, std::int64_t shortest,
                                 std::int64_t before, std::int64_t after, const std::vector<std::int64_t> &starts,
                                 const std::vector<std::int64_t> &ends, std::int64_t lowest, std::int64_t highest) {
        for (const std::int64_t s : starts)
            for (const std::int64_t e : ends) {
                const std::int64_t from = std::max(s, lowest), to = std::min(e, highest);
                const std::int64_t room = to - from - before - after;
                if (room >= std::max<std::int64_t>(shortest, 1) && room < length)
                    spans.push_back(Span{from + before, room});
            }
    };
    std::vector<Span> across = fullSpans(p.left, width, r.left, r.right, frameLefts, frameRights, a.left + r.left,
                                         a.right);
    std::vector<Span> down = fullSpans(p.top, height, r.top, r.bottom, frameTops, frameBottoms, a.top + r.top,
                                       a.bottom);
    shorterSpans(down, height, p.minimumHeight, r.top, r.bottom, frameTops, frameBottoms, a.top, a.bottom);
    if (p.explained) {
        // Narrower to stand beside the window it explains; and where it
        // finds no room, at its least size it covers the least of it.
        shorterSpans(across, width, p.minimumWidth, r.left, r.right, {a.left, p.explained->right},
                     {p.explained->left, a.right}, a.left, a.right);
        const auto least = [&fullSpans](std::vector<Span> &spans, std::int64_t at, std::int64_t length,
                                        std::int64_t shortest, std::int64_t before, std::int64_t after,
                                        const std::vector<std::int64_t> &starts, const std::vector<std::int64_t> &ends,
                                        std::int64_t lowest, std::int64_t highest) {
            if (shortest >= length || shortest < 1)
                return;
            for (const Span &span : fullSpans(at, shortest, before, after, starts, ends, lowest, highest))
                spans.push_back(span);
        };
        least(across, p.left, width, p.minimumWidth, r.left, r.right, frameLefts, frameRights, a.left + r.left,
              a.right);
        least(down, p.top, height, p.minimumHeight, r.top, r.bottom, frameTops, frameBottoms, a.top + r.top, a.bottom);
    }

    struct Choice {
        Placed placed;
        std::int64_t inSight = -1, explained = 0, size = 0, distance = 0;
    };
    Choice best;
    for (const Span &y : down)
        for (const Span &x : across) {
            const Frame frame = frameAt(r, x.start, y.start, x.length, y.length);
            const Choice c{Placed{x.start, y.start, x.length, y.length}, hiddenInSight(frame), hiddenExplained(frame),
                           x.length * y.length,
                           (x.start - p.left) * (x.start - p.left) + (y.start - p.top) * (y.start - p.top)};
            // Least of the title bars and buttons hidden first, then least
            // of the window explained, then the largest, then the nearest.
            if (best.inSight < 0 || std::tie(c.inSight, c.explained, best.size, c.distance) <
                                        std::tie(best.inSight, best.explained, c.size, best.distance))
                best = c;
        }
    return best.inSight < 0 ? here : best.placed;
}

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
        // The window explained keeps every button in sight (its "?", a
        // sheet's + and −), a sheet or dialog its push buttons.
        const bool explained = other == m_explained;
        if (type == Qt::Window && !explained)
            continue;
        for (const QAbstractButton *button : other->findChildren<QAbstractButton *>()) {
            if (!button->isVisibleTo(other) || qobject_cast<const QCheckBox *>(button) ||
                qobject_cast<const QRadioButton *>(button))
                continue;
            if (!explained && !qobject_cast<const QPushButton *>(button))
                continue;
            const QPoint at = client.topLeft() + button->mapTo(other, QPoint(0, 0));
            areas.push_back(Area{at.x(), at.y(), at.x() + button->width(), at.y() + button->height()});
        }
    }
    return areas;
}

std::optional<Area> WidgetWindow::explained() const
{
    if (!m_explained || m_explained == m_widget || !m_explained->isVisible() || m_explained->isMinimized())
        return std::nullopt;
    const platform::Point offset = platform::toolkitToDesktopOffset();
    const QRect client = m_explained->geometry().translated(offset.x, offset.y);
    const QMargins frame = platform::frameMargins(m_explained);
    return Area{client.left() - frame.left(), client.top() - frame.top(),
                client.left() + client.width() + frame.right(), client.top() + client.height() + frame.bottom()};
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
