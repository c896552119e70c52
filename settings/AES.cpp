#include "AES.h"

#include "settings/GEMDOS.h"
#include "platform/Controls.h"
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
#include <array>
#include <compare>
#include <iterator>
#include <optional>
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

// Where the client area may start along one axis, and how long it is there.
struct Span {
    std::int64_t start = 0, length = 0;
    auto operator<=>(const Span &) const = default;
};

// One axis of a placement: where the client area starts now, its longest
// and shortest length, how far the frame reaches before and after it, and
// the available area's edges.
struct Axis {
    std::int64_t at = 0, longest = 0, shortest = 0, before = 0, after = 0, lowest = 0, highest = 0;
};

// The spans along the axis among which the least hidden lies, given the
// edges of everything to leave in sight. With the span along the other axis
// kept, what the frame hides of each area changes evenly as it moves, or is
// made shorter, between two spans where one of its ends meets an edge; so
// the least of it, rank by rank, is found at such a span on each axis in
// turn. They are the frame at its longest, its shortest and where it
// stands, with either end at any edge (the available area's too), and made
// as long as the room from an edge to another. Each is moved into the
// available area.
std::vector<Span> spansAlong(const Axis &axis, std::vector<std::int64_t> edges)
{
    edges.push_back(axis.lowest);
    edges.push_back(axis.highest);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    const std::int64_t reach = axis.before + axis.after;
    std::vector<Span> spans;
    const auto add = [&](std::int64_t frameStart, std::int64_t length) {
        const std::int64_t last = std::max(axis.lowest, axis.highest - length - reach);
        spans.push_back(Span{std::clamp(frameStart, axis.lowest, last) + axis.before, length});
    };
    for (const std::int64_t length : {axis.longest, axis.shortest}) {
        add(axis.at - axis.before, length);
        for (const std::int64_t edge : edges) {
            add(edge, length);
            add(edge - length - reach, length);
        }
    }
    for (auto from = edges.begin(); from != edges.end(); ++from)
        for (auto to = std::next(from); to != edges.end(); ++to) {
            const std::int64_t room = *to - *from - reach;
            if (*from >= axis.lowest && *to <= axis.highest && axis.shortest < room && room < axis.longest)
                spans.push_back(Span{*from + axis.before, room});
        }
    std::sort(spans.begin(), spans.end());
    spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
    return spans;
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
    placing.explainedInSight = window.explainedInSight();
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

// Whether the window is one of the program's shown windows, sheets and
// dialogs.
bool shownWindow(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return w->isVisible() && !w->isMinimized() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet);
}

enum class Buttons { None, Push, Every };

// The window's title bar on the desktop and, as asked, its push buttons or
// every button (tool buttons, the "?" and pressable canvases too), never its
// check boxes and radio buttons.
void addInSight(std::vector<Area> &areas, const QWidget &window, Buttons buttons)
{
    const platform::Point offset = platform::toolkitToDesktopOffset();
    const QRect client = window.geometry().translated(offset.x, offset.y);
    const QMargins frame = platform::frameMargins(&window);
    if (frame.top() > 0)
        areas.push_back(Area{client.left() - frame.left(), client.top() - frame.top(),
                             client.left() + client.width() + frame.right(), client.top()});
    if (buttons == Buttons::None)
        return;
    for (const QWidget *child : window.findChildren<QWidget *>()) {
        const auto *button = qobject_cast<const QAbstractButton *>(child);
        const bool counts = buttons == Buttons::Push ? qobject_cast<const QPushButton *>(child) != nullptr
                                                     : (button && !qobject_cast<const QCheckBox *>(button) &&
                                                        !qobject_cast<const QRadioButton *>(button)) ||
                                                           platform::isPressableCanvas(child);
        if (!counts || !child->isVisibleTo(&window))
            continue;
        const QPoint at = client.topLeft() + child->mapTo(&window, QPoint(0, 0));
        areas.push_back(Area{at.x(), at.y(), at.x() + child->width(), at.y() + child->height()});
    }
}

} // namespace

