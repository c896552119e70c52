// The main window as a user works it on X11 under a real window manager
// (openbox), on a display of two monitors, the second one at twice the
// scale: a click on a side-bar box or the run arrow leaves the keyboard in
// the text, so Ctrl+A, Ctrl+C hand the text to other programs; Tab reaches
// the run arrow and the remove cross, Space and Return run them; a side-bar
// drag moves the window by the pointer's path on either monitor and from
// one onto the other.
#include "behaviour_support.h"

#include "app/MainMenuBar.h"
#include "platform/X11Connection.h"
#include "tests/support/TestEnv.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const char *kOnX11 = "SPINACZ_WM_TEST_ON_X11";
const QString kNbsp(QChar(0x00A0));

using testenv::waitFor;

// ---- The display -----------------------------------------------------------

xcb_extension_t g_randr = {"RANDR", 0};

// Sends a RandR request whose body (the first four bytes left for the
// header) is given; answers the raw reply, or nullptr for a request without
// one. Requests the library headers of this machine may lack.
void *randrRequest(xcb_connection_t *x11, std::uint8_t opcode, std::vector<std::uint8_t> body, bool hasReply)
{
    body.resize((body.size() + 3) / 4 * 4);
    iovec parts[4] = {};
    parts[2].iov_base = body.data();
    parts[2].iov_len = body.size();
    xcb_protocol_request_t request = {1, &g_randr, opcode, static_cast<std::uint8_t>(hasReply ? 0 : 1)};
    const unsigned sequence = xcb_send_request(x11, XCB_REQUEST_CHECKED, parts + 2, &request);
    if (!hasReply) {
        xcb_generic_error_t *error = xcb_request_check(x11, xcb_void_cookie_t{sequence});
        const bool failed = error != nullptr;
        std::free(error);
        return failed ? nullptr : body.data(); // only told apart from nullptr
    }
    return xcb_wait_for_reply(x11, sequence, nullptr);
}

template <typename T>
void put(std::vector<std::uint8_t> &body, std::size_t at, T value)
{
    if (body.size() < at + sizeof value)
        body.resize(at + sizeof value);
    std::memcpy(body.data() + at, &value, sizeof value);
}

// Splits the display's one screen into two monitors side by side, the
// left one holding the screen's output, as two monitors of one desktop.
bool splitIntoTwoMonitors(const QByteArray &display, int width, int height)
{
    xcb_connection_t *x11 = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(x11)) {
        xcb_disconnect(x11);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    bool ok = true;
    std::vector<std::uint8_t> version(4);
    put<std::uint32_t>(version, 4, 1);
    put<std::uint32_t>(version, 8, 5);
    std::free(randrRequest(x11, 0, version, true)); // RRQueryVersion 1.5
    std::vector<std::uint8_t> resources(4);
    put<std::uint32_t>(resources, 4, root);
    auto *reply = static_cast<std::uint8_t *>(randrRequest(x11, 25, resources, true)); // GetScreenResourcesCurrent
    std::uint32_t output = 0;
    if (reply) {
        std::uint16_t crtcs = 0, outputs = 0;
        std::memcpy(&crtcs, reply + 16, 2);
        std::memcpy(&outputs, reply + 18, 2);
        if (outputs)
            std::memcpy(&output, reply + 32 + 4 * crtcs, 4);
        std::free(reply);
    }
    const int half = width / 2;
    for (int i = 0; i < 2 && ok; ++i) {
        const char *name = i == 0 ? "LEWY" : "PRAWY";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            x11, xcb_intern_atom(x11, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const bool withOutput = i == 0 && output != 0;
        std::vector<std::uint8_t> monitor(4);
        put<std::uint32_t>(monitor, 4, root);
        put<std::uint32_t>(monitor, 8, atom ? atom->atom : 0);
        put<std::uint8_t>(monitor, 12, i == 0);
        put<std::uint8_t>(monitor, 13, 0);
        put<std::uint16_t>(monitor, 14, withOutput ? 1 : 0);
        put<std::int16_t>(monitor, 16, std::int16_t(i * half));
        put<std::int16_t>(monitor, 18, 0);
        put<std::uint16_t>(monitor, 20, std::uint16_t(half));
        put<std::uint16_t>(monitor, 22, std::uint16_t(height));
        put<std::uint32_t>(monitor, 24, std::uint32_t(half / 4));
        put<std::uint32_t>(monitor, 28, std::uint32_t(height / 4));
        if (withOutput)
            put<std::uint32_t>(monitor, 32, output);
        std::free(atom);
        ok = randrRequest(x11, 43, monitor, false) != nullptr; // RRSetMonitor
    }
    xcb_disconnect(x11);
    return ok;
}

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
    xcb_connection_t *x11 = platform::x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        x11, xcb_translate_coordinates(x11, static_cast<xcb_window_t>(window->winId()), root, 0, 0), nullptr);
    const QPoint origin = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    std::free(reply);
    return origin;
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

    // A side-bar drag by xdotool from a bare point of the side bar along
    // the path: answers how far the pointer went and how far the window did,
    // both in the screens' pixels.
    std::pair<QPoint, QPoint> drag(const std::vector<QPoint> &path)
    {
        QWidget *sideBar = main().canSidebar().widget();
        const QPoint start = nativePoint(sideBar, QPoint(10, 30));
        const QPoint before = nativeOrigin(&main());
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
        return {at - start, nativeOrigin(&main()) - before};
    }
};

} // namespace

