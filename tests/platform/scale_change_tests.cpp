// A window moved to a screen of another scale keeps its size in
// device-independent pixels within its limits, and stays within the
// screen's available area with the point held under the pointer. The
// toolkit tells of the new screen first and then gives the window the size
// its device pixels make in the new scale: half as large on a 2x screen,
// twice as large back on 1x. (The offscreen screen here is 800 x 600.)
#include "platform/ScaleChange.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <optional>

namespace {

// The toolkit's part of a move to a screen with `factor` times the scale.
void moveToScreenOfScale(QWidget &window, double factor)
{
    emit window.windowHandle()->screenChanged(QGuiApplication::primaryScreen());
    window.resize((QSizeF(window.size()) / factor).toSize());
    // The window is set right once the changes have settled.
    QTest::qWait(400);
}

TEST(ScaleChange, WindowKeepsItsSizeWithinItsLimits)
{
    struct Case {
        const char *name;
        QSize before;
        double factor;
        QSize after;
    };
    const Case cases[] = {
        {"1x to 2x", {500, 320}, 2, {500, 320}},
        {"2x to 1x", {500, 320}, 0.5, {500, 320}},
        {"1x to 1.5x", {700, 400}, 1.5, {700, 400}},
        {"no change of scale", {500, 320}, 1, {500, 320}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setMinimumSize(496, 299);
        window.setMaximumSize(760, 560);
        window.resize(c.before);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        platform::keepSizeAcrossScreens(&window);
        moveToScreenOfScale(window, c.factor);
        EXPECT_EQ(window.size(), c.after);
        // And back.
        moveToScreenOfScale(window, 1 / c.factor);
        EXPECT_EQ(window.size(), c.after);
    }
}

TEST(ScaleChange, EveryWindowShownAfterwardsIsKept)
{
    platform::keepSizesAcrossScreens(*qApp);
    QWidget window;
    window.setMinimumSize(300, 200);
    window.resize(500, 300);
    QWidget dialog(&window, Qt::Dialog);
    dialog.resize(400, 250);
    window.show();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (QWidget *w : {&window, &dialog}) {
        const QSize before = w->size();
        moveToScreenOfScale(*w, 2);
        EXPECT_EQ(w->size(), before);
    }
}

// A window made on one screen and shown on another is handed between them
// more than once before it settles: it keeps the size it had before the
// first change.
TEST(ScaleChange, HandedBetweenScreensBeforeItSettlesItKeepsTheSizeItHadFirst)
{
    QWidget window;
    window.setMinimumSize(100, 100);
    window.resize(500, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    platform::keepSizeAcrossScreens(&window);
    QWindow *handle = window.windowHandle();
    emit handle->screenChanged(QGuiApplication::primaryScreen());
    window.resize(250, 160);
    emit handle->screenChanged(QGuiApplication::primaryScreen());
    window.resize(1000, 640);
    QTest::qWait(400);
    EXPECT_EQ(window.size(), QSize(500, 320));
}

// A window the program placed and that is handed between screens as it
// opens, the toolkit reporting places and sizes of neither scale on the way
// (seen under X11 with monitors of scales 1 and 2), ends where the program
// put it, as large as it was.
TEST(ScaleChange, AnOpeningWindowEndsWhereTheProgramPlacedIt)
{
    QWidget window;
    window.setMinimumSize(100, 100);
    const QRect placed(120, 90, 500, 320);
    window.setGeometry(placed);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    platform::keepSizeAcrossScreens(&window);
    QWindow *handle = window.windowHandle();
    emit handle->screenChanged(QGuiApplication::primaryScreen());
    window.setGeometry(60, 45, 500, 320);
    emit handle->screenChanged(QGuiApplication::primaryScreen());
    window.setGeometry(240, 180, 250, 160);
    QTest::qWait(400);
    EXPECT_EQ(window.geometry(), placed);
}

// Partly off the screen, with the pointer elsewhere: a screen of the same
// scale leaves the window where it is; one of another scale brings it
// whole onto that screen, at its size.
TEST(ScaleChange, OnlyAChangeOfScaleBringsTheWindowWholeOntoTheScreen)
{
    platform::keepSizesAcrossScreens(*qApp);
    QCursor::setPos(QPoint(5, 5));
    for (const double factor : {1.0, 2.0}) {
        SCOPED_TRACE(factor);
        QWidget window;
        window.setGeometry(600, 400, 500, 320);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect before = window.geometry();
        moveToScreenOfScale(window, factor);
        if (factor == 1.0) {
            EXPECT_EQ(window.geometry(), before);
        } else {
            EXPECT_EQ(window.size(), before.size());
            EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
        }
    }
}

// Placed within the available area (0,0 to 1600,1200 with a panel of 30 at
// the top), frame 1, 20, 1, 1 around the client area.
TEST(ScaleChange, PlacedWithinTheAvailableAreaWithTheHeldPointUnderThePointer)
{
    const QRect available(0, 30, 1600, 1170);
    const QMargins frame(1, 20, 1, 1);
    struct Case {
        const char *name;
        QRect client;
        QSize minimum;
        std::optional<platform::HeldPoint> held;
        QRect placed;
    };
    const Case cases[] = {
        {"inside: stays", {100, 100, 700, 400}, {600, 300}, std::nullopt, {100, 100, 700, 400}},
        {"past the right and bottom edges: moved back",
         {1200, 1000, 700, 400},
         {600, 300},
         std::nullopt,
         {899, 799, 700, 400}},
        {"held point under the pointer",
         {1200, 1000, 700, 400},
         {600, 300},
         platform::HeldPoint{{10, 30}, {610, 530}},
         {600, 500, 700, 400}},
        {"held by the title bar",
         {1200, 1000, 700, 400},
         {600, 300},
         platform::HeldPoint{{350, -10}, {800, 300}},
         {450, 310, 700, 400}},
        // As far as the area allows: the top-left corner goes no further.
        {"held point near the area's corner",
         {0, 0, 700, 400},
         {600, 300},
         platform::HeldPoint{{300, 200}, {20, 40}},
         {1, 50, 700, 400}},
        {"held point near the far corner",
         {0, 0, 700, 400},
         {600, 300},
         platform::HeldPoint{{10, 10}, {1590, 1190}},
         {899, 799, 700, 400}},
        {"larger than the area: smaller, not below its minimum",
         {100, 100, 1800, 1300},
         {600, 300},
         std::nullopt,
         {1, 50, 1598, 1149}},
        {"its minimum larger than the area: the title bar inside",
         {500, 500, 1700, 1300},
         {1700, 1250},
         std::nullopt,
         {1, 50, 1700, 1250}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::placedOnScreen(c.client, frame, available, c.minimum, c.held), c.placed);
    }
}

} // namespace
