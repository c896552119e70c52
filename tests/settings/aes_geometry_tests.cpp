#include "settings/AES.h"
#include "settings/GEMDOS.h"
#include "platform/Screens.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <optional>
#include <utility>
#include <vector>

namespace {

using platform::ScreenInfo;
using Screens = std::vector<ScreenInfo>;

// left, top, width, height, then the available area.
const ScreenInfo kMain{0, 0, 1440, 900, 0, 25, 1440, 875};
const ScreenInfo kRight{1440, 0, 1920, 1080, 1440, 0, 1920, 1080};
const ScreenInfo kLeft{-1920, 0, 1920, 1080, -1920, 0, 1920, 1080};
const ScreenInfo kBelow{0, 900, 1920, 1080, 0, 930, 1920, 1050};
const ScreenInfo kAbove{0, -1080, 1920, 1080, 0, -1050, 1920, 1050};

struct FakeWindow : AES::Window {
    std::int64_t l = 0, t = 0, w = 0, h = 0;
    bool document = true;
    AES::Reach reach;
    std::int64_t minimumHeight = -1;               // -1: keeps its height
    std::optional<std::vector<AES::Area>> inSight; // what of the others it names
    bool placeTold = true;                         // false: as under Wayland

    FakeWindow(std::int64_t l, std::int64_t t, std::int64_t w, std::int64_t h, bool document = true)
        : l(l), t(t), w(w), h(h), document(document)
    {
    }
    std::int64_t Left() const override { return l; }
    std::int64_t Top() const override { return t; }
    std::int64_t Width() const override { return w; }
    std::int64_t Height() const override { return h; }
    void setLeft(std::int64_t v) override { l = v; }
    void setTop(std::int64_t v) override { t = v; }
    void setWidth(std::int64_t v) override { w = v; }
    void setHeight(std::int64_t v) override { h = v; }
    bool isDocumentWindow() const override { return document; }
    AES::Reach outerReach() const override { return reach; }
    std::int64_t MinimumHeight() const override { return minimumHeight < 0 ? h : minimumHeight; }
    std::optional<std::vector<AES::Area>> othersInSight() const override { return inSight; }
    bool placeKnown() const override { return placeTold; }
};

class Geometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        AES::resetTableForTesting();
        GEMDOS::clearJournalForTesting();
        useScreens({kMain});
    }
    void TearDown() override
    {
        platform::setScreensForTesting({});
        AES::resetTableForTesting();
        GEMDOS::clearJournalForTesting();
    }
    static void useScreens(Screens s)
    {
        platform::setScreensForTesting([s] { return s; });
    }
    static void setSlot(std::int64_t slot, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
    {
        AES::x(slot) = x;
        AES::y(slot) = y;
        AES::w(slot) = w;
        AES::h(slot) = h;
    }
};

struct OpenCase {
    const char *name;
    Screens screens;
    std::int64_t x, y, w, h;               // the slot
    std::int64_t left, top, width, height; // the window afterwards
    std::int64_t slotX, slotY;             // the slot afterwards
};

TEST_F(Geometry, WindOpenPlacesAndFitsTheWindow)
{
    const Screens one{kMain};
    const OpenCase cases[] = {
        {"remembered place kept", one, 30, 70, 700, 342, 30, 70, 700, 342, 30, 70},
        {"w and h 0 keep the designed size", one, 100, 100, 0, 0, 100, 100, 500, 400, 100, 100},
        // Then moved up so that its bottom stays on the screen.
        {"too tall: available height minus available top", one, 30, 70, 700, 900, 30, 50, 700, 850, 30, 70},
        {"too wide: available width, moved onto the screen", one, 30, 70, 1600, 342, 0, 70, 1440, 342, 30, 70},
        {"above the available top: twice the top, table changed", one, 30, 10, 700, 342, 30, 50, 700, 342, 30, 50},
        {"left of the available area: window moves, table keeps x", one, -100, 70, 700, 342, 0, 70, 700, 342, -100, 70},
        // Only the window moves back; the table keeps the place.
        {"partly beyond the right edge moves back", one, 1000, 500, 700, 342, 740, 500, 700, 342, 1000, 500},
        {"partly below the bottom edge moves up", one, 100, 700, 700, 342, 100, 558, 700, 342, 100, 700},
        // Most of it on the right screen: that screen's available top (0)
        // keeps y, its available left pulls the window onto it.
        {"60 % on the right screen follows that screen",
         {kMain, kRight},
         1040,
         10,
         1000,
         300,
         1440,
         10,
         1000,
         300,
         1040,
         10},
        // A screen below whose top is 900 and whose panel is 30 high.
        {"screen below: height fits that screen",
         {kMain, kBelow},
         100,
         1000,
         800,
         1100,
         100,
         960,
         800,
         1020,
         100,
         1000},
        {"screen below: top goes under its panel", {kMain, kBelow}, 100, 910, 800, 600, 100, 960, 800, 600, 100, 960},
        {"screen above: height fits that screen",
         {kMain, kAbove},
         100,
         -1000,
         800,
         1100,
         100,
         -1020,
         800,
         1020,
         100,
         -1000},
        {"screen above: top goes under its panel",
         {kMain, kAbove},
         100,
         -1070,
         800,
         600,
         100,
         -1020,
         800,
         600,
         100,
         -1020},
        // On no screen at all (its monitor unplugged): brought onto screen 0,
        // its usable top-left corner for a slot without a first place; the
        // slot takes the new place.
        {"far right of every screen comes back", one, 5000, 100, 700, 342, 0, 50, 700, 342, 0, 50},
        {"far below every screen comes back", {kMain, kRight}, 200, 5000, 700, 342, 0, 50, 700, 342, 0, 50},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        AES::resetTableForTesting();
        useScreens(c.screens);
        setSlot(1, c.x, c.y, c.w, c.h);
        FakeWindow win(0, 0, 500, 400);
        AES::wind_open(win, 1);
        EXPECT_EQ(win.l, c.left);
        EXPECT_EQ(win.t, c.top);
        EXPECT_EQ(win.w, c.width);
        EXPECT_EQ(win.h, c.height);
        EXPECT_EQ(AES::x(1), c.slotX);
        EXPECT_EQ(AES::y(1), c.slotY);
        EXPECT_TRUE(AES::isWindowOpen(1));
    }
}

