#include "settings/FullDrag.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A window with a bare background label, a canvas holding a child (both
// leave presses unhandled, as a canvas that acts on release does) and a
// push button, which takes its presses itself.
struct DragWindow {
    QWidget window;
    QLabel *label = new QLabel(QStringLiteral("tło"), &window);
    QWidget *canvas = new QWidget(&window);
    QWidget *inCanvas = new QWidget(canvas);
    QPushButton *button = new QPushButton(QStringLiteral("OK"), &window);

    DragWindow()
    {
        window.resize(300, 200);
        label->setGeometry(0, 0, 100, 50);
        canvas->setGeometry(100, 0, 100, 100);
        inCanvas->setGeometry(10, 10, 20, 20);
        button->setGeometry(0, 150, 80, 30);
    }
};

class FullDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FullDrag::setSystemMoveForTesting([this](QWindow *w) {
            ++moves;
            lastWindow = w;
            return true;
        });
    }
    void TearDown() override { FullDrag::setSystemMoveForTesting({}); }
    // A press at (5, 5), the pointer taken `distance` pixels to the right
    // and on by as much again with the button held, then the release: the
    // window moves to be had from that one press.
    int dragOn(QWidget *w, int distance, Qt::MouseButton button = Qt::LeftButton)
    {
        const int before = moves;
        const QPoint start(5, 5);
        QTest::mousePress(w, button, {}, start);
        for (const QPoint to : {start + QPoint(distance, 0), start + QPoint(2 * distance, 0)}) {
            QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, button, {});
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, button, {}, start + QPoint(2 * distance, 0));
        return moves - before;
    }
    // Press and release at the same instant and place, as a touchpad tap
    // or a synthesized click gives them.
    int tapOn(QWidget *w)
    {
        const int before = moves;
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
        return moves - before;
    }
    static int dragDistance() { return QApplication::startDragDistance(); }
    int moves = 0;
    QWindow *lastWindow = nullptr;
};

TEST_F(FullDragTest, DecisionFollowsTheBlockedControls)
{
    DragWindow d;
    const QList<const QWidget *> blocked{d.canvas};
    EXPECT_TRUE(FullDrag::shouldStartMove(&d.window, blocked));
    EXPECT_TRUE(FullDrag::shouldStartMove(d.label, blocked));
    EXPECT_FALSE(FullDrag::shouldStartMove(d.canvas, blocked));
    EXPECT_FALSE(FullDrag::shouldStartMove(d.inCanvas, blocked));
    EXPECT_TRUE(FullDrag::shouldStartMove(d.inCanvas, {}));
}

TEST_F(FullDragTest, BackgroundDragMovesTheWindowListedControlsKeepTheirPresses)
{
    DragWindow d;
    d.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.window));
    EXPECT_EQ(dragOn(d.label, dragDistance()), 0) << "nothing before the window is made movable";

    FullDrag::applyToWindow(&d.window, {d.canvas});
    FullDrag::applyToWindow(&d.window, {d.canvas, nullptr});
    EXPECT_EQ(dragOn(d.label, dragDistance()), 1) << "one move per press, however often it was applied";
    EXPECT_EQ(lastWindow, d.window.windowHandle());
    EXPECT_EQ(dragOn(&d.window, dragDistance()), 1);
    EXPECT_EQ(dragOn(d.canvas, dragDistance()), 0);
    EXPECT_EQ(dragOn(d.inCanvas, dragDistance()), 0);
    EXPECT_EQ(dragOn(d.button, dragDistance()), 0);
    EXPECT_EQ(dragOn(d.label, dragDistance(), Qt::RightButton), 0);

    d.canvas->resize(150, 150);
    EXPECT_EQ(dragOn(d.canvas, dragDistance()), 0) << "a resized control stays blocked";

    FullDrag::setMovable(&d.window, false);
    EXPECT_EQ(dragOn(d.label, dragDistance()), 0);
}

TEST_F(FullDragTest, ATapOrAShortWobbleNeverMovesTheWindow)
{
    DragWindow d;
    d.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.window));
    FullDrag::applyToWindow(&d.window, {d.canvas});

    EXPECT_EQ(tapOn(d.label), 0);
    EXPECT_EQ(tapOn(&d.window), 0);
    // Half the drag distance twice over stays within it of the press.
    EXPECT_EQ(dragOn(d.label, (dragDistance() - 1) / 2), 0);

    // A move that arrives after the release (no button held) starts nothing.
    QTest::mousePress(d.label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(d.label, Qt::LeftButton, {}, QPoint(5, 5));
    const QPoint far(5 + 4 * dragDistance(), 5);
    QMouseEvent late(QEvent::MouseMove, far, d.label->mapToGlobal(far), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(d.label, &late);
    EXPECT_EQ(moves, 0);

    EXPECT_EQ(dragOn(d.label, dragDistance()), 1) << "a real drag still moves it";
}

TEST_F(FullDragTest, NoControlsOrNothingAtAll)
{
    DragWindow d;
    FullDrag::applyToWindow(&d.window);
    EXPECT_EQ(dragOn(d.canvas, dragDistance()), 1) << "with no list every background drag moves";
    FullDrag::applyToWindow(nullptr, {nullptr});
    FullDrag::setMovable(nullptr, true);
    FullDrag::applyRectControlBlocker(nullptr);
}

} // namespace
