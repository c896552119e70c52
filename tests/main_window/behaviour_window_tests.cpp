// The main window's life: its place and size kept in slot 1, closing and an
// immediate new window, the one-second new-version notice, its look in the
// light and the dark appearance, and moving it by its background.
#include "behaviour_support.h"

#include "platform/Screens.h"
#include "settings/FullDrag.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMoveEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QTest>
#include <QWindow>

#include <memory>

class WindowTest : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        platform::setScreensForTesting([] {
            return std::vector<platform::ScreenInfo>{{0, 0, 1600, 1000, 0, 0, 1600, 1000}};
        });
    }
    void TearDown() override
    {
        BehaviourTest::TearDown();
        platform::setScreensForTesting({});
    }

    static QRect slot1() { return QRect(int(AES::x(1)), int(AES::y(1)), int(AES::w(1)), int(AES::h(1))); }
    static QRect placed(winMain &w) { return QRect(w.geometry().topLeft(), w.contentSize()); }
};

TEST_F(WindowTest, OpeningMovingResizingAndClosingNeverDriftsTheWindow)
{
    AES::x(1) = 100;
    AES::y(1) = 120;
    AES::w(1) = 700;
    AES::h(1) = 420;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        winMain &w = main();
        QCoreApplication::processEvents();
        // The window stands where slot 1 says, its content area at that size,
        // and showing it recorded nothing else.
        const QRect expected(100 + 13 * round, 120 + 7 * round, 700 + 20 * round, 420 + 10 * round);
        EXPECT_EQ(placed(w), expected);
        EXPECT_EQ(slot1(), expected);
        EXPECT_TRUE(AES::isWindowOpen(1));

        // The user moves it by its frame and drags its size.
        w.move(w.pos() + QPoint(13, 7));
        w.resize(w.size() + QSize(20, 10));
        QCoreApplication::processEvents();
        EXPECT_EQ(slot1(), expected.adjusted(13, 7, 33, 17));
        EXPECT_EQ(slot1(), placed(w));

        closeMain();
        EXPECT_EQ(slot1(), expected.adjusted(13, 7, 33, 17));
        EXPECT_FALSE(AES::isWindowOpen(1));
    }
    EXPECT_EQ(slot1(), QRect(165, 155, 800, 470));

    // A size below the window's limits opens at the limit and is kept so.
    AES::h(1) = 342;
    EXPECT_EQ(main().contentSize().height(), 399);
    QCoreApplication::processEvents();
    EXPECT_EQ(AES::h(1), 399);
}

TEST_F(WindowTest, ClosedWindowIsGoneAtOnceAndTheNextOneOpensAfresh)
{
    prefs::g.spinajZnaki = false;
    QPointer<winMain> first = &main();
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.okno_otwarte);
    EXPECT_TRUE(first->close()); // never refused

    EXPECT_FALSE(app.okno_otwarte);
    EXPECT_FALSE(AES::isWindowOpen(1));
    const QRect closedAt = slot1();
    // Moves and resizes that reach the closed window record nothing.
    QMoveEvent moved(QPoint(400, 400), first->geometry().topLeft());
    QResizeEvent resized(QSize(900, 480), first->size());
    QCoreApplication::sendEvent(first, &moved);
    QCoreApplication::sendEvent(first, &resized);
    EXPECT_EQ(slot1(), closedAt);

    // Asked again before the toolkit has deleted the old one: a new window,
    // opened in full from the settings as they are now.
    prefs::g.afterNumbers = true;
    winMain *second = &main();
    ASSERT_TRUE(first);
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(app.okno_otwarte);
    EXPECT_TRUE(AES::isWindowOpen(1));
    EXPECT_TRUE(second->cbNBSnumbers().Value());
    EXPECT_TRUE(second->cbNBS().Value());
    EXPECT_TRUE(second->timer_updateShow().isArmed());

    // A late second close of the old window leaves the new one's state alone.
    first->close();
    EXPECT_TRUE(app.okno_otwarte);
    EXPECT_TRUE(AES::isWindowOpen(1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(&main(), second);
}

TEST_F(WindowTest, WaitingNewVersionIsAnnouncedOneSecondAfterOpening)
{
    App::jestNowaWersja = true;
    app.nowaWersjaKomunikat = QStringLiteral("Wersja 3.0 czeka");
    app.jestNowaWersjaBeta = true;
    QStringList calls;
    std::unique_ptr<QWidget> notice;
    app.windows.winNowaWersja = [&]() -> QWidget * {
        calls << QStringLiteral("winNowaWersja");
        if (!notice) {
            notice = std::make_unique<QWidget>();
            App::jestNowaWersja = false; // the window's own opening
        }
        return notice.get();
    };
    app.windows.setNotice = [&](QWidget *n, int mode, const QString &info, bool beta) {
        calls << QStringLiteral("setNotice %1 %2 %3 %4").arg(n == notice.get()).arg(mode).arg(info).arg(beta);
    };

    main();
    QTest::qWait(700);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(app.noticeTimerFired);
    QTest::qWait(600);
    EXPECT_EQ(calls, QStringList({"winNowaWersja", "winNowaWersja", "setNotice 1 0 Wersja 3.0 czeka 1"}));
    EXPECT_TRUE(app.noticeTimerFired) << "a later answer is then shown by the application";
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->parentWidget(), nullptr);

    // Once shown, a later main window announces nothing.
    closeMain();
    calls.clear();
    main();
    QTest::qWait(1200);
    EXPECT_TRUE(calls.isEmpty());

    // Without the new-version window in the program the step is journalled.
    closeMain();
    app.windows.winNowaWersja = nullptr;
    App::jestNowaWersja = true;
    main();
    QTest::qWait(1200);
    EXPECT_TRUE(GEMDOS::dziennik_all().contains(QStringLiteral("brak okna: winNowaWersja")));
    App::jestNowaWersja = false;
}

