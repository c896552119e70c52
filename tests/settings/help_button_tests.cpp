/*
 * Drives a help button through Qt's test helpers and checks what a user meets: it keeps a 24 by 24
 * size wherever it is placed, alone or in a layout, and it shows no text but has an accessible
 * name. It raises helpPressed, carrying itself as argument, once per completed click or Space
 * press. Its face is painted in the palette's Button colour.
 */
#include "settings/fixedHelpButton.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(HelpButton, StaysTwentyFourSquareWhereTheLayoutPutsIt)
{
    QWidget window;
    auto *button = new fixedHelpButton(&window);
    // The 20 by 20 asked for here is expected to be overridden: only the position 12, 34 survives.
    button->setGeometry(12, 34, 20, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(button->geometry(), QRect(12, 34, 24, 24));
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Pomoc"));

    // In a layout too.
    QWidget laidOut;
    auto *layout = new QHBoxLayout(&laidOut);
    auto *inLayout = new fixedHelpButton;
    layout->addWidget(inLayout);
    laidOut.resize(200, 100);
    laidOut.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&laidOut));
    // The 200 by 100 window leaves the layout room to stretch the button, yet its size must stay
    // 24 by 24.
    EXPECT_EQ(inLayout->size(), QSize(24, 24));
}

TEST(HelpButton, RaisesHelpPressedOncePerClick)
{
    QWidget window;
    auto *button = new fixedHelpButton(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(button, Qt::LeftButton); // no handler yet: nothing happens

    QSignalSpy spy(button, &fixedHelpButton::helpPressed);

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<fixedHelpButton *>(), button);

    // Pressed, then released outside: no click, nothing raised.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(12, 12));
    // The release at 100, 100 falls outside the 24 by 24 button, so no click completes and the
    // count stays at 1.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(spy.count(), 1);

    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(spy.count(), 2);
}

TEST(HelpButton, FollowsThePalette)
{
    fixedHelpButton button;
    for (const QColor face : {QColor(Qt::white), QColor(30, 30, 30)}) {
        QPalette pal;
        pal.setColor(QPalette::Button, face);
        pal.setColor(QPalette::ButtonText, face.lightness() > 128 ? Qt::black : Qt::white);
        button.setPalette(pal);
        // For a 24-pixel grab the probe is at x = 24 / 5 + 1 = 5, y = 12.
        const QImage image = button.grab().toImage();
        // Just inside the ring, left of the glyph: the button face.
        EXPECT_EQ(image.pixelColor(image.width() / 5 + 1, image.height() / 2).rgb(), face.rgb());
    }
}

} // namespace
