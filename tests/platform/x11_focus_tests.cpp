// Where the keyboard focus is, asked of the X server: the windows our own
// client made, a frame around our active window, other clients' windows,
// and a server that stops answering.
#include "platform/X11Focus.h"
#include "tests/support/TestEnv.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace {

// An X server of the test's own, without a window manager: the test moves
// the focus itself, as a window manager would.
class OwnServer {
public:
    OwnServer()
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted(10000))
            return;
        QByteArray number;
        const QDeadlineTimer deadline(30000);
        while (!number.contains('\n') && !deadline.hasExpired() && m_xvfb.state() == QProcess::Running) {
            m_xvfb.waitForReadyRead(1000);
            number += m_xvfb.readAllStandardOutput();
        }
        if (number.contains('\n'))
            display = ':' + number.trimmed();
    }
    ~OwnServer()
    {
        go();
        m_xvfb.kill();
        m_xvfb.waitForFinished();
    }
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    // Stops the server, as one that hangs, and lets it go on.
    void stop() { ::kill(pid_t(m_xvfb.processId()), SIGSTOP); }
    void go() { ::kill(pid_t(m_xvfb.processId()), SIGCONT); }

    QByteArray display; // empty when it did not start

private:
    QProcess m_xvfb;
};

// One client of the server: its connection and the windows it makes.
class Client {
public:
    explicit Client(const QByteArray &display) : c(xcb_connect(display.constData(), nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~Client() { xcb_disconnect(c); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // A window inside the parent, shown.
    xcb_window_t window(xcb_window_t parent)
    {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, 10, 10, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c, w);
        sync();
        return w;
    }

    // Done what it asked for.
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    platform::X11ClientIds ids() const
    {
        const xcb_setup_t *setup = xcb_get_setup(c);
        return {setup->resource_id_base, setup->resource_id_mask};
    }

    xcb_connection_t *const c;
    xcb_window_t root;
};

TEST(X11Focus, TellsTheWindowsOfOursAndTheFrameAroundOurActiveWindow)
{
    if (const QString tool = testenv::missingTool({"Xvfb"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " missing";
    OwnServer server;
    ASSERT_FALSE(server.display.isEmpty());
    Client ours(server.display), other(server.display), manager(server.display);
    ASSERT_FALSE(xcb_connection_has_error(ours.c) || xcb_connection_has_error(other.c) ||
                 xcb_connection_has_error(manager.c));

    // Our window in a frame of the window manager's, as a reparenting
    // window manager shows it, with a child of ours inside it; another
    // program's window in a frame of its own.
    const xcb_window_t frame = manager.window(manager.root);
    const xcb_window_t window = ours.window(frame);
    const xcb_window_t child = ours.window(window);
    const xcb_window_t otherFrame = manager.window(manager.root);
    const xcb_window_t otherWindow = other.window(otherFrame);
    const char activeName[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *interned = xcb_intern_atom_reply(
        manager.c, xcb_intern_atom(manager.c, 0, std::uint16_t(std::strlen(activeName)), activeName), nullptr);
    ASSERT_TRUE(interned);
    const xcb_atom_t activeAtom = interned->atom;
    std::free(interned);

    // A deadline no loaded machine reaches: the answers are what is tested.
    const platform::X11Focus focus(server.display, ours.ids(), 30000);
    const struct {
        const char *name;
        xcb_window_t focus;
        xcb_window_t active; // XCB_WINDOW_NONE: the property is removed
        bool ours;
    } cases[] = {
        {"our window", window, window, true},
        {"our window, no active window named", window, XCB_WINDOW_NONE, true},
        {"our window before the window manager has named it", window, otherWindow, true},
        {"a child of ours", child, window, true},
        {"the frame around our active window", frame, window, true},
        {"another program's window", otherWindow, otherWindow, false},
        {"another program's window before the window manager has named it", otherWindow, window, false},
        {"another frame while ours is named active", otherFrame, window, false},
        {"the frame around our window, another named active", frame, otherWindow, false},
        {"the root", manager.root, window, false},
        {"following the pointer", XCB_INPUT_FOCUS_POINTER_ROOT, window, false},
        {"no window", XCB_WINDOW_NONE, window, false},
    };
    for (const auto &c : cases) {
        if (c.active == XCB_WINDOW_NONE)
            xcb_delete_property(manager.c, manager.root, activeAtom);
        else
            xcb_change_property(manager.c, XCB_PROP_MODE_REPLACE, manager.root, activeAtom, XCB_ATOM_WINDOW, 32, 1,
                                &c.active);
        xcb_set_input_focus(manager.c, XCB_INPUT_FOCUS_NONE, c.focus, XCB_CURRENT_TIME);
        manager.sync();
        EXPECT_EQ(focus.ourWindowHasTheFocus(), std::optional<bool>(c.ours)) << c.name;
    }

    // Nothing to ask without a display or with one that cannot be reached.
    EXPECT_EQ(platform::X11Focus(QByteArray(), ours.ids()).ourWindowHasTheFocus(), std::nullopt);
    EXPECT_EQ(platform::X11Focus(":4095", ours.ids()).ourWindowHasTheFocus(), std::nullopt);
}

// A server that hangs holds a question for its deadline, and the next ones
// not at all while it still owes that answer; once it answers again, so do
// the questions.
TEST(X11Focus, AServerThatStopsAnsweringHoldsNoQuestionPastItsDeadline)
{
    if (const QString tool = testenv::missingTool({"Xvfb"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " missing";
    OwnServer server;
    ASSERT_FALSE(server.display.isEmpty());
    Client ours(server.display);
    const xcb_window_t window = ours.window(ours.root);
    xcb_set_input_focus(ours.c, XCB_INPUT_FOCUS_NONE, window, XCB_CURRENT_TIME);
    ours.sync();

    constexpr int kDeadlineMs = 3000;
    const platform::X11Focus focus(server.display, ours.ids(), kDeadlineMs);
    ASSERT_EQ(focus.ourWindowHasTheFocus(), std::optional<bool>(true));

    server.stop();
    QElapsedTimer asked;
    asked.start();
    EXPECT_EQ(focus.ourWindowHasTheFocus(), std::nullopt);
    EXPECT_GE(asked.elapsed(), kDeadlineMs - 100) << "waited for its deadline";
    asked.restart();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(focus.ourWindowHasTheFocus(), std::nullopt);
    EXPECT_LT(asked.elapsed(), kDeadlineMs) << "the server still owes the first answer: nothing waits for it";

    server.go();
    EXPECT_TRUE(testenv::waitFor([&] { return focus.ourWindowHasTheFocus() == std::optional<bool>(true); }, 30000));
}

} // namespace
