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
    // A press at (5, 5), the pointer taken `distance` pixels to the right
    // and on by as much again with the button held, then the release:
    // answers how far the window moved.
    static QPoint dragOn(QWidget *w, int distance, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget *window = w->window();
        const QPoint before = window->pos();
        const QPoint start(5, 5);
        const QPoint startGlobal = w->mapToGlobal(start);
        QTest::mousePress(w, button, {}, start);
        for (const QPoint by : {QPoint(distance, 0), QPoint(2 * distance, 0)})
            moveBy(w, startGlobal, by, button);
        QTest::mouseRelease(w, button, {}, w->mapFromGlobal(startGlobal + QPoint(2 * distance, 0)));
        return window->pos() - before;
    }
    // The pointer at `by` from where the press was, as the window system
    // tells it: in the widget's coordinates of the moment.
    static void moveBy(QWidget *w, QPoint pressedGlobal, QPoint by, Qt::MouseButton held = Qt::LeftButton)
    {
        const QPoint global = pressedGlobal + by;
        QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(global), global, Qt::NoButton, held, {});
        QApplication::sendEvent(w, &move);
    }
    // Press and release at the same instant and place, as a touchpad tap
    // or a synthesized click gives them.
    static QPoint tapOn(QWidget *w)
    {
        const QPoint before = w->window()->pos();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
        return w->window()->pos() - before;
    }
    static int dragDistance() { return QApplication::startDragDistance(); }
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
    const QPoint none;
    const QPoint whole(2 * dragDistance(), 0);
    EXPECT_EQ(dragOn(d.label, dragDistance()), none) << "nothing before the window is made movable";

    FullDrag::applyToWindow(&d.window, {d.canvas});
    FullDrag::applyToWindow(&d.window, {d.canvas, nullptr});
    EXPECT_EQ(dragOn(d.label, dragDistance()), whole) << "moved once by the drag, however often it was applied";
    EXPECT_EQ(dragOn(&d.window, dragDistance()), whole);
    EXPECT_EQ(dragOn(d.canvas, dragDistance()), none);
    EXPECT_EQ(dragOn(d.inCanvas, dragDistance()), none);
    EXPECT_EQ(dragOn(d.button, dragDistance()), none);
    EXPECT_EQ(dragOn(d.label, dragDistance(), Qt::RightButton), none);

    d.canvas->resize(150, 150);
    EXPECT_EQ(dragOn(d.canvas, dragDistance()), none) << "a resized control stays blocked";

    FullDrag::setMovable(&d.window, false);
    EXPECT_EQ(dragOn(d.label, dragDistance()), none);
}

TEST_F(FullDragTest, ATapOrAShortWobbleNeverMovesTheWindow)
{
    DragWindow d;
    d.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.window));
    FullDrag::applyToWindow(&d.window, {d.canvas});

    EXPECT_EQ(tapOn(d.label), QPoint());
    EXPECT_EQ(tapOn(&d.window), QPoint());
    // Half the drag distance twice over stays within it of the press.
    EXPECT_EQ(dragOn(d.label, (dragDistance() - 1) / 2), QPoint());

    // A move that arrives after the release (no button held) starts nothing.
    QTest::mousePress(d.label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(d.label, Qt::LeftButton, {}, QPoint(5, 5));
    const QPoint far(5 + 4 * dragDistance(), 5);
    QMouseEvent late(QEvent::MouseMove, far, d.label->mapToGlobal(far), Qt::NoButton, Qt::NoButton, {});
    const QPoint before = d.window.pos();
    QApplication::sendEvent(d.label, &late);
    EXPECT_EQ(d.window.pos(), before);

    EXPECT_EQ(dragOn(d.label, dragDistance()), QPoint(2 * dragDistance(), 0)) << "a real drag still moves it";
}

TEST_F(FullDragTest, NoControlsOrNothingAtAll)
{
    DragWindow d;
    FullDrag::applyToWindow(&d.window);
    d.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.window));
    EXPECT_EQ(dragOn(d.canvas, dragDistance()), QPoint(2 * dragDistance(), 0))
        << "with no list every background drag moves";
    FullDrag::applyToWindow(nullptr, {nullptr});
    FullDrag::setMovable(nullptr, true);
    FullDrag::applyRectControlBlocker(nullptr);
}

// The point pressed stays under the pointer at every step of the drag: the
// way gone before the move started is not lost (a 60,42 drag moves the
// window 60,42), and a drag back to the press puts the window back.
TEST_F(FullDragTest, ThePressedPointStaysUnderThePointer)
{
    DragWindow d;
    d.window.move(200, 200); // room on every side
    d.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.window));
    FullDrag::applyToWindow(&d.window, {d.canvas});
    const QPoint origin = d.window.pos();
    const QPoint pressedGlobal = d.label->mapToGlobal(QPoint(5, 5));
    QTest::mousePress(d.label, Qt::LeftButton, {}, QPoint(5, 5));
    const QPoint steps[] = {{1, 1}, {dragDistance(), 0}, {30, 21}, {60, 42}, {-15, 80}, {0, 0}};
    for (const QPoint by : steps) {
        moveBy(d.label, pressedGlobal, by);
        if (by.manhattanLength() >= dragDistance() || d.window.pos() != origin) {
            EXPECT_EQ(d.window.pos(), origin + by) << by.x() << "," << by.y();
            EXPECT_EQ(d.label->mapToGlobal(QPoint(5, 5)), pressedGlobal + by) << "the pressed point under the pointer";
        } else {
            EXPECT_EQ(d.window.pos(), origin) << "within the drag distance nothing moves yet";
        }
    }
    QTest::mouseRelease(d.label, Qt::LeftButton, {}, QPoint(5, 5));
}

// A press that comes within the double-click time after a tap reaches the
// window as a double click; held and moved, it drags all the same.
TEST_F(FullDragTest, APressSoonAfterATapDrags)
{
    DragWindow d;
    d.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.window));
    FullDrag::applyToWindow(&d.window, {d.canvas});
    const QPoint origin = d.window.pos();
    const QPoint pressedGlobal = d.label->mapToGlobal(QPoint(5, 5));
    QTest::mouseClick(d.label, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(pressedGlobal), Qt::LeftButton,
                       Qt::LeftButton, {});
    QApplication::sendEvent(d.label, &second);
    moveBy(d.label, pressedGlobal, {60, 42});
    QTest::mouseRelease(d.label, Qt::LeftButton, {}, d.label->mapFromGlobal(pressedGlobal + QPoint(60, 42)));
    EXPECT_EQ(d.window.pos(), origin + QPoint(60, 42));
}

} // namespace