// The whole window fits: the frame around it, and the menu bar and toolbar
// that lie below Top when Height is the content's.
TEST_F(Geometry, WindOpenFitsTheWholeWindowWithFrameAndBars)
{
    struct Case {
        const char *name;
        std::int64_t x, y, w, h;
        AES::Reach reach;
        std::int64_t left, top, width, height;
    };
    const Case cases[] = {
        // The help window's default place: its content's bottom-right corner
        // at the available area's, with a toolbar of 58 below the top.
        {"content in the corner, bars below the top", 840, 380, 600, 520, {0, 0, 0, 58}, 840, 322, 600, 520},
        {"frame on every side", 840, 380, 600, 520, {1, 20, 1, 5}, 839, 375, 600, 520},
        {"frame above the available top", 30, 26, 700, 342, {1, 20, 1, 5}, 30, 45, 700, 342},
        {"frame left of the available area", 0, 70, 700, 342, {1, 20, 1, 5}, 1, 70, 700, 342},
        {"taller than the screen with its bars", 30, 70, 700, 850, {0, 20, 0, 58}, 30, 45, 700, 797},
        {"wider than the screen with its frame", 0, 70, 1440, 342, {4, 20, 4, 5}, 4, 70, 1432, 342},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AES::resetTableForTesting();
        setSlot(3, c.x, c.y, c.w, c.h);
        FakeWindow win(0, 0, 500, 400, false);
        win.reach = c.reach;
        AES::wind_open(win, 3);
        EXPECT_EQ(win.l, c.left);
        EXPECT_EQ(win.t, c.top);
        EXPECT_EQ(win.w, c.width);
        EXPECT_EQ(win.h, c.height);
        EXPECT_EQ(AES::x(3), c.x) << "only the window moves";
        EXPECT_EQ(AES::y(3), c.y);
    }
}

// A saved place on no screen (its monitor unplugged) or above the usable
// area brings the whole window, its title bar included, onto a screen, also
// on screens without a top panel.
TEST_F(Geometry, WindOpenBringsTheWholeFrameOntoAScreen)
{
    const ScreenInfo bare{0, 0, 1440, 900, 0, 0, 1440, 900};
    const ScreenInfo bareRight{1440, 0, 1920, 1080, 1440, 0, 1920, 1080};
    const AES::Reach frames[] = {{1, 20, 1, 5}, {6, 40, 6, 6}, {0, 20, 0, 58}};
    struct Case {
        const char *name;
        Screens screens;
        std::int64_t x, y;
    };
    const Case cases[] = {
        {"on the unplugged right monitor", {bare}, 2200, 300},
        {"left of every screen", {bare}, -1000, 200},
        {"far beyond every screen", {bare}, 100000, 100000},
        {"above and right of the only screen", {bare}, 2000, -300},
        {"above the right screen", {bare, bareRight}, 2000, -300},
        {"above the left screen", {bare, bareRight}, 200, -300},
        {"above a screen with a panel", {kMain}, 200, -300},
        {"on the right screen, plugged in", {bare, bareRight}, 2200, 300},
    };
    for (const Case &c : cases) {
        for (const AES::Reach &frame : frames) {
            SCOPED_TRACE(testing::Message() << c.name << ", frame " << frame.left << "," << frame.top << ","
                                            << frame.right << "," << frame.bottom);
            AES::resetTableForTesting();
            useScreens(c.screens);
            setSlot(1, c.x, c.y, 700, 342);
            FakeWindow win(0, 0, 500, 400);
            win.reach = frame;
            AES::wind_open(win, 1);
            EXPECT_EQ(win.w, 700);
            EXPECT_EQ(win.h, 342);
            const std::int64_t left = win.l - frame.left, top = win.t - frame.top;
            const std::int64_t right = win.l + win.w + frame.right, bottom = win.t + win.h + frame.bottom;
            bool inside = false;
            for (const ScreenInfo &s : c.screens)
                inside = inside ||
                         (s.availableLeft <= left && s.availableTop <= top &&
                          right <= s.availableLeft + s.availableWidth && bottom <= s.availableTop + s.availableHeight);
            EXPECT_TRUE(inside) << "frame " << left << "," << top << " to " << right << "," << bottom;
        }
    }
}