TEST_F(UnderAWindowManager, KeyboardStaysInTheTextTabReachesTheRunAndTheSideBarDragFollowsThePointer)
{
    if (qEnvironmentVariable(kOnX11) != QLatin1String("1")) {
        // Run again, this test alone, on an X display of its own (the server
        // picks a free one itself) split into two monitors, under openbox.
        for (const char *tool : {"Xvfb", "openbox", "xdotool", "xclip"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " missing";
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("3200x1200x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    // the monitors set before the first
                    // client outlast its leaving
                    QStringLiteral("-noreset")});
        ASSERT_TRUE(xvfb.waitForStarted());
        QByteArray number;
        ASSERT_TRUE(waitFor([&] {
            number += xvfb.readAllStandardOutput();
            return number.contains('\n');
        }));
        const QByteArray display = ':' + number.trimmed();
        ASSERT_TRUE(splitIntoTwoMonitors(display, 3200, 1200));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        QProcess openbox;
        openbox.setProcessEnvironment(env);
        openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(openbox.waitForStarted());

        env.insert(QString::fromLatin1(kOnX11), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("1;2"));
        QProcess test;
        test.setProcessEnvironment(env);
        test.setProcessChannelMode(QProcess::MergedChannels);
        test.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=UnderAWindowManager."
                                   "KeyboardStaysInTheTextTabReachesTheRunAndTheSideBarDragFollowsThePointer")});
        const bool finished = test.waitForFinished(180000);
        const QString output = QString::fromLocal8Bit(test.readAll());
        openbox.kill();
        xvfb.kill();
        openbox.waitForFinished();
        xvfb.waitForFinished();
        ASSERT_TRUE(finished) << output.toStdString();
        EXPECT_TRUE(test.exitCode() == 0 && output.contains(QStringLiteral("[  PASSED  ] 1 test")))
            << output.toStdString();
        return;
    }

    xcb_connection_t *x11 = platform::x11Connection();
    ASSERT_TRUE(x11);
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(QGuiApplication::screens().at(1)->devicePixelRatio(), 2.0);
    // The window manager is up once it names its check window.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    ASSERT_TRUE(waitFor([&] { return windowProperty(x11, root, "_NET_SUPPORTING_WM_CHECK") != 0; }));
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
    // the scale, then on that one: the window goes the pointer's way.
    const auto dragged = [this](const std::vector<QPoint> &path) {
        const auto [pointer, window] = drag(path);
        EXPECT_LE((window - pointer).manhattanLength(), 2)
            << "pointer " << pointer.x() << "," << pointer.y() << " window " << window.x() << "," << window.y();
    };
    {
        SCOPED_TRACE("on the left monitor");
        dragged({{20, 10}, {40, 20}, {40, 20}});
    }
    {
        SCOPED_TRACE("onto the right monitor");
        dragged({{20, 0}, {100, 0}, {300, 0}, {300, 0}, {300, 0}, {300, 0}, {100, 0}});
    }
    // The window takes the right monitor's scale, and its size with it.
    ASSERT_TRUE(waitFor([this] { return main().windowHandle()->devicePixelRatio() == 2.0; }))
        << "the window went onto the right monitor";
    QTest::qWait(500);
    {
        SCOPED_TRACE("on the right monitor");
        dragged({{-15, 10}, {-30, 10}, {-30, 10}});
    }
}
