// Requests of the text service and the focus, on an X display of the test's
// own under openbox. While another program is active, the main window that
// opens for a request (closed before it, or not there yet when the bus
// starts the program) shows without taking the focus, so the other program
// stays active and its next request is answered too. While the program's
// own window is active, a burst of requests brings one alert, and the keys
// reach the window again once it is closed. A window of the test stands
// for the other program.
#include "platform/X11Connection.h"
#include "tests/support/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const char *kOnX11 = "SPINACZ_QUIET_TEST_ON_X11";
const QString kProgram = QStringLiteral(SPINACZ_PROGRAM);

// Waits, events running, until the condition holds or the time passes.
bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    return testenv::waitFor(condition, ms);
}

xcb_connection_t *x11()
{
    return platform::x11Connection();
}

xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root;
}

xcb_atom_t atom(const char *name)
{
    return platform::internAtom(x11(), name);
}

// The 32-bit values of a window's property.
std::vector<std::uint32_t> values(xcb_window_t window, const char *property, xcb_atom_t type)
{
    return platform::propertyValues(x11(), window, atom(property), type, 4096);
}

xcb_window_t activeWindow()
{
    const auto active = values(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.empty() ? xcb_window_t(XCB_WINDOW_NONE) : active.front();
}

// The windows the window manager shows for the process.
std::vector<xcb_window_t> shownWindowsOf(qint64 pid)
{
    std::vector<xcb_window_t> out;
    for (const xcb_window_t w : values(root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
        if (values(w, "_NET_WM_PID", XCB_ATOM_CARDINAL) == std::vector<std::uint32_t>{std::uint32_t(pid)})
            out.push_back(w);
    return out;
}

// Asks the window manager to close the window, as its close button does.
void closeWindow(xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_CLOSE_WINDOW");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2; // from a pager or the user
    xcb_send_event(x11(), 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(x11());
}

QString gdbus(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session")} + args);
    if (!p.waitForStarted(5000))
        return QStringLiteral("gdbus did not start");
    // Events run meanwhile, so the test's own window keeps answering the
    // window manager.
    waitFor([&p] { return p.state() == QProcess::NotRunning; }, 40000);
    return QString::fromUtf8(p.readAll()).trimmed();
}

QString convert(const QString &text)
{
    return gdbus({QStringLiteral("--timeout"), QStringLiteral("30"), QStringLiteral("--dest"),
                  QStringLiteral("pl.riraza.Spinacz"), QStringLiteral("--object-path"),
                  QStringLiteral("/pl/riraza/Spinacz"), QStringLiteral("--method"),
                  QStringLiteral("pl.riraza.Spinacz.Services.ConvertText"), QStringLiteral("--"), text});
}

// The process that owns the program's bus name; 0 when none does.
qint64 nameOwner()
{
    const QString answer = gdbus(
        {QStringLiteral("--dest"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
         QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
         QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"), QStringLiteral("pl.riraza.Spinacz")});
    if (!answer.startsWith(QStringLiteral("(uint32 ")))
        return 0;
    return answer.mid(8).section(u',', 0, 0).toLongLong();
}

// A settings folder for the program with the version check off: nothing
// leaves this machine.
void writeSettingsWithoutVersionCheck(const QString &configHome)
{
    ASSERT_TRUE(QDir(configHome).mkpath(QStringLiteral("pl.riraza.Spinacz")));
    QFile store(configHome + QStringLiteral("/pl.riraza.Spinacz/preferences.json"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(R"({"checkForUpdates": "0"})");
}

class QuietOpening : public ::testing::Test {
protected:
    static bool onOwnDisplay() { return qEnvironmentVariable(kOnX11) == QLatin1String("1"); }

    // Runs this test again on an X server of its own (-displayfd picks a
    // free display) under openbox, on a session bus of its own that starts
    // the built program by its activation file, found first among the
    // session's data folders.
    static void runOnOwnDisplay()
    {
        if (const QString tool = testenv::missingTool({"Xvfb", "openbox", "xdotool", "dbus-run-session", "gdbus"});
            !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " missing";
        QTemporaryDir dir;
        const QString services = dir.filePath(QStringLiteral("data/dbus-1/services"));
        EXPECT_TRUE(QDir().mkpath(services));
        QFile activation(services + QStringLiteral("/pl.riraza.Spinacz.service"));
        EXPECT_TRUE(activation.open(QIODevice::WriteOnly));
        activation.write("[D-BUS Service]\nName=pl.riraza.Spinacz\nExec=\"" + kProgram.toUtf8() +
                         "\" --bus-activated\n");
        activation.close();
        // The program the bus starts takes the bus daemon's settings folder.
        writeSettingsWithoutVersionCheck(dir.filePath(QStringLiteral("config")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kOnX11), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString name = QString::fromLatin1(test->test_suite_name()) + u'.' + QString::fromLatin1(test->name());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral(R"sh(
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$3/display" 2>/dev/null & xv=$!
for i in $(seq 200); do [ -s "$3/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$3/display")"
openbox --sm-disable & wm=$!
XDG_DATA_DIRS="$3/data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" dbus-run-session -- "$1" --gtest_filter="$2"; rc=$?
kill $wm $xv; wait; exit $rc
)sh"),
                 QStringLiteral("sh"), QCoreApplication::applicationFilePath(), name, dir.path()});
        EXPECT_TRUE(p.waitForFinished(180000));
        const QString output = QString::fromLocal8Bit(p.readAll());
        EXPECT_TRUE(p.exitCode() == 0 && output.contains(QStringLiteral("[  PASSED  ] 1 test")))
            << output.toStdString();
    }

    void SetUp() override
    {
        if (!onOwnDisplay())
            return;
        ASSERT_TRUE(x11());
        // The window manager is up once it names its check window.
        ASSERT_TRUE(waitFor([] { return !values(root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); }));
        other.setWindowTitle(QStringLiteral("Inny program"));
        other.setGeometry(760, 560, 420, 300);
    }

    void TearDown() override
    {
        if (program > 0) {
            ::kill(pid_t(program), SIGTERM);
            waitFor([this] { return ::kill(pid_t(program), 0) != 0; }, 10000);
        }
    }

    // The other program's window, shown and made active by a click, as a
    // user does.
    void activateOther()
    {
        // A loaded machine may take more than the toolkit's 5 s to show it,
        // and a window mapped while the window manager is still starting
        // may never be framed: it is shown again after a while.
        bool exposed = false;
        for (int attempt = 0; attempt < 3 && !exposed; ++attempt) {
            other.hide();
            other.show();
            exposed = QTest::qWaitForWindowExposed(&other, 15000);
        }
        ASSERT_TRUE(exposed) << "the test's own window never showed";
        const QPoint centre = other.mapToGlobal(other.rect().center());
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                           QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(waitFor([this] { return activeWindow() == otherId(); })) << "the test's window became active";
    }

    // Starts the program, its version check off, and waits until it shows
    // its main window and holds the bus name.
    void launchProgram(QProcess &launched)
    {
        ASSERT_NO_FATAL_FAILURE(writeSettingsWithoutVersionCheck(qEnvironmentVariable("XDG_CONFIG_HOME")));
        launched.start(kProgram, {});
        ASSERT_TRUE(launched.waitForStarted(10000));
        program = launched.processId();
        ASSERT_TRUE(waitFor([this] { return shownWindowsOf(program).size() == 1; }));
        ASSERT_TRUE(waitFor([] { return nameOwner() > 0; }));
    }

    xcb_window_t otherId() { return static_cast<xcb_window_t>(other.winId()); }

    // One request: answered, the program's main window shown, the other
    // program still the active window a moment later.
    void requestKeepsTheFocus(const char *which)
    {
        SCOPED_TRACE(which);
        EXPECT_EQ(convert(QStringLiteral("w domu")).toStdString(), "('w\u00A0domu',)");
        if (program == 0)
            program = nameOwner();
        ASSERT_GT(program, 0);
        EXPECT_TRUE(waitFor([this] { return !shownWindowsOf(program).empty(); })) << "the main window opens";
        QTest::qWait(700);
        EXPECT_EQ(activeWindow(), otherId()) << "the other program stays active";
    }

    QWidget other;
    qint64 program = 0;
};

TEST_F(QuietOpening, RequestsAfterTheMainWindowClosedLeaveTheFocusWithTheOtherProgram)
{
    if (!onOwnDisplay())
        return runOnOwnDisplay();
    QProcess launched;
    ASSERT_NO_FATAL_FAILURE(launchProgram(launched));
    closeWindow(shownWindowsOf(program).front());
    ASSERT_TRUE(waitFor([this] { return shownWindowsOf(program).empty(); })) << "the main window closed";
    EXPECT_EQ(launched.state(), QProcess::Running) << "the program keeps running for the service";

    ASSERT_NO_FATAL_FAILURE(activateOther());
    requestKeepsTheFocus("the first request opens the main window");
    QTest::qWait(2000);
    requestKeepsTheFocus("the next request, 2 s later");
}

TEST_F(QuietOpening, ABusStartLeavesTheFocusWithTheOtherProgram)
{
    if (!onOwnDisplay())
        return runOnOwnDisplay();
    ASSERT_EQ(nameOwner(), 0) << "the program is not running yet";
    ASSERT_NO_FATAL_FAILURE(activateOther());
    requestKeepsTheFocus("the request that starts the program");
    QTest::qWait(2000);
    requestKeepsTheFocus("the next request, 2 s later");
}

// A program that keeps calling while the user works in our main window gets
// its errors, and one alert says why. Once the user has closed it (Escape),
// no other comes back while the calls go on, so the keys reach the window
// again: Ctrl+Q ends the program.
TEST_F(QuietOpening, ABurstFromInsideBringsOneAlertAndTheKeysComeBackOnceItIsClosed)
{
    if (!onOwnDisplay())
        return runOnOwnDisplay();
    QProcess launched;
    ASSERT_NO_FATAL_FAILURE(launchProgram(launched));
    const xcb_window_t main = shownWindowsOf(program).front();
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(main)});
    ASSERT_TRUE(waitFor([main] { return activeWindow() == main; })) << "the main window is active";

    const auto refused = [](const QString &answer) {
        return answer.contains(QStringLiteral("pl.riraza.Spinacz.Error.UsedFromInside"));
    };
    // The program's windows other than the main one.
    const auto others = [this, main] {
        std::vector<xcb_window_t> windows = shownWindowsOf(program);
        std::erase(windows, main);
        return windows;
    };
    // Calls one after another: each refused, until the alert has come and
    // for a few seconds more.
    QElapsedTimer burst;
    burst.start();
    std::vector<xcb_window_t> alerts;
    while ((alerts.empty() || burst.elapsed() < 3000) && burst.elapsed() < 60000) {
        const QString answer = convert(QStringLiteral("w domu"));
        EXPECT_TRUE(refused(answer)) << answer.toStdString();
        if (alerts.empty())
            alerts = others();
    }
    ASSERT_EQ(alerts.size(), 1u) << "one alert says why";
    EXPECT_EQ(others(), alerts) << "and only one";
    ASSERT_TRUE(waitFor([&] { return activeWindow() == alerts.front(); })) << "the alert has the keys";

    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return others().empty(); })) << "Escape closes the alert";
    ASSERT_TRUE(waitFor([main] { return activeWindow() == main; }));
    // The calls go on: refused, with no alert.
    QElapsedTimer afterwards;
    afterwards.start();
    while (afterwards.elapsed() < 3000) {
        const QString answer = convert(QStringLiteral("w domu"));
        EXPECT_TRUE(refused(answer)) << answer.toStdString();
        EXPECT_TRUE(others().empty()) << "no alert comes back at once";
    }
    EXPECT_EQ(activeWindow(), main);

    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
    EXPECT_TRUE(waitFor([&] { return launched.state() == QProcess::NotRunning; }, 30000))
        << "Ctrl+Q reaches the main window and ends the program";
}

} // namespace
