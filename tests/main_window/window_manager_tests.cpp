// The main window as a user works it on X11 under a real window manager
// (openbox), on a display of two monitors, the second one at twice the
// scale: a click on a side-bar box or the run arrow leaves the keyboard in
// the text, so Ctrl+A, Ctrl+C hand the text to other programs; Tab reaches
// the run arrow and the remove cross, Space and Return run them; a side-bar
// drag moves the window by the pointer's path on either monitor and from
// one onto the other.
#include "behaviour_support.h"

#include "app/MainMenuBar.h"
#include "platform/ScaleChange.h"
#include "platform/X11Connection.h"
#include "tests/support/OwnDisplay.h"
#include "tests/support/TestEnv.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using textarea::MainTextArea;

namespace {

const char *kOnX11 = "SPINACZ_WM_TEST_ON_X11";
const QString kNbsp(QChar(0x00A0));

using testenv::waitFor;

// ---- The pointer and the keys, as the X server gets them ------------------------

void xdotool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    // The program's own events keep running while the tool works.
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 5000);
}

void pointerTo(const QPoint &native)
{
    xdotool({QStringLiteral("mousemove"), QString::number(native.x()), QString::number(native.y())});
    QTest::qWait(60);
}

void clickAt(const QPoint &native)
{
    pointerTo(native);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(100);
}

// The first window a property of the window names, or 0.
xcb_window_t windowProperty(xcb_connection_t *x11, xcb_window_t window, const char *name)
{
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        x11, xcb_intern_atom(x11, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return 0;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        x11, xcb_get_property(x11, 0, window, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::free(atom);
    xcb_window_t found = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&found, xcb_get_property_value(reply), 4);
    std::free(reply);
    return found;
}

void keys(const QString &names)
{
    xdotool({QStringLiteral("key"), names});
    QTest::qWait(100);
}

// The top-left corner of the widget's window on the screens, in their
// own pixels.
QPoint nativeOrigin(QWidget *window)
{
    return testenv::nativeOrigin(platform::x11Connection(), static_cast<xcb_window_t>(window->winId()))
        .value_or(QPoint());
}

// A point of a widget, in the screens' own pixels.
QPoint nativePoint(QWidget *widget, const QPoint &local)
{
    QWidget *window = widget->window();
    const qreal scale = window->windowHandle()->devicePixelRatio();
    const QPoint inWindow = widget->mapTo(window, local);
    return nativeOrigin(window) + QPoint(qRound(inWindow.x() * scale), qRound(inWindow.y() * scale));
}

// What another program gets when it pastes the clipboard.
QString pastedElsewhere()
{
    QProcess p;
    p.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class UnderAWindowManager : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        MainMenuBar::showInWindows();
        prefs::g.spinajZnaki = true;
        AES::x(AES::kWinMain) = 40;
        AES::y(AES::kWinMain) = 40;
        AES::w(AES::kWinMain) = 700;
        AES::h(AES::kWinMain) = 400;
    }

    // Makes the main window the active one, clicking its title bar when the
    // window manager, still starting, turned the first request down.
    bool activate()
    {
        QWidget *w = &main();
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (attempt % 2 == 1)
                clickAt(nativeOrigin(w) + QPoint(w->width() / 2, -8));
            else
                w->activateWindow();
            if (waitFor([w] { return QApplication::activeWindow() == w; }, 500))
                return true;
        }
        return false;
    }

    MainTextArea &area() { return main().myTextAreaWidget(); }

    // The bare point of the side bar that a drag holds, in the screens'
    // pixels.
    QPoint heldPoint() { return nativePoint(main().canSidebar().widget(), QPoint(10, 30)); }

    // A side-bar drag by xdotool from that point along the path: answers
    // where the pointer ended and where the held point did, in the
    // screens' pixels.
    std::pair<QPoint, QPoint> drag(const std::vector<QPoint> &path)
    {
        const QPoint start = heldPoint();
        pointerTo(start);
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        QTest::qWait(150);
        QPoint at = start;
        for (const QPoint &step : path) {
            at += step;
            xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
            QTest::qWait(40);
        }
        QTest::qWait(150);
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QTest::qWait(400);
        // A change of scale settles once the toolkit has the new size.
        QPoint held = heldPoint();
        waitFor(
            [&] {
                QTest::qWait(100);
                const QPoint now = heldPoint();
                const bool still = now == held;
                held = now;
                return still;
            },
            5000);
        return {at, held};
    }
};

} // namespace