// The whole frame of the window, and its title bar: the strip above its
// client area.
struct Box {
    std::int64_t left, top, right, bottom;
};
Box frameOf(const FakeWindow &w)
{
    return {w.l - w.reach.left, w.t - w.reach.top, w.l + w.w + w.reach.right, w.t + w.h + w.reach.bottom};
}
Box titleBarOf(const FakeWindow &w)
{
    const Box f = frameOf(w);
    return {f.left, f.top, f.right, w.t};
}
bool meet(const Box &a, const Box &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool insideAvailable(const Box &b, const ScreenInfo &s)
{
    return s.availableLeft <= b.left && s.availableTop <= b.top && b.right <= s.availableLeft + s.availableWidth &&
           b.bottom <= s.availableTop + s.availableHeight;
}

// Windows opened one after another, each above those before it, from
// stored places anywhere (on the screen, off it, over each other, in a
// corner): every title bar stays in sight, each window whole on a screen.
TEST_F(Geometry, AnOpeningWindowLeavesTheTitleBarsOfTheOthersInSight)
{
    const ScreenInfo bare{0, 0, 1440, 900, 0, 0, 1440, 900};
    const ScreenInfo small{0, 0, 800, 600, 0, 0, 800, 600};
    const ScreenInfo smallRight{800, 0, 800, 600, 800, 0, 800, 600};
    const auto placeAt = [](std::int64_t x, std::int64_t y) {
        return [x, y](const ScreenInfo &s, std::int64_t, std::int64_t) {
            return platform::Point{s.left + x, s.top + y};
        };
    };
    // The help window's first place: the available area's bottom-right corner.
    const AES::FirstPlace corner = [](const ScreenInfo &s, std::int64_t width, std::int64_t height) {
        return platform::Point{s.availableLeft + s.availableWidth - width, s.availableTop + s.availableHeight - height};
    };
    struct Opened {
        std::int64_t x, y, w, h;
        AES::Reach reach; // what the window adds below Height: its menu bar or toolbar
        std::int64_t minimumHeight;
    };
    struct Case {
        const char *name;
        Screens screens;
        std::vector<Opened> windows; // slots 1, 2, 3 in turn
    };
    const AES::Reach menu{1, 20, 1, 21}, toolbar{1, 20, 1, 59};
    const Case cases[] = {
        {"left of the screen, over each other",
         {bare},
         {{-300, 5, 700, 342, menu, 342}, {-100, 10, 600, 520, toolbar, 64}}},
        {"from far away, the last in the corner",
         {bare},
         {{-5000, 9000, 700, 342, menu, 342},
          {9000, -5000, 517, 166, menu, -1},
          {-5000, -5000, 600, 520, toolbar, 64}}},
        {"in the same place", {bare}, {{200, 200, 700, 342, menu, 342}, {200, 200, 700, 342, menu, 342}}},
        {"the first in the corner, the next over its title bar",
         {bare},
         {{840, 322, 600, 520, toolbar, 64}, {800, 300, 700, 342, menu, 342}}},
        {"small screen, left of it", {small}, {{-300, 5, 700, 342, menu, 342}, {-100, 10, 600, 520, toolbar, 64}}},
        {"small screen, from far away",
         {small},
         {{-5000, 9000, 700, 342, menu, 342},
          {9000, -5000, 517, 166, menu, -1},
          {-5000, -5000, 600, 520, toolbar, 64}}},
        {"two small screens, all on the right one",
         {small, smallRight},
         {{900, 5, 700, 342, menu, 342}, {900, 10, 600, 520, toolbar, 64}, {850, 100, 517, 166, menu, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AES::resetTableForTesting();
        useScreens(c.screens);
        AES::firstPlace(1) = placeAt(30, 70);
        AES::firstPlace(2) = [](const ScreenInfo &s, std::int64_t, std::int64_t) {
            return platform::Point{s.left + s.width / 2 - 258, s.top + s.height / 2 - 83};
        };
        AES::firstPlace(3) = corner;
        std::vector<std::unique_ptr<FakeWindow>> open;
        for (const Opened &o : c.windows) {
            const auto slot = static_cast<std::int64_t>(open.size()) + 1;
            SCOPED_TRACE(testing::Message() << "slot " << slot);
            setSlot(slot, o.x, o.y, o.w, o.h);
            auto w = std::make_unique<FakeWindow>(0, 0, 100, 100, slot != 3);
            w->reach = o.reach;
            w->minimumHeight = o.minimumHeight;
            AES::wind_open(*w, slot);
            const Box f = frameOf(*w);
            bool inside = false;
            for (const ScreenInfo &s : c.screens)
                inside = inside || insideAvailable(f, s);
            EXPECT_TRUE(inside) << "frame " << f.left << "," << f.top << " to " << f.right << "," << f.bottom;
            EXPECT_GE(w->h, o.minimumHeight < 0 ? o.h : o.minimumHeight);
            EXPECT_EQ(w->w, o.w);
            for (const auto &other : open) {
                const Box bar = titleBarOf(*other);
                EXPECT_FALSE(meet(f, bar))
                    << "frame " << f.left << "," << f.top << " to " << f.right << "," << f.bottom
                    << " over the title bar " << bar.left << "," << bar.top << " to " << bar.right << "," << bar.bottom;
            }
            open.push_back(std::move(w));
        }
    }
}

// It moves as little as it must, and only the window: the slot keeps the
// place the user gave it. A window that leaves no title bar clear anywhere
// on the screen, and cannot be made shorter, goes where it hides the least.
TEST_F(Geometry, AnOpeningWindowMovesTheLeastItMust)
{
    const ScreenInfo bare{0, 0, 1440, 900, 0, 0, 1440, 900};
    useScreens({bare});
    const AES::Reach frame{6, 40, 6, 6};
    using Place = std::pair<std::int64_t, std::int64_t>;
    setSlot(1, 30, 70, 500, 300);
    FakeWindow first(0, 0, 500, 300);
    first.reach = frame;
    AES::wind_open(first, 1);
    ASSERT_EQ(Place(first.l, first.t), Place(30, 70));

    // Right over it: down just below its title bar.
    setSlot(2, 30, 70, 500, 300);
    FakeWindow second(0, 0, 500, 300);
    second.reach = frame;
    AES::wind_open(second, 2);
    EXPECT_EQ(Place(second.l, second.t), Place(30, 110));
    EXPECT_EQ(Place(AES::x(2), AES::y(2)), Place(30, 70)) << "the slot keeps its place";

    // Beside the title bar's right end, it steps right rather than down.
    AES::wind_close(second, 2);
    setSlot(2, 520, 60, 500, 300);
    AES::wind_open(second, 2);
    EXPECT_EQ(Place(second.l, second.t), Place(542, 60));

    // Filling the screen: it cannot leave the title bar clear.
    AES::wind_close(second, 2);
    setSlot(2, 100000, 100000, 1428, 854);
    FakeWindow large(0, 0, 500, 300);
    large.reach = frame;
    AES::wind_open(large, 2);
    EXPECT_EQ(Place(large.l, large.t), Place(6, 40));
    EXPECT_EQ(large.h, 854);
}

// What the window names of the others (here a sheet's OK under its bottom
// right corner) it leaves in sight, moving the least it must.
TEST_F(Geometry, AnOpeningWindowLeavesWhatItNamesOfTheOthersInSight)
{
    useScreens({{0, 0, 1440, 900, 0, 0, 1440, 900}});
    using Place = std::pair<std::int64_t, std::int64_t>;
    setSlot(1, 100, 100, 500, 300);
    FakeWindow win(0, 0, 500, 300);
    win.reach = {6, 40, 6, 6};
    win.inSight = std::vector<AES::Area>{{500, 380, 580, 400}};
    AES::wind_open(win, 1);
    EXPECT_EQ(Place(win.l, win.t), Place(100, 74)) << "up, its frame's bottom at the button's top";
}

// A window open already and shown above the others again moves off the
// title bar of a window opened after it, the least it must; one that hides
// none, or whose slot is closed, stays.
TEST_F(Geometry, AWindowShownAgainLeavesTheTitleBarsOfTheOthersInSight)
{
    useScreens({{0, 0, 1440, 900, 0, 0, 1440, 900}});
    using Place = std::pair<std::int64_t, std::int64_t>;
    const AES::Reach frame{6, 40, 6, 6};
    setSlot(1, 600, 400, 500, 300);
    FakeWindow help(0, 0, 500, 300);
    help.reach = frame;
    AES::wind_open(help, 1);
    ASSERT_EQ(Place(help.l, help.t), Place(600, 400));
    // Opened later below the help window's title bar: it hides nothing.
    setSlot(2, 700, 500, 500, 166);
    FakeWindow prefsWindow(0, 0, 500, 166);
    prefsWindow.reach = frame;
    AES::wind_open(prefsWindow, 2);
    ASSERT_EQ(Place(prefsWindow.l, prefsWindow.t), Place(700, 500));

    // Shown again, the help window would cover its title bar (694,460 to
    // 1206,500): down below it.
    AES::wind_shown_again(help, 1);
    EXPECT_EQ(Place(help.l, help.t), Place(600, 540));
    EXPECT_EQ(help.h, 300);
    AES::wind_shown_again(help, 1);
    EXPECT_EQ(Place(help.l, help.t), Place(600, 540)) << "it hides none: it stays";

    AES::wind_close(help, 1);
    help.t = 400;
    AES::wind_shown_again(help, 1);
    EXPECT_EQ(Place(help.l, help.t), Place(600, 400)) << "a closed slot places nothing";
}

// Help asked from a window (preferences, a sheet) on screens of several
// sizes, the window anywhere on them: the help window, 600 x 520 with a
// frame of 1, 21, 1, 1 and 78 of menu bar and toolbar below, usable down to
// 360 x 200, never covers the window it explains where there is room beside,
// below or above it; where there is none it covers the least it can. Its
// title bar and buttons stay in sight, whatever the room.
TEST(PlaceClear, HelpStandsClearOfTheWindowItExplains)
{
    using AES::Area;
    using AES::Placed;
    const AES::Reach help{1, 21, 1, 79};
    // The explained window's whole frame, its title bar the top 21 of it.
    struct Case {
        const char *name;
        Area screen;               // the available area
        Area explained;            // the frame of the window explained
        std::vector<Area> buttons; // its buttons
        std::vector<Area> others;  // title bars of the program's other windows
        Placed from;               // where the help window stands before
        bool room;                 // there is room beside, below or above
        Placed to;
    };
    const Area small{0, 0, 800, 600}, large{0, 0, 1280, 1024};
    // 1280 x 1024 at scales 1.5 and 2, as the toolkit counts it.
    const Area scaled{0, 0, 853, 683}, doubled{0, 0, 640, 512};
    const Placed corner800{199, 59, 600, 441}, corner1280{679, 483, 600, 520};
    const Case cases[] = {
        {"1280 x 1024, preferences in the middle: beside it, narrower, on the side with more room",
         large,
         {376, 428, 906, 641},
         {{818, 552, 842, 576}},
         {{24, 30, 700, 51}},
         corner1280,
         true,
         Placed{1, 425, 374, 520}},
        {"1280 x 1024, the pairs sheet below the main window's menu bar: below it, shorter",
         large,
         {24, 76, 874, 544},
         {{666, 500, 746, 520}, {758, 500, 838, 520}, {42, 468, 97, 493}, {44, 500, 64, 520}},
         {{24, 30, 874, 51}},
         corner1280,
         true,
         Placed{679, 565, 600, 380}},
        {"1280 x 1024 at scale 1.5, preferences at the top: below it, shorter",
         scaled,
         {160, 40, 690, 253},
         {{602, 164, 626, 188}},
         {},
         Placed{252, 142, 600, 441},
         true,
         Placed{252, 274, 600, 330}},
        {"1280 x 1024 at scale 1.5, preferences in the middle: no room, the least covered",
         scaled,
         {100, 200, 630, 413},
         {{542, 324, 566, 348}},
         {},
         Placed{252, 142, 600, 441},
         false,
         Placed{492, 404, 360, 200}},
        {"1280 x 1024 at scale 2, preferences at the top: below it, shorter",
         doubled,
         {0, 0, 529, 208},
         {{441, 132, 465, 156}},
         {},
         Placed{39, -1, 600, 412},
         true,
         Placed{39, 229, 600, 204}},
        {"a window at the left edge: on its right at full size",
         large,
         {0, 0, 400, 500},
         {{350, 450, 374, 474}},
         {},
         Placed{100, 100, 600, 520},
         true,
         Placed{401, 100, 600, 520}},
        {"a wide window at the bottom edge: above it, shorter",
         large,
         {0, 560, 1280, 1024},
         {{1200, 980, 1260, 1004}},
         {},
         Placed{200, 700, 600, 520},
         true,
         Placed{200, 21, 600, 460}},
        {"800 x 600, a window at the right edge: on its left, narrower",
         small,
         {400, 0, 800, 600},
         {{700, 560, 780, 580}},
         {},
         corner800,
         true,
         Placed{1, 59, 398, 441}},
        {"800 x 600, preferences below the main window's title bar: no room, the least covered",
         small,
         {136, 197, 665, 424},
         {{605, 362, 629, 386}},
         {{24, 50, 730, 71}},
         corner800,
         false,
         Placed{1, 321, 360, 200}},
        {"800 x 600, a window filling the screen: no room, its title bar and buttons clear",
         small,
         {0, 0, 800, 600},
         {{620, 560, 700, 580}, {710, 560, 790, 580}, {10, 560, 34, 584}},
         {},
         corner800,
         false,
         Placed{199, 59, 360, 200}},
        {"where it stands it covers nothing: it stays",
         large,
         {376, 428, 906, 641},
         {},
         {},
         Placed{300, 21, 600, 300},
         true,
         Placed{300, 21, 600, 300}},
    };
    const auto frameOf = [&help](const Placed &p) {
        return Area{p.left - help.left, p.top - help.top, p.left + p.width + help.right,
                    p.top + p.height + help.bottom};
    };
    const auto meet = [](const Area &a, const Area &b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AES::Placing placing;
        placing.available = c.screen;
        placing.reach = help;
        placing.left = c.from.left;
        placing.top = c.from.top;
        placing.width = c.from.width;
        placing.height = c.from.height;
        placing.minimumWidth = 360;
        placing.minimumHeight = 200;
        placing.inSight = c.others;
        placing.explainedInSight = c.buttons;
        placing.explainedInSight.push_back(Area{c.explained.left, c.explained.top, c.explained.right,
                                                c.explained.top + 21});
        placing.explained = c.explained;
        const Placed placed = AES::placeClear(placing);
        const Area f = frameOf(placed);
        SCOPED_TRACE(testing::Message() << "placed at " << placed.left << "," << placed.top << " " << placed.width
                                        << "x" << placed.height);
        EXPECT_TRUE(c.screen.left <= f.left && c.screen.top <= f.top && f.right <= c.screen.right &&
                    f.bottom <= c.screen.bottom);
        EXPECT_GE(placed.width, 360);
        EXPECT_GE(placed.height, 200);
        for (const auto *areas : {&placing.explainedInSight, &placing.inSight})
            for (const Area &a : *areas)
                EXPECT_FALSE(meet(f, a)) << "over " << a.left << "," << a.top << " to " << a.right << "," << a.bottom;
        EXPECT_EQ(meet(f, c.explained), !c.room);
        EXPECT_EQ(placed, c.to);
    }
}

// Random screens, windows and things to leave in sight, against every
// integer place and every allowed size tried: the place chosen hides no more
// of the explained window's title bar and buttons than the best of them, no
// more of the others' then, no more of the window explained after that, and
// is no smaller. What a place hides is counted here cell by cell.
TEST(PlaceClear, HidesNoMoreThanTheBestOfEveryPlaceAndSize)
{
    using AES::Area;
    std::mt19937 random(1216);
    const auto between = [&random](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    // A title bar, a button or a window, somewhere on the screen or partly
    // off it.
    const auto anywhere = [&between](const Area &screen, std::int64_t width, std::int64_t height) {
        const std::int64_t left = between(screen.left - width / 2, screen.right - width / 2);
        const std::int64_t top = between(screen.top - height / 2, screen.bottom - height / 2);
        return Area{left, top, left + width, top + height};
    };
    using Ranked = std::array<std::int64_t, 4>; // hidden of each rank, then the size made negative
    for (int n = 0; n < 9000; ++n) {
        AES::Placing p;
        const std::int64_t screenWidth = between(20, 64), screenHeight = between(15, 48);
        p.available.left = between(-20, 20);
        p.available.top = between(-20, 20);
        p.available.right = p.available.left + screenWidth;
        p.available.bottom = p.available.top + screenHeight;
        p.reach = AES::Reach{between(0, 2), between(0, 6), between(0, 2), between(0, 8)};
        const std::int64_t roomAcross = screenWidth - p.reach.left - p.reach.right;
        const std::int64_t roomDown = screenHeight - p.reach.top - p.reach.bottom;
        p.width = between(1, roomAcross + 4);
        p.height = between(1, roomDown + 4);
        p.minimumWidth = std::min(between(std::max<std::int64_t>(1, p.width - 8), p.width), roomAcross);
        p.minimumHeight = std::min(between(std::max<std::int64_t>(1, p.height - 8), p.height), roomDown);
        p.left = between(p.available.left - 4, p.available.right);
        p.top = between(p.available.top - 4, p.available.bottom);
        if (between(0, 3) > 0) {
            const Area window = anywhere(p.available, between(4, screenWidth), between(4, screenHeight));
            p.explained = window;
            p.explainedInSight.push_back(Area{window.left, window.top, window.right, window.top + between(1, 4)});
            for (std::int64_t b = between(0, 3); b > 0; --b) {
                const std::int64_t left = between(window.left, window.right - 2);
                const std::int64_t top = between(window.top, window.bottom - 2);
                p.explainedInSight.push_back(Area{left, top, left + between(1, 5), top + between(1, 3)});
            }
        }
        for (std::int64_t o = between(0, 4); o > 0; --o)
            p.inSight.push_back(anywhere(p.available, between(1, screenWidth), between(1, 6)));

        const std::vector<Area> explainedFrame = p.explained ? std::vector<Area>{*p.explained} : std::vector<Area>{};
        const std::vector<Area> *ranks[] = {&p.explainedInSight, &p.inSight, &explainedFrame};
        // How many areas of each rank cover each cell of the available
        // area, summed from its top-left corner.
        const auto columns = static_cast<std::size_t>(screenWidth + 1);
        std::vector<std::vector<std::int64_t>> sums(3, std::vector<std::int64_t>(columns * (screenHeight + 1)));
        for (std::size_t rank = 0; rank < 3; ++rank)
            for (std::int64_t y = 1; y <= screenHeight; ++y)
                for (std::int64_t x = 1; x <= screenWidth; ++x) {
                    const std::int64_t cellX = p.available.left + x - 1, cellY = p.available.top + y - 1;
                    std::int64_t covering = 0;
                    for (const Area &a : *ranks[rank])
                        covering += a.left <= cellX && cellX < a.right && a.top <= cellY && cellY < a.bottom;
                    const auto at = [columns](std::int64_t cx, std::int64_t cy) {
                        return static_cast<std::size_t>(cy) * columns + static_cast<std::size_t>(cx);
                    };
                    sums[rank][at(x, y)] = covering + sums[rank][at(x - 1, y)] + sums[rank][at(x, y - 1)] -
                                           sums[rank][at(x - 1, y - 1)];
                }
        const auto hiddenIn = [&](std::size_t rank, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                  std::int64_t y1) {
            const auto sum = [&](std::int64_t x, std::int64_t y) {
                return sums[rank][static_cast<std::size_t>(y - p.available.top) * columns +
                                  static_cast<std::size_t>(x - p.available.left)];
            };
            return sum(x1, y1) - sum(x0, y1) - sum(x1, y0) + sum(x0, y0);
        };

        std::optional<Ranked> best;
        const std::int64_t widest = std::min(p.width, roomAcross), tallest = std::min(p.height, roomDown);
        for (std::int64_t w = p.minimumWidth; w <= widest; ++w)
            for (std::int64_t h = p.minimumHeight; h <= tallest; ++h) {
                const std::int64_t frameWidth = w + p.reach.left + p.reach.right;
                const std::int64_t frameHeight = h + p.reach.top + p.reach.bottom;
                for (std::int64_t y = p.available.top; y + frameHeight <= p.available.bottom; ++y)
                    for (std::int64_t x = p.available.left; x + frameWidth <= p.available.right; ++x) {
                        Ranked r{0, 0, 0, -w * h};
                        for (std::size_t rank = 0; rank < 3; ++rank)
                            r[rank] = hiddenIn(rank, x, y, x + frameWidth, y + frameHeight);
                        if (!best || r < *best)
                            best = r;
                    }
            }
        ASSERT_TRUE(best);

        // What the frame of the client area given hides of each rank.
        const auto ranked = [&](const AES::Placed &at) {
            const Area f{at.left - p.reach.left, at.top - p.reach.top, at.left + at.width + p.reach.right,
                         at.top + at.height + p.reach.bottom};
            Ranked r{0, 0, 0, -at.width * at.height};
            for (std::size_t rank = 0; rank < 3; ++rank)
                for (const Area &a : *ranks[rank])
                    r[rank] += std::max<std::int64_t>(0, std::min(f.right, a.right) - std::max(f.left, a.left)) *
                               std::max<std::int64_t>(0, std::min(f.bottom, a.bottom) - std::max(f.top, a.top));
            return std::pair{f, r};
        };
        const AES::Placed here{p.left, p.top, p.width, p.height};
        const AES::Placed placed = AES::placeClear(p);
        const auto [frame, chosen] = ranked(placed);
        SCOPED_TRACE(testing::Message() << "case " << n << ": placed at " << placed.left << "," << placed.top << " "
                                        << placed.width << "x" << placed.height << ", hiding " << chosen[0] << ", "
                                        << chosen[1] << ", " << chosen[2] << "; the best hides " << (*best)[0] << ", "
                                        << (*best)[1] << ", " << (*best)[2] << " at " << -(*best)[3]);
        const Ranked hiddenHere = ranked(here).second;
        if (hiddenHere[0] == 0 && hiddenHere[1] == 0 && hiddenHere[2] == 0) {
            EXPECT_EQ(placed, here) << "where it hides nothing it stays";
            continue;
        }
        EXPECT_TRUE(p.available.left <= frame.left && frame.right <= p.available.right &&
                    p.available.top <= frame.top && frame.bottom <= p.available.bottom);
        EXPECT_TRUE(p.minimumWidth <= placed.width && placed.width <= widest);
        EXPECT_TRUE(p.minimumHeight <= placed.height && placed.height <= tallest);
        EXPECT_LE(chosen, *best);
        if (HasFailure())
            return;
    }
}

TEST_F(Geometry, ScreenIndexTakesMoreThanHalfOrTheLargestShare)
{
    struct Case {
        const char *name;
        Screens screens;
        FakeWindow win;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"60 % on the later screen", {kMain, kRight}, {1040, 10, 1000, 300}, 1},
        {"half and half, document window, corner point on screen 1", {kMain, kLeft}, {-500, 100, 1000, 400}, 1},
        {"half and half, other window keeps screen 0", {kMain, kLeft}, {-500, 100, 1000, 400, false}, 0},
        // Equal shares, the corner point above screen 0 and left of screen 1.
        {"half and half, corner point on no screen",
         {kMain, ScreenInfo{1440, -300, 1920, 1080}},
         {1240, -200, 300, 400},
         0},
        {"largest share when none holds more than half", {kMain, kRight, kBelow}, {1340, 800, 200, 200}, 1},
        {"no area", {kMain}, {10, 10, 0, 300}, -1},
        {"off every screen", {kMain, kRight}, {4000, 10, 100, 100}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useScreens(c.screens);
        EXPECT_EQ(AES::ScreenIndex(c.win), c.expected);
    }
}

TEST_F(Geometry, PointsOnEdgesBelongToTheLowerScreen)
{
    useScreens({kMain, kRight});
    struct Case {
        std::int64_t x, y, expected;
    };
    const Case cases[] = {
        {0, 0, 0},       {1440, 500, 0}, {1440, 900, 0}, {1441, 500, 1}, {1441, 901, 1},
        {3360, 1080, 1}, {3361, 0, -1},  {-1, 0, -1},    {100, 901, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(AES::ScreenIndexOfPoint(c.x, c.y), c.expected);
    }
}

TEST_F(Geometry, ScreenNumberJournalsOnlyAHit)
{
    useScreens({kMain, kRight});
    EXPECT_EQ(AES::screen_number(5000, 5000), -1);
    EXPECT_TRUE(GEMDOS::dziennik_all().isEmpty());
    EXPECT_EQ(AES::screen_number(1440, 0), 0);
    EXPECT_EQ(AES::screen_number(2000, 10), 1);
    EXPECT_EQ(GEMDOS::dziennik_all(), QStringLiteral("Wskaźnik na ekranie 0\nWskaźnik na ekranie 1\n"));
}

TEST_F(Geometry, RecordsOnlyWhileTheSlotIsOpen)
{
    setSlot(2, 30, 70, 517, 166);
    FakeWindow win(300, 200, 640, 480);
    AES::wind_moved(win, 2);
    AES::wind_resized(win, 2);
    EXPECT_EQ(AES::x(2), 30);
    EXPECT_EQ(AES::w(2), 517);

    AES::wind_open(win, 2);
    win.l = 111, win.t = 222, win.w = 600, win.h = 300;
    AES::wind_moved(win, 2);
    EXPECT_EQ(AES::x(2), 111);
    EXPECT_EQ(AES::y(2), 222);
    EXPECT_EQ(AES::w(2), 517) << "a move records no size";
    AES::wind_resized(win, 2);
    EXPECT_EQ(AES::w(2), 600);
    EXPECT_EQ(AES::h(2), 300);

    win.l = 5, win.t = 40, win.w = 10, win.h = 10;
    AES::wind_close(win, 2);
    EXPECT_FALSE(AES::isWindowOpen(2));
    EXPECT_EQ(AES::x(2), 5);
    EXPECT_EQ(AES::y(2), 40);
    EXPECT_EQ(AES::w(2), 600) << "closing records no size";

    // A slot that was never opened still takes the position on close.
    AES::wind_close(win, 3);
    EXPECT_EQ(AES::x(3), 5);
    EXPECT_FALSE(AES::isWindowOpen(3));

    EXPECT_THROW(AES::wind_open(win, 129), rt::OutOfBoundsException);
    EXPECT_THROW(AES::wind_close(win, -1), rt::OutOfBoundsException);
}

// Where the display server does not tell a window's place (Wayland, where
// every window reads as standing at 0,0), the slot keeps the place it had,
// through moves and the close, so that a later run under X11 opens the
// window there; the size is told truly and still recorded.
TEST_F(Geometry, APlaceTheDisplayServerDoesNotTellIsNotRecorded)
{
    const struct {
        bool told;
        std::int64_t x, y; // the slot's place after the move and the close
    } cases[] = {{true, 0, 0}, {false, 30, 70}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.told);
        setSlot(2, 30, 70, 517, 166);
        setSlot(3, 40, 80, 300, 200);
        FakeWindow win(0, 0, 517, 166);
        win.placeTold = c.told;
        AES::wind_open(win, 2);
        win.l = 0, win.t = 0, win.w = 600, win.h = 300;
        AES::wind_moved(win, 2);
        AES::wind_resized(win, 2);
        EXPECT_EQ(AES::x(2), c.x);
        EXPECT_EQ(AES::y(2), c.y);
        EXPECT_EQ(AES::w(2), 600);
        EXPECT_EQ(AES::h(2), 300);
        AES::wind_close(win, 2);
        EXPECT_FALSE(AES::isWindowOpen(2));
        EXPECT_EQ(AES::x(2), c.x);
        EXPECT_EQ(AES::y(2), c.y);
        // Closed without being opened from its slot.
        AES::wind_close(win, 3);
        EXPECT_EQ(AES::x(3), c.told ? 0 : 40);
        EXPECT_EQ(AES::y(3), c.told ? 0 : 80);
    }
}

// A real window, opened, moved by the user, closed and opened again, comes
// back exactly where it was: the client area is read and written, not the
// frame.
TEST_F(Geometry, RealWindowReopensWhereItWasClosed)
{
    platform::setScreensForTesting({});
    setSlot(1, 200, 150, 400, 300);
    std::int64_t expectX = 200, expectY = 150;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto widget = std::make_unique<QWidget>();
        AES::WidgetWindow win(widget.get(), true);
        AES::wind_open(win, 1);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        EXPECT_EQ(widget->geometry(), QRect(int(expectX), int(expectY), 400, 300));
        EXPECT_NE(widget->frameGeometry().topLeft(), widget->geometry().topLeft()) << "the window has a frame";

        expectX += 7;
        expectY += 5;
        widget->setGeometry(QRect(int(expectX), int(expectY), 400, 300));
        QCoreApplication::processEvents();
        AES::wind_moved(win, 1);
        AES::wind_close(win, 1);
        EXPECT_EQ(AES::x(1), expectX);
        EXPECT_EQ(AES::y(1), expectY);
    }
}

TEST_F(Geometry, WidgetWindowClampsHugeValues)
{
    QWidget widget;
    AES::WidgetWindow win(&widget, false);
    win.setLeft(std::int64_t{1} << 40);
    win.setWidth(std::int64_t{1} << 40);
    EXPECT_EQ(win.Left(), QWIDGETSIZE_MAX);
    EXPECT_LE(win.Width(), QWIDGETSIZE_MAX);
    EXPECT_GT(win.Width(), 0);
    EXPECT_THROW(AES::WidgetWindow(nullptr, true), rt::NilObjectException);
}

TEST(ControlSize, MarksTheControlSmallAndKeepsItsFont)
{
    QCheckBox box;
    QFont layoutFont(QStringLiteral("Liberation Sans"));
    layoutFont.setPixelSize(12);
    box.setFont(layoutFont);
    AES::setControlSize(&box, AES::NSControlSize::Regular);
    AES::setControlSize(&box);
    EXPECT_TRUE(box.testAttribute(Qt::WA_MacSmallSize));
    EXPECT_EQ(box.font(), layoutFont);
    EXPECT_THROW(AES::setControlSize(nullptr), rt::NilObjectException);
}

} // namespace
