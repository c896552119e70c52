// The about window: its controls, the running version, its place on the
// first screen and its fixed size.
#include "help_support.h"

#include <QImage>
#include <QLabel>
#include <QTest>

TEST_F(HelpTest, AboutWindowShowsIconNameVersionAndNotice)
{
    winAbout *w = dynamic_cast<winAbout *>(app.windows.winAbout());
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowTitle().isEmpty());
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w->contentSize(), QSize(284, 172));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());

    struct Expected {
        const char *name;
        int left, top, width, height;
        const char16_t *text; // nullptr: not a label
    };
    const Expected table[] = {
        {"Label1", 20, 79, 244, 20, u"Spinacz riraza"}, {"lbVersion", 92, 101, 100, 20, u"Wersja 2.5"},
        {"Label3", 20, 126, 244, 14, nullptr},          {"Canvas1", 110, 8, 65, 65, nullptr},
        {"Label4", 20, 139, 244, 16, nullptr},
    };
    QStringList names;
    for (const Expected &e : table)
        names << QString::fromLatin1(e.name);
    EXPECT_EQ(w->memberNames(), names);
    int tab = 0;
    for (const Expected &e : table) {
        SCOPED_TRACE(e.name);
        auto &c = w->find<platform::Control>(QString::fromLatin1(e.name));
        EXPECT_EQ(QRect(c.Left(), c.Top(), c.Width(), c.Height()), QRect(e.left, e.top, e.width, e.height));
        EXPECT_EQ(c.Locks(), unsigned(platform::LockLeft | platform::LockTop));
        EXPECT_EQ(c.TabIndex(), tab++);
        if (e.text) {
            EXPECT_EQ(codePoints(static_cast<platform::Label &>(c).Text()), codePoints(QString::fromUtf16(e.text)));
        }
    }
    EXPECT_TRUE(w->Label1().font().bold());
    EXPECT_FALSE(w->Label3().Text().isEmpty());
    EXPECT_FALSE(w->Label4().Text().isEmpty());

    // The icon fills the canvas.
    const QImage icon = w->Canvas1().widget()->grab().toImage();
    EXPECT_GT(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 0);
}

TEST_F(HelpTest, AboutVersionIsMajorDotMinor)
{
    app.MinorVersion = 10;
    EXPECT_EQ(winAbout::instance()->lbVersion().Text(), QStringLiteral("Wersja 2.10"));
}

TEST_F(HelpTest, AboutWindowOpensOnTheFirstScreenAboveItsMiddle)
{
    struct Case {
        int width, height;
        QPoint place;
    };
    // Cut toward zero: 578.5 gives 578, -17.03 gives -17.
    const Case cases[] = {{1440, 875, {578, 215}}, {1441, 875, {578, 215}}, {1440, 200, {578, -17}}};
    for (const Case &c : cases)
        EXPECT_EQ(winAbout::openingPlace(c.width, c.height, QSize(284, 172)), c.place) << c.width << "x" << c.height;

    // A panel on the left and at the top of screen 0 moves nothing; the
    // window opens on screen 0 even with another screen before it.
    platform::setScreensForTesting([] {
        return std::vector<platform::ScreenInfo>{{0, 0, 1500, 900, 60, 25, 1440, 875},
                                                 {-1920, 0, 1920, 1080, -1920, 0, 1920, 1080}};
    });
    winAbout *w = winAbout::instance();
    AES::WidgetWindow client(w, true);
    EXPECT_EQ(client.Left(), 578);
    EXPECT_EQ(client.Top(), 215);

    // Asked again while open: the same window, where the user left it.
    client.setLeft(40);
    EXPECT_EQ(winAbout::instance(), w);
    EXPECT_EQ(client.Left(), 40);

    // Return neither closes nor changes it (Escape closes it: below).
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(winAbout::instance(), w);

    // Closed counts as gone: the next one is placed afresh.
    w->close();
    EXPECT_EQ(AES::WidgetWindow(winAbout::instance(), true).Left(), 578);
}

TEST_F(HelpTest, EscapeClosesTheAboutWindow)
{
    winAbout *w = dynamic_cast<winAbout *>(app.windows.winAbout());
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->isClosed()) << "closed, not hidden";
}