TEST_F(WindowTest, LinesAndTextFollowTheLightAndDarkAppearance)
{
    const QPalette light = QApplication::palette();
    winMain &w = main();

    auto expectLines = [&w](const QColor &colour) {
        const QImage side = w.canSidebar().widget()->grab().toImage();
        const QImage band = w.canSeparator().widget()->grab().toImage();
        for (int y : {0, side.height() / 2, side.height() - 1})
            EXPECT_EQ(side.pixelColor(side.width() - 1, y), colour) << "side bar at " << y;
        for (int x : {0, band.width() / 2, band.width() - 1})
            EXPECT_EQ(band.pixelColor(x, band.height() - 1), colour) << "separator at " << x;
    };
    // Text against what it stands on.
    auto expectReadable = [&w] {
        const QColor ground = w.content()->palette().color(QPalette::Window);
        const QColor title = w.labTitle().label()->palette().color(QPalette::WindowText);
        const QColor caption = w.cbNBS().box()->palette().color(QPalette::WindowText);
        EXPECT_GT(std::abs(title.lightness() - ground.lightness()), 120);
        EXPECT_GT(std::abs(caption.lightness() - ground.lightness()), 120)
            << caption.name().toStdString() << " on " << ground.name().toStdString();
    };

    expectLines(QColor(0xDD, 0xDD, 0xDD));
    expectReadable();

    QPalette dark = light;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, QColor(0x24, 0x24, 0x24));
        dark.setColor(group, QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        dark.setColor(group, QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    }
    QApplication::setPalette(dark);
    QCoreApplication::processEvents(); // the widgets take the palette
    app.Event_AppearanceChanged();     // what the shell runs on a palette change
    ASSERT_TRUE(app.trybCiemny);
    expectLines(QColor(Qt::black));
    expectReadable();

    QApplication::setPalette(light);
    QCoreApplication::processEvents();
    app.Event_AppearanceChanged();
    expectLines(QColor(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(w.content()->palette().color(QPalette::Window), QColor(Qt::white));
    expectReadable();
}

TEST_F(WindowTest, BackgroundDragsMoveTheWindowTheCanvasesAndControlsKeepTheirPresses)
{
    winMain &w = main();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const struct {
        const char *what;
        QWidget *widget;
        QPoint at;
        bool moves;
        const char *journal; // what the press itself did
    } presses[] = {
        {"side bar, top corner", w.canSidebar().widget(), {5, 5}, true, nullptr},
        {"side bar, beside a box", w.canSidebar().widget(), {200, 60}, true, nullptr},
        {"separator", w.canSeparator().widget(), {5, 3}, true, nullptr},
        {"title strip", w.labTitle().widget(), {5, 5}, true, nullptr},
        {"run canvas", w.canDoIt().widget(), {5, 5}, false, "canDoit: nibyklinięcie"},
        {"remove canvas", w.canRemove().widget(), {5, 5}, false, "canRemove: nibyklinięcie"},
        {"check box", w.cbNBS().widget(), {8, 10}, false, nullptr},
        {"text area", w.myTextArea().edit()->viewport(), {20, 20}, false, nullptr},
    };
    for (const auto &p : presses) {
        SCOPED_TRACE(p.what);
        GEMDOS::clearJournalForTesting();
        // A tap (press and release together) moves nothing; a drag past the
        // toolkit's drag distance with the button held moves the window by
        // the whole drag.
        const QPoint before = w.pos();
        QTest::mouseClick(p.widget, Qt::LeftButton, {}, p.at);
        EXPECT_EQ(w.pos(), before) << "tap";
        QTest::mousePress(p.widget, Qt::LeftButton, {}, p.at);
        const QPoint by(QApplication::startDragDistance() + 5, 3);
        const QPoint toGlobal = p.widget->mapToGlobal(p.at) + by;
        QMouseEvent drag(QEvent::MouseMove, p.widget->mapFromGlobal(toGlobal), toGlobal, Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(p.widget, &drag);
        QTest::mouseRelease(p.widget, Qt::LeftButton, {}, p.widget->mapFromGlobal(toGlobal));
        EXPECT_EQ(w.pos(), p.moves ? before + by : before);
        if (p.journal) {
            EXPECT_TRUE(GEMDOS::dziennik_all().contains(QString::fromUtf8(p.journal)));
        }
    }
}