TEST_F(UnderAWindowManager, KeyboardStaysInTheTextTabReachesTheRunAndTheSideBarDragFollowsThePointer)
{
    if (qEnvironmentVariable(kOnX11) != QLatin1String("1")) {
        // Run again, this test alone, on an X display of its own split into
        // two monitors, the right one at twice the scale, under openbox.
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            GTEST_SKIP() << "xclip missing";
        testenv::runUnderOpenbox(
            kOnX11,
            QStringLiteral("UnderAWindowManager."
                           "KeyboardStaysInTheTextTabReachesTheRunAndTheSideBarDragFollowsThePointer"),
            3200, 1200, true, QStringLiteral("1;2"));
        return;
    }

    xcb_connection_t *x11 = platform::x11Connection();
    ASSERT_TRUE(x11);
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(QGuiApplication::screens().at(1)->devicePixelRatio(), 2.0);
    // The window manager is up once it names its check window.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    ASSERT_TRUE(waitFor([&] { return windowProperty(x11, root, "_NET_SUPPORTING_WM_CHECK") != 0; }));
    // As the program does at its start.
    platform::keepSizesAcrossScreens(*qApp);
    Show(&main());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main(), 30000));
    ASSERT_TRUE(activate());
    ASSERT_EQ(main().windowHandle()->devicePixelRatio(), 1.0) << "the window opens on the left monitor";

    // A click on a side-bar box, then on the run arrow: the keyboard stays
    // in the text, and Ctrl+A, Ctrl+C give other programs the result.
    const QString typed = QStringLiteral("Dom w lesie");
    area().setText(typed);
    area().setFocus();
    clickAt(nativePoint(main().cbWIFI().widget(), QPoint(6, 10)));
    EXPECT_TRUE(main().cbWIFI().Value()) << "the click reached the box";
    EXPECT_EQ(QApplication::focusWidget(), &area());
    keys(QStringLiteral("ctrl+a"));
    keys(QStringLiteral("ctrl+c"));
    EXPECT_EQ(pastedElsewhere(), typed);
    clickAt(nativePoint(main().canDoIt().widget(), QPoint(15, 15)));
    EXPECT_EQ(QApplication::focusWidget(), &area());
    keys(QStringLiteral("ctrl+a"));
    keys(QStringLiteral("ctrl+c"));
    EXPECT_EQ(pastedElsewhere(), QStringLiteral("Dom w") + kNbsp + QStringLiteral("lesie"));

    // Tab reaches the run arrow, Space runs it; the next Tab the remove
    // cross, Return runs that.
    area().setText(typed);
    area().setFocus();
    QWidget *arrow = main().canDoIt().widget();
    for (int i = 0; i < 30 && QApplication::focusWidget() != arrow; ++i)
        keys(QStringLiteral("Tab"));
    ASSERT_EQ(QApplication::focusWidget(), arrow);
    keys(QStringLiteral("space"));
    EXPECT_EQ(area().text(), QStringLiteral("Dom w") + kNbsp + QStringLiteral("lesie"));
    keys(QStringLiteral("Tab"));
    ASSERT_EQ(QApplication::focusWidget(), main().canRemove().widget());
    keys(QStringLiteral("Return"));
    EXPECT_EQ(area().text(), typed);

    // A side-bar drag on the left monitor, then onto the right one at twice
    // the scale, then on that one: the held point stays under the pointer,
    // and the window, twice as large in the screens' pixels on the right
    // monitor, stays whole within it.
    const auto dragged = [this](const std::vector<QPoint> &path) {
        const auto [pointer, held] = drag(path);
        EXPECT_LE((held - pointer).manhattanLength(), 2)
            << "pointer " << pointer.x() << "," << pointer.y() << " held point " << held.x() << "," << held.y();
    };
    const auto wholeOnTheRightMonitor = [this] {
        const QRect area = QGuiApplication::screens().at(1)->availableGeometry();
        const QRect frame = main().frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " on "
            << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    };
    {
        SCOPED_TRACE("on the left monitor");
        dragged({{20, 10}, {40, 20}, {40, 20}});
    }
    {
        SCOPED_TRACE("onto the right monitor");
        dragged({{20, 0}, {100, 0}, {300, 0}, {300, 0}, {300, 0}, {300, 0}, {230, 0}});
    }
    // The window takes the right monitor's scale, and its size with it.
    ASSERT_TRUE(waitFor([this] { return main().windowHandle()->devicePixelRatio() == 2.0; }))
        << "the window went onto the right monitor";
    wholeOnTheRightMonitor();
    {
        SCOPED_TRACE("on the right monitor");
        dragged({{-15, 10}, {-30, 10}, {-30, 10}});
        wholeOnTheRightMonitor();
    }
    // Back onto the left monitor, then dropped onto the right one near its
    // bottom-right corner, where the window at twice the size cannot keep
    // the held point under the pointer: it stays whole on that monitor,
    // against its right and bottom edges.
    {
        SCOPED_TRACE("back onto the left monitor");
        dragged({{-200, 0}, {-400, 0}, {-300, 0}, {-300, 0}});
        ASSERT_TRUE(waitFor([this] { return main().windowHandle()->devicePixelRatio() == 1.0; }));
    }
    {
        SCOPED_TRACE("into the right monitor's corner");
        const QPoint from = heldPoint();
        const QPoint corner(3150, 1150);
        drag({{(corner.x() - from.x()) / 4, (corner.y() - from.y()) / 4},
              {(corner.x() - from.x()) / 4, (corner.y() - from.y()) / 4},
              {(corner.x() - from.x()) / 4, (corner.y() - from.y()) / 4},
              corner - from - 3 * QPoint((corner.x() - from.x()) / 4, (corner.y() - from.y()) / 4)});
        ASSERT_TRUE(waitFor([this] { return main().windowHandle()->devicePixelRatio() == 2.0; }));
        wholeOnTheRightMonitor();
        const QRect area = QGuiApplication::screens().at(1)->availableGeometry();
        EXPECT_LE(area.right() - main().frameGeometry().right(), 1) << "moved back only as far as needed";
        EXPECT_LE(area.bottom() - main().frameGeometry().bottom(), 1);
    }
}
