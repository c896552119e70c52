#include "settings/FullDrag.h"

#include <QLabel>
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
    int pressOn(QWidget *w, Qt::MouseButton button = Qt::LeftButton)
    {
        const int before = moves;
        QTest::mousePress(w, button, {}, QPoint(5, 5));
        QTest::mouseRelease(w, button, {}, QPoint(5, 5));
        return moves - before;
    }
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

TEST_F(FullDragTest, BackgroundMovesTheWindowListedControlsKeepTheirPresses)
{
    DragWindow d;
    d.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.window));
    EXPECT_EQ(pressOn(d.label), 0) << "nothing before the window is made movable";

    FullDrag::applyToWindow(&d.window, {d.canvas});
    FullDrag::applyToWindow(&d.window, {d.canvas, nullptr});
    EXPECT_EQ(pressOn(d.label), 1) << "one move per press, however often it was applied";
    EXPECT_EQ(lastWindow, d.window.windowHandle());
    EXPECT_EQ(pressOn(&d.window), 1);
    EXPECT_EQ(pressOn(d.canvas), 0);
    EXPECT_EQ(pressOn(d.inCanvas), 0);
    EXPECT_EQ(pressOn(d.button), 0);
    EXPECT_EQ(pressOn(d.label, Qt::RightButton), 0);

    d.canvas->resize(150, 150);
    EXPECT_EQ(pressOn(d.canvas), 0) << "a resized control stays blocked";

    FullDrag::setMovable(&d.window, false);
    EXPECT_EQ(pressOn(d.label), 0);
}

TEST_F(FullDragTest, NoControlsOrNothingAtAll)
{
    DragWindow d;
    FullDrag::applyToWindow(&d.window);
    EXPECT_EQ(pressOn(d.canvas), 1) << "with no list every background press moves";
    FullDrag::applyToWindow(nullptr, {nullptr});
    FullDrag::setMovable(nullptr, true);
    FullDrag::applyRectControlBlocker(nullptr);
}

} // namespace