Placed placeClear(const Placing &p)
{
    const Reach &r = p.reach;
    const Area &a = p.available;
    // What it would hide, ranked: the title bars and buttons of the window
    // it explains, those of the others, and the window explained itself.
    const std::vector<Area> explainedFrame = p.explained ? std::vector<Area>{*p.explained} : std::vector<Area>{};
    const std::vector<Area> *const ranks[] = {&p.explainedInSight, &p.inSight, &explainedFrame};
    constexpr std::size_t kRanks = std::size(ranks);
    using Hidden = std::array<std::int64_t, kRanks>;

    const Placed here{p.left, p.top, p.width, p.height};
    {
        const Frame f = frameAt(r, p.left, p.top, p.width, p.height);
        Hidden hidden{};
        for (std::size_t rank = 0; rank < kRanks; ++rank)
            for (const Area &area : *ranks[rank])
                hidden[rank] += overlap(f.left, f.right, area.left, area.right) *
                                overlap(f.top, f.bottom, area.top, area.bottom);
        if (hidden == Hidden{})
            return here;
    }

    // Moved, it is made no larger than the available area holds.
    const std::int64_t width = std::clamp<std::int64_t>(a.right - a.left - r.left - r.right, 1, p.width);
    const std::int64_t height = std::clamp<std::int64_t>(a.bottom - a.top - r.top - r.bottom, 1, p.height);
    std::vector<std::int64_t> lefts, tops;
    for (const std::vector<Area> *areas : ranks)
        for (const Area &area : *areas) {
            lefts.insert(lefts.end(), {area.left, area.right});
            tops.insert(tops.end(), {area.top, area.bottom});
        }
    const std::vector<Span> across = spansAlong(Axis{p.left, width, std::clamp<std::int64_t>(p.minimumWidth, 1, width),
                                                     r.left, r.right, a.left, a.right},
                                                std::move(lefts));
    const std::vector<Span> down = spansAlong(Axis{p.top, height, std::clamp<std::int64_t>(p.minimumHeight, 1, height),
                                                   r.top, r.bottom, a.top, a.bottom},
                                              std::move(tops));

    // How much of each area each span covers along its axis: what a place
    // hides of an area is the product of the two.
    std::vector<const Area *> areas;
    std::vector<std::size_t> rankOf;
    for (std::size_t rank = 0; rank < kRanks; ++rank)
        for (const Area &area : *ranks[rank]) {
            areas.push_back(&area);
            rankOf.push_back(rank);
        }
    const auto covered = [&areas](const std::vector<Span> &spans, std::int64_t before, std::int64_t after,
                                  std::int64_t Area::*low, std::int64_t Area::*high) {
        std::vector<std::int64_t> table(spans.size() * areas.size());
        for (std::size_t s = 0; s < spans.size(); ++s)
            for (std::size_t k = 0; k < areas.size(); ++k)
                table[s * areas.size() + k] = overlap(spans[s].start - before, spans[s].start + spans[s].length + after,
                                                      areas[k]->*low, areas[k]->*high);
        return table;
    };
    const std::vector<std::int64_t> alongX = covered(across, r.left, r.right, &Area::left, &Area::right);
    const std::vector<std::int64_t> alongY = covered(down, r.top, r.bottom, &Area::top, &Area::bottom);

    // Least hidden of each rank in turn, then the largest, then the nearest.
    struct Choice {
        Hidden hidden{};
        std::int64_t size = 0, distance = 0;
    };
    const auto better = [](const Choice &c, const Choice &than) {
        return std::tie(c.hidden, than.size, c.distance) < std::tie(than.hidden, c.size, than.distance);
    };
    std::optional<Choice> best;
    Placed chosen = here;
    for (std::size_t j = 0; j < down.size(); ++j)
        for (std::size_t i = 0; i < across.size(); ++i) {
            const Span &x = across[i], &y = down[j];
            Choice c;
            for (std::size_t k = 0; k < areas.size(); ++k)
                c.hidden[rankOf[k]] += alongX[i * areas.size() + k] * alongY[j * areas.size() + k];
            c.size = x.length * y.length;
            c.distance = (x.start - p.left) * (x.start - p.left) + (y.start - p.top) * (y.start - p.top);
            if (!best || better(c, *best)) {
                best = c;
                chosen = Placed{x.start, y.start, x.length, y.length};
            }
        }
    return chosen;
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
    // The windows the one it explains belongs to: the main window behind a
    // sheet.
    std::vector<const QWidget *> behind;
    for (const QWidget *w = m_explained ? m_explained->parentWidget() : nullptr; w; w = w->window()->parentWidget())
        behind.push_back(w->window());
    std::vector<Area> areas;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == m_widget || other == m_explained || !shownWindow(other))
            continue;
        // A sheet or dialog keeps its push buttons in sight, which answer
        // it; a window the explained one belongs to, every button.
        const bool owner = std::find(behind.begin(), behind.end(), other) != behind.end();
        addInSight(areas, *other,
                   owner                               ? Buttons::Every
                   : other->windowType() == Qt::Window ? Buttons::None
                                                       : Buttons::Push);
    }
    return areas;
}

std::vector<Area> WidgetWindow::explainedInSight() const
{
    std::vector<Area> areas;
    if (m_explained && m_explained != m_widget && shownWindow(m_explained))
        addInSight(areas, *m_explained, Buttons::Every);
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
