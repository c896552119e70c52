#pragma once
// X servers of the tests' own under openbox: one display whose screen can
// be split into two monitors side by side, and a test run again, alone, on
// such a display.
#include <QByteArray>
#include <QCoreApplication>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/X11Connection.h"
#include "tests/support/TestEnv.h"

namespace testenv {

// The top-left corner of a window's client area on the screens, in their
// own pixels; none when the server does not tell.
inline std::optional<QPoint> nativeOrigin(xcb_connection_t *x11, xcb_window_t window)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        x11, xcb_translate_coordinates(x11, window, root, 0, 0), nullptr);
    std::optional<QPoint> origin;
    if (reply)
        origin = QPoint(reply->dst_x, reply->dst_y);
    std::free(reply);
    return origin;
}

// Waits until the window manager is up: it names its check window on the
// root window.
inline bool waitForWindowManager(xcb_connection_t *x11)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    return waitFor([&] {
        return !platform::propertyValues(x11, root, platform::internAtom(x11, "_NET_SUPPORTING_WM_CHECK"),
                                         XCB_ATOM_WINDOW, 1)
                    .empty();
    });
}

inline xcb_extension_t g_randr = {"RANDR", 0};

// Sends a RandR request whose body (the first four bytes left for the
// header) is given; answers the raw reply, or nullptr for a request without
// one. Requests the library headers of this machine may lack.
inline void *randrRequest(xcb_connection_t *x11, std::uint8_t opcode, std::vector<std::uint8_t> body, bool hasReply)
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
inline void put(std::vector<std::uint8_t> &body, std::size_t at, T value)
{
    if (body.size() < at + sizeof value)
        body.resize(at + sizeof value);
    std::memcpy(body.data() + at, &value, sizeof value);
}

// Splits the display's one screen into two monitors side by side, the
// left one holding the screen's output, as two monitors of one desktop.
inline bool splitIntoTwoMonitors(const QByteArray &display, int width, int height)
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

// Runs the named test of this program again, alone, on an X server of its
// own (it picks a free display itself) of the given size under openbox,
// with the flag set to 1 and QT_SCREEN_SCALE_FACTORS set to the scales
// when given; two monitors side by side split the screen when asked.
// Skips the calling test when a tool is missing; fails it when the run fails.
inline void runUnderOpenbox(const char *flag, const QString &test, int width, int height, bool twoMonitors,
                            const QString &scales = QString())
{
    if (const QString tool = testenv::missingTool({"Xvfb", "openbox", "xdotool"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " missing";
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                // the monitors set before the first client outlast its leaving
                QStringLiteral("-noreset")});
    ASSERT_TRUE(xvfb.waitForStarted());
    QByteArray number;
    ASSERT_TRUE(waitFor([&] {
        number += xvfb.readAllStandardOutput();
        return number.contains('\n');
    }));
    const QByteArray display = ':' + number.trimmed();
    if (twoMonitors) {
        ASSERT_TRUE(splitIntoTwoMonitors(display, width, height));
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    QProcess openbox;
    openbox.setProcessEnvironment(env);
    openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(openbox.waitForStarted());

    env.insert(QString::fromLatin1(flag), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!scales.isEmpty())
        env.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), scales);
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    const bool finished = run.waitForFinished(180000);
    if (!finished)
        run.kill();
    const QString output = QString::fromLocal8Bit(run.readAll());
    openbox.kill();
    xvfb.kill();
    openbox.waitForFinished();
    xvfb.waitForFinished();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_TRUE(run.exitCode() == 0 && output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace testenv
