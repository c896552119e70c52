// A window moved to a screen of another scale keeps its size in
// device-independent pixels within its limits. The toolkit tells of the new
// screen first and then gives the window the size its device pixels make in
// the new scale: half as large on a 2x screen, twice as large back on 1x.
#include "platform/ScaleChange.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The toolkit's part of a move to a screen with `factor` times the scale.
void moveToScreenOfScale(QWidget &window, double factor)
{
    emit window.windowHandle()->screenChanged(QGuiApplication::primaryScreen());
    window.resize((QSizeF(window.size()) / factor).toSize());
    QCoreApplication::processEvents();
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
        {"1x to 2x", {700, 420}, 2, {700, 420}},
        {"2x to 1x", {700, 420}, 0.5, {700, 420}},
        {"1x to 1.5x", {900, 500}, 1.5, {900, 500}},
        {"no change of scale", {700, 420}, 1, {700, 420}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setMinimumSize(696, 399);
        window.setMaximumSize(1200, 800);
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

} // namespace
