#pragma once
// Window placement from the geometry table, screen lookup and two small
// control services. Coordinates are desktop coordinates (see
// platform/Screens.h); a window's geometry is that of its client area.
#include "settings/AESTable.h"

#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

namespace AES {

// How far a whole window reaches beyond its Left, Top, Width and Height:
// the window system's frame, and the menu bar and toolbar where Width and
// Height are those of the content below them.
struct Reach {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// A part of another window that a window opening above it leaves in sight,
// in desktop coordinates; right and bottom lie just past it.
struct Area {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where a window that opens above others may go. Coordinates are desktop
// coordinates; right and bottom lie just past an area. The window stands at
// left, top, width, height (its client area) and reaches beyond that by
// reach; it may be made narrower down to minimumWidth and shorter down to
// minimumHeight, never wider or taller.
struct Placing {
    Area available; // the available area of its screen
    Reach reach;    // its frame, menu bar and toolbar
    std::int64_t left = 0, top = 0, width = 0, height = 0;
    std::int64_t minimumWidth = 0, minimumHeight = 0;
    std::vector<Area> explainedInSight; // the title bar and buttons of the window it explains
    std::vector<Area> inSight;          // those of the others (the windows behind that one among them)
    std::optional<Area> explained;      // the whole frame of the window it explains
};

// The place and size chosen for a window; the client area as in Placing.
struct Placed {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Placed &) const = default;
};

// Where the window goes, wholly within the available area (as far as its
// size allows), as it opens above the others. Where it stands already is
// kept when it hides nothing of explainedInSight, inSight and the explained
// window. Otherwise, in this order: it hides the least it can of
// explainedInSight (nothing wherever that can be), then the least of
// inSight, then the least of the explained window (nothing where the screen
// has room beside, below or above it), then it keeps the largest size it
// can, and then it moves the shortest way. "The least" is the least area of
// every place and allowed size, not of a few tried. It is made smaller only
// to hide less.
Placed placeClear(const Placing &placing);

// What the placement rules need of a window: the client area's Left, Top,
// Width and Height, and whether it is an ordinary document window (the main
// and preferences windows are; the help window is not).
class Window {
public:
    virtual ~Window() = default;
    virtual std::int64_t Left() const = 0;
    virtual std::int64_t Top() const = 0;
    virtual std::int64_t Width() const = 0;
    virtual std::int64_t Height() const = 0;
    virtual void setLeft(std::int64_t v) = 0;
    virtual void setTop(std::int64_t v) = 0;
    virtual void setWidth(std::int64_t v) = 0;
    virtual void setHeight(std::int64_t v) = 0;
    virtual bool isDocumentWindow() const = 0;
    virtual Reach outerReach() const { return {}; }
    // The least Height and Width the placement may make it; by default it
    // keeps its size.
    virtual std::int64_t MinimumHeight() const { return Height(); }
    virtual std::int64_t MinimumWidth() const { return Width(); }
    // What of the program's other windows it leaves in sight as they stand
    // now; by default (nullopt) the title bars of the windows open from the
    // other slots, where they were last opened, moved or resized.
    virtual std::optional<std::vector<Area>> othersInSight() const { return std::nullopt; }
    // The whole frame of the window this one explains (the help window's),
    // which it leaves uncovered where it can; by default none.
    virtual std::optional<Area> explained() const { return std::nullopt; }
    // The title bar and buttons of the window this one explains, which it
    // leaves in sight before anything of othersInSight; by default none.
    virtual std::vector<Area> explainedInSight() const { return {}; }
    // Whether Left and Top are where the window stands; false where the
    // display server does not tell (Wayland), so that a place read there is
    // not taken for one.
    virtual bool placeKnown() const { return true; }
};

// A top-level QWidget seen as a Window. It reads and writes geometry(), the
// client area, never pos()/move(), which address the frame: a window opened
// and closed with those would creep by its title bar each time. Values are
// clamped into the range Qt can hold.
class WidgetWindow : public Window {
public:
    WidgetWindow(QWidget *widget, bool documentWindow);
    std::int64_t Left() const override;
    std::int64_t Top() const override;
    std::int64_t Width() const override;
    std::int64_t Height() const override;
    void setLeft(std::int64_t v) override;
    void setTop(std::int64_t v) override;
    void setWidth(std::int64_t v) override;
    void setHeight(std::int64_t v) override;
    bool isDocumentWindow() const override { return m_document; }
    // The window system's frame (platform::frameMargins).
    Reach outerReach() const override;
    std::int64_t MinimumHeight() const override;
    // The title bars of every other shown window of the program but the one
    // it explains, the push buttons of the sheets and dialogs among them
    // (OK, Anuluj), which answer them, and every button of the windows the
    // one it explains belongs to (the main window behind a sheet: its run
    // and remove buttons among them).
    std::optional<std::vector<Area>> othersInSight() const override;
    // The window this one explains, as it stands now; nullptr for none.
    void setExplained(const QWidget *window) { m_explained = window; }
    std::optional<Area> explained() const override;
    // Its title bar and every button of it (its "?", a sheet's + and −).
    std::vector<Area> explainedInSight() const override;
    // platform::windowPlacesTold.
    bool placeKnown() const override;

private:
    QWidget *m_widget;
    bool m_document;
    const QWidget *m_explained = nullptr;
};

// Places and sizes the window from the slot, fits it to the screen that
// holds most of it and marks the slot open. Call before the window shows.
// At the end the whole window (its outerReach included) lies within that
// screen's available area: made smaller when it is larger, then moved as
// little as needed, its top-left corner kept inside. That last fitting moves
// only the window; the slot keeps its values. A window whose slot lies on
// no screen (its monitor gone) opens on screen 0 where a first start puts
// it (the slot's firstPlace, which the slot then holds). Wherever it comes
// from, the window, which opens above the others, then moves the least
// distance within that available area (to any side) that leaves the title
// bars of the other open windows in sight, and covers nothing of the window
// it explains where the screen has room (placeClear). A resizable window may
// be made shorter for it, down to its MinimumHeight, and narrower down to
// its MinimumWidth. What it leaves in sight is the window's
// explainedInSight, before its othersInSight.
void wind_open(Window &window, std::int64_t slot);
// The window, open from the slot already, is shown above the others again
// (asked for from another window): it moves, and may be made shorter, as
// wind_open's last step does, within the screen that holds most of it.
// Nothing happens while the slot is not open.
void wind_shown_again(Window &window, std::int64_t slot);
// Record Left/Top (moved) or Width/Height (resized) while the slot is open.
// Left and Top only where the window's place is known: elsewhere the slot
// keeps the place it had, for a later run where it is.
void wind_moved(const Window &window, std::int64_t slot);
void wind_resized(const Window &window, std::int64_t slot);
// Records Left and Top (where the window's place is known, as wind_moved)
// and marks the slot closed, open or not.
void wind_close(const Window &window, std::int64_t slot);

// The screen that holds most of the window; -1 when none holds any of it.
std::int64_t ScreenIndex(const Window &window);
// The first screen whose rectangle, edges included, holds the point; -1 if none.
std::int64_t ScreenIndexOfPoint(std::int64_t x, std::int64_t y);
// As ScreenIndexOfPoint, and journals the screen found.
std::int64_t screen_number(std::int64_t x, std::int64_t y);

// There is no web-view icon database here: nothing to switch off.
void webkit_init();

enum class NSControlSize : std::int64_t { Regular = 0, Small = 1, Mini = 2 };

// Gives the control the small control size: the style's small-size hint; the
// control keeps its font. Repeated calls give the same result. The size
// argument is not read; it is always the small size.
void setControlSize(QWidget *control, NSControlSize size = NSControlSize::Small);

} // namespace AES
