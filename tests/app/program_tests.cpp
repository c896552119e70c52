// The built program as a process on a private session bus.
#include "LateHolder.h"
#include "ProgramScript.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnv.h"

#include "app/Startup.h"
#include "platform/DisplayServer.h"
#include "platform/X11Connection.h"
#include "service/ServicesHost.h"
#include "service/Gio.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// Where the box of the non-breaking hyphen is in the main window, from its
// top left corner: the side bar's row under the menu bar.
constexpr int kHyphenBoxY = 278;

// A settings folder of its own for the started program, with the version
// check off: nothing leaves this machine, not even a name lookup.
void useConfigWithoutVersionCheck(const QTemporaryDir &config, QProcessEnvironment &env)
{
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("pl.riraza.Spinacz")));
    QFile store(config.filePath(QStringLiteral("pl.riraza.Spinacz/preferences.json")));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(R"({"checkForUpdates": "0"})");
    store.close();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
}

TEST(Program, SecondLaunchServiceAndQuitBySignal)
{
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (session.isEmpty() || gdbus.isEmpty() || xvfb.isEmpty())
        GTEST_SKIP() << "dbus-run-session, gdbus or xvfb-run missing";

    // The first instance owns the name; the service answers with the stored
    // settings (the hyphen of "Wi-Fi" becomes U+2011 by default), every other
    // character as it came, a leading byte-order mark too; a second
    // launch brings the first forward and ends with 0; SIGTERM quits and saves.
    const QString script = programscript::kStartAndWaitForTheName + QStringLiteral(R"sh(
gdbus call --session --dest pl.riraza.Spinacz --object-path /pl/riraza/Spinacz \
  --method pl.riraza.Spinacz.Services.ConvertText "Wi-Fi"
gdbus call --session --dest pl.riraza.Spinacz --object-path /pl/riraza/Spinacz \
  --method pl.riraza.Spinacz.Services.ConvertText "$(printf '\357\273\277Wi-Fi')"
"$1"; echo "second=$?"
kill -TERM $P; wait $P; echo "first=$?"
)sh");
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ASSERT_NO_FATAL_FAILURE(useConfigWithoutVersionCheck(config, env));
    // A display without a window manager: the main window opens but the
    // program does not become the active application, which would refuse
    // the request with an alert.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(xvfb, testenv::xvfbRunDisplayOptions() + QStringList{session, QStringLiteral("--"), QStringLiteral("sh"),
                                                                 QStringLiteral("-c"), script, QStringLiteral("sh"),
                                                                 QStringLiteral(SPINACZ_PROGRAM)});
    // A run that does not end says how far it came.
    const bool ended = p.waitForFinished(60000);
    if (!ended)
        p.kill();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_TRUE(ended) << out.toStdString() << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("second=0"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("('Wi\u2011Fi',)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("('\\ufeffWi\u2011Fi',)")))
        << "a leading U+FEFF kept: " << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("first=0"))) << out.toStdString();
    QFile store(config.filePath(QStringLiteral("pl.riraza.Spinacz/preferences.json")));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_TRUE(store.readAll().contains("\"fraza-0\": \"Apple ID\"")) << "the quit saved the settings";
}

// What the script run by xvfb-run printed so far, waited for until it holds
// the text or the time is up.
bool waitForOutput(QProcess &p, QByteArray &out, const QByteArray &text, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!out.contains(text) && !deadline.hasExpired()) {
        p.waitForReadyRead(20);
        out += p.readAllStandardOutput();
    }
    return out.contains(text);
}

// One ConvertText call on the bus; the answer's size in bytes, or -1.
qint64 convertedSize(GDBusConnection *bus, const QByteArray &text)
{
    GVariant *reply = g_dbus_connection_call_sync(bus, "pl.riraza.Spinacz", "/pl/riraza/Spinacz",
                                                  "pl.riraza.Spinacz.Services", "ConvertText",
                                                  g_variant_new("(s)", text.constData()), G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 120000, nullptr, nullptr);
    if (!reply)
        return -1;
    gsize size = 0;
    GVariant *answer = g_variant_get_child_value(reply, 0);
    g_variant_get_string(answer, &size);
    g_variant_unref(answer);
    g_variant_unref(reply);
    return qint64(size);
}

bool ownsTheName(GDBusConnection *bus)
{
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "pl.riraza.Spinacz"), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

using BusConnection = std::unique_ptr<GDBusConnection, decltype(&g_object_unref)>;

// A caller on the private bus, once the program has taken its name there;
// nullptr when it has not within a deadline no loaded machine misses.
BusConnection callerOnceTheNameIsTaken(const PrivateBus &bus)
{
    BusConnection caller(
        g_dbus_connection_new_for_address_sync(bus.address().toUtf8().constData(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr),
        &g_object_unref);
    const QDeadlineTimer started(60000);
    while (caller && !ownsTheName(caller.get()) && !started.hasExpired())
        QThread::msleep(50);
    if (caller && !ownsTheName(caller.get()))
        caller.reset();
    return caller;
}

// Large requests leave nothing the end has to wait for: a SIGTERM after
// them ends the program, its settings saved first. How soon is measured by
// bench_app_service; here it only has to end within a deadline no loaded
// machine misses.
TEST(Program, ASignalAfterLargeRequestsEndsItAtOnceWithTheSettingsSaved)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    PrivateBus bus;
    if (xvfb.isEmpty() || bus.address().isEmpty())
        GTEST_SKIP() << "xvfb-run or dbus-daemon missing";
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ASSERT_NO_FATAL_FAILURE(useConfigWithoutVersionCheck(config, env));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // No window manager: the main window does not take the focus, which
    // would refuse the requests as coming from inside.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(xvfb, testenv::xvfbRunDisplayOptions() +
                      QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral(R"sh("$1" & P=$!; echo "pid=$P"; wait $P; echo "exit=$?")sh"),
                                  QStringLiteral("sh"), QStringLiteral(SPINACZ_PROGRAM)});
    QByteArray out;
    ASSERT_TRUE(waitForOutput(p, out, "\n", 30000)) << out.toStdString();
    pid_t program = pid_t(out.mid(out.indexOf("pid=") + 4).trimmed().toLongLong());
    ASSERT_GT(program, 0) << out.toStdString();
    // A run cut short by a failed check leaves no program behind.
    const auto cleanUp = qScopeGuard([&program] {
        if (program > 0)
            ::kill(program, SIGKILL);
    });

    const BusConnection caller = callerOnceTheNameIsTaken(bus);
    ASSERT_TRUE(caller) << "the program took its name on the bus";
    GDBusConnection *connection = caller.get();
    const QByteArray unit = "w domu i kot ";
    for (const int megabytes : {30, 10, 30}) {
        const qsizetype units = (qsizetype(megabytes) << 20) / unit.size();
        // Each of the two joined words grows by the one byte more of U+00A0.
        EXPECT_EQ(convertedSize(connection, unit.repeated(units)), qint64(units) * (unit.size() + 2)) << megabytes;
    }

    ASSERT_EQ(::kill(program, SIGTERM), 0);
    ASSERT_TRUE(waitForOutput(p, out, "exit=", 60000)) << out.toStdString();
    program = 0;
    EXPECT_TRUE(out.contains("exit=0\n")) << out.toStdString();
    p.waitForFinished(30000);

    QFile store(config.filePath(QStringLiteral("pl.riraza.Spinacz/preferences.json")));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(store.readAll()).object();
    EXPECT_EQ(saved.value(QStringLiteral("fraza-0")).toString(), QStringLiteral("Apple ID")) << "saved on the way out";
    EXPECT_EQ(saved.value(QStringLiteral("checkForUpdates")).toString(), QStringLiteral("0"));
}

// The built program on the private bus, without a window manager or an X
// server: its windows open off screen.
void startOnBus(QProcess &program, const PrivateBus &bus, const QTemporaryDir &config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ASSERT_NO_FATAL_FAILURE(useConfigWithoutVersionCheck(config, env));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SPINACZ_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(30000));
}

// A first instance that answers later than a launch waits quietly: the
// launch says it is busy, waits, and ends with 0 once it is answered, never
// telling the user that the program does not answer.
TEST(Program, ASecondLaunchWaitsForABusyFirstInstanceAndSaysSo)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon missing";
    LateHolder holder(bus.address());
    ASSERT_TRUE(holder.holdsTheName());
    QTemporaryDir config;
    QProcess launch;
    ASSERT_NO_FATAL_FAILURE(startOnBus(launch, bus, config));
    const auto cleanUp = qScopeGuard([&launch] {
        launch.kill();
        launch.waitForFinished(30000);
    });

    QByteArray said;
    const QDeadlineTimer deadline(60000);
    while (!QString::fromUtf8(said).contains(QStringLiteral("jest teraz zajęty")) && !deadline.hasExpired() &&
           launch.state() == QProcess::Running) {
        launch.waitForReadyRead(50);
        said += launch.readAllStandardError();
    }
    ASSERT_TRUE(QString::fromUtf8(said).contains(QStringLiteral("jest teraz zajęty"))) << said.toStdString();
    EXPECT_EQ(launch.state(), QProcess::Running) << "still waiting";
    EXPECT_EQ(holder.waiting(), 1) << "its request went out";

    holder.answerAll();
    ASSERT_TRUE(launch.waitForFinished(60000));
    said += launch.readAllStandardError();
    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.exitCode(), 0) << said.toStdString();
    EXPECT_FALSE(QString::fromUtf8(said).contains(QStringLiteral("nie odpowiada"))) << said.toStdString();
}

// A first instance whose process has been stopped answers nothing until it
// is continued: a launch gives up on it after the quiet wait, without saying
// that it is busy, and tells why. Continued, it comes forward again.
TEST(Program, ALaunchGivesUpOnAStoppedFirstInstance)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon missing";
    QTemporaryDir config;
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startOnBus(first, bus, config));
    const pid_t pid = pid_t(first.processId());
    const auto cleanUp = qScopeGuard([&first, pid] {
        ::kill(pid, SIGCONT);
        first.kill();
        first.waitForFinished(30000);
    });
    ASSERT_TRUE(callerOnceTheNameIsTaken(bus)) << "the program took its name on the bus";

    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    {
        ServicesHost second(bus.address());
        int saidBusy = 0;
        second.onBusy = [&saidBusy] { ++saidBusy; };
        EXPECT_EQ(second.start(), ServicesHost::Start::NoAnswer);
        EXPECT_EQ(second.noAnswerReason(), QStringLiteral("proces %1 jest zatrzymany").arg(pid));
        EXPECT_EQ(saidBusy, 0);
    }
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ServicesHost third(bus.address());
    EXPECT_EQ(third.start(), ServicesHost::Start::Forwarded) << third.noAnswerReason().toStdString();
}

// The first window the display shows for the process, as xdotool names it;
// empty when it shows none.
QString shownWindowOf(const QByteArray &display, qint64 pid)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(pid)});
    if (!search.waitForFinished(30000))
        return {};
    return QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

// The process that holds the program's name on the bus; 0 when none does.
qint64 holderOfTheName(GDBusConnection *bus)
{
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", "pl.riraza.Spinacz"), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    guint32 pid = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    }
    return pid;
}

// A launch while the running program ends (its event loop has ended, and it
// waits for a clipboard manager to take the text it copied) finds the name
// free and becomes the program, with its main window: it never ends as if
// the ending program had come forward.
TEST(Program, ALaunchWhileTheProgramEndsBecomesTheProgram)
{
    if (const QString tool = testenv::missingTool({"Xvfb", "xdotool"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " missing";
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon missing";
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted(30000));
    QByteArray number;
    ASSERT_TRUE(testenv::waitFor(
        [&] {
            number += xvfb.readAllStandardOutput();
            return number.contains('\n');
        },
        30000));
    const QByteArray display = ':' + number.trimmed();

    // A clipboard manager that never answers: the ending program waits for
    // it as long as it ever does.
    xcb_connection_t *manager = xcb_connect(display.constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(manager), 0);
    const xcb_window_t managerWindow = xcb_generate_id(manager);
    xcb_create_window(manager, XCB_COPY_FROM_PARENT, managerWindow,
                      xcb_setup_roots_iterator(xcb_get_setup(manager)).data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(manager, managerWindow, platform::internAtom(manager, "CLIPBOARD_MANAGER"),
                            XCB_CURRENT_TIME);
    xcb_flush(manager);
    const xcb_atom_t clipboard = platform::internAtom(manager, "CLIPBOARD");
    const auto clipboardOwned = [manager, clipboard] {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            manager, xcb_get_selection_owner(manager, clipboard), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    };

    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ASSERT_NO_FATAL_FAILURE(useConfigWithoutVersionCheck(config, env));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    // No window manager: the main window does not take the focus, which
    // would refuse the request as coming from inside.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess first, second;
    first.setProcessEnvironment(env);
    second.setProcessEnvironment(env);
    const auto cleanUp = qScopeGuard([&] {
        for (QProcess *p : {&second, &first, &xvfb}) {
            p->kill();
            p->waitForFinished(30000);
        }
        xcb_disconnect(manager);
    });
    first.start(QStringLiteral(SPINACZ_PROGRAM), QStringList());
    const BusConnection caller = callerOnceTheNameIsTaken(bus);
    ASSERT_TRUE(caller) << "the program took its name on the bus";
    QString window;
    ASSERT_TRUE(testenv::waitFor([&] { return !(window = shownWindowOf(display, first.processId())).isEmpty(); },
                                 60000));

    // A result of the service goes to the main window, and is copied from
    // there to the clipboard with the keys, once it is in.
    ASSERT_GT(convertedSize(caller.get(), "Wi-Fi"), 0);
    const QDeadlineTimer copying(60000);
    while (!clipboardOwned() && !copying.hasExpired()) {
        QProcess::execute(QStringLiteral("env"),
                          {QStringLiteral("DISPLAY=") + QString::fromLatin1(display), QStringLiteral("xdotool"),
                           QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                           QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        testenv::waitFor(clipboardOwned, 1000);
    }
    ASSERT_TRUE(clipboardOwned()) << "the program copied its text";

    // Its end begins: the event loop ends, the windows are hidden, and the
    // clipboard waits for the manager. A launch meanwhile.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGTERM), 0);
    ASSERT_TRUE(testenv::waitFor([&] { return shownWindowOf(display, first.processId()).isEmpty(); }, 30000));
    second.start(QStringLiteral(SPINACZ_PROGRAM), QStringList());
    ASSERT_TRUE(second.waitForStarted(30000));
    bool endingShown = false;
    testenv::waitFor(
        [&] {
            endingShown = endingShown || !shownWindowOf(display, first.processId()).isEmpty();
            return second.state() != QProcess::Running || (holderOfTheName(caller.get()) == second.processId() &&
                                                           !shownWindowOf(display, second.processId()).isEmpty());
        },
        60000);
    EXPECT_FALSE(endingShown) << "the ending program showed a window again";
    ASSERT_EQ(second.state(), QProcess::Running)
        << "the launch ended with " << second.exitCode() << ": " << second.readAllStandardError().toStdString();
    EXPECT_EQ(holderOfTheName(caller.get()), second.processId()) << "the launch holds the name";
    EXPECT_FALSE(shownWindowOf(display, second.processId()).isEmpty()) << "its main window shows";
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

// The X server going away (it ended, a remote session was lost) ends the
// program, as the toolkit cannot go on without it: with the code for no
// display, and with what the user changed in the session saved.
TEST(Program, TheXServerGoingAwayEndsItWithTheSessionsSettingsSaved)
{
    if (const QString tool = testenv::missingTool({"Xvfb", "xdotool", "xmessage", "dbus-run-session", "gdbus"});
        !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " missing";
    // The box of the non-breaking hyphen, on by default, is clicked off in
    // the main window; the service then answers "Wi-Fi" as it came, which
    // shows the click was taken once another program has the focus. Then
    // the X server ends, closing every connection to it as a crash would.
    const QString script = QStringLiteral(R"sh(
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$2/display" 2>/dev/null & xv=$!
for i in $(seq 200); do [ -s "$2/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$2/display")"
"$1" & P=$!
for i in $(seq 600); do
  W=$(xdotool search --onlyvisible --pid $P 2>/dev/null | head -n1); [ -n "$W" ] && break; sleep 0.05
done
echo "window=$W"
[ -n "$W" ] || { kill $xv; wait; exit 1; }
for i in $(seq 100); do
  gdbus call --session --dest pl.riraza.Spinacz --object-path /pl/riraza/Spinacz \
    --method pl.riraza.Spinacz.Services.ConvertText "Wi-Fi" >/dev/null 2>&1 && break; sleep 0.1
done
xdotool mousemove --window "$W" --sync $3 click 1
xmessage -geometry +900+700 "Inny program" & other=$!
for i in $(seq 200); do
  [ -z "$O" ] && O=$(xdotool search --onlyvisible --class Xmessage 2>/dev/null | head -n1)
  [ -n "$O" ] && xdotool windowfocus --sync "$O"
  R=$(gdbus call --session --dest pl.riraza.Spinacz --object-path /pl/riraza/Spinacz \
    --method pl.riraza.Spinacz.Services.ConvertText "Wi-Fi" 2>&1)
  case $R in *"'Wi-Fi'"*) break ;; esac
  sleep 0.1
done
echo "answer=$R"
kill -TERM $xv
wait $P; echo "exit=$?"
kill $other 2>/dev/null
)sh");
    QTemporaryDir config, dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ASSERT_NO_FATAL_FAILURE(useConfigWithoutVersionCheck(config, env));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("dbus-run-session"),
            {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
             QStringLiteral(SPINACZ_PROGRAM), dir.path(), QStringLiteral("30 %1").arg(kHyphenBoxY)});
    const bool ended = p.waitForFinished(120000);
    if (!ended)
        p.kill();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_TRUE(ended) << out.toStdString() << p.readAllStandardError().toStdString();
    ASSERT_TRUE(out.contains(QStringLiteral("answer=('Wi-Fi',)"))) << "the box was clicked off: " << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("exit=75\n"))) << out.toStdString();
    QFile store(config.filePath(QStringLiteral("pl.riraza.Spinacz/preferences.json")));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(store.readAll()).object();
    EXPECT_EQ(saved.value(QStringLiteral("nonbreakingHyphen")).toString(), QStringLiteral("0"))
        << p.readAllStandardError().toStdString();
    EXPECT_EQ(saved.value(QStringLiteral("fraza-0")).toString(), QStringLiteral("Apple ID")) << "saved whole";
}

// Why there is no display, as the user is told: a back end forced by
// QT_QPA_PLATFORM or -platform is named with what failed for it, and a
// display that would open without it is offered; with nothing forced, the
// variables that name the displays.
TEST(Program, NoDisplayMessageSaysWhatFailed)
{
    const auto facts = [](const char *asked, bool byOption, const char *display, const char *wayland, bool x,
                          bool plugin, bool compositor) {
        platform::NoDisplay why;
        why.asked = asked;
        why.askedByOption = byOption;
        why.display = display;
        why.waylandDisplay = wayland;
        why.xServerAnswers = x;
        why.waylandBackEndInstalled = plugin;
        why.compositorAnswers = compositor;
        return why;
    };
    const struct {
        platform::NoDisplay why;
        std::vector<const char *> said, notSaid;
    } cases[] = {
        // Wayland forced beside a working X display.
        {facts("wayland", false, ":0", "", true, false, false),
         {"zmienna QT_QPA_PLATFORM wymusza ekran „wayland”",
          "nie ma wtyczki Waylanda biblioteki Qt (pakiet qt6-wayland)",
          "nie odpowiada kompozytor Waylanda (zmienna WAYLAND_DISPLAY jest pusta)",
          "Ekran X11 „:0” działa: uruchom program bez tej zmiennej."},
         {"DISPLAY i WAYLAND_DISPLAY są puste"}},
        {facts("wayland", false, ":0", "wayland-1", true, true, false),
         {"a nie odpowiada kompozytor Waylanda (WAYLAND_DISPLAY=wayland-1).", "Ekran X11 „:0” działa"},
         {"qt6-wayland"}},
        {facts("xcb", true, "", "wayland-0", false, true, true),
         {"opcja -platform wymusza ekran „xcb”, a zmienna DISPLAY jest pusta.",
          "Kompozytor Waylanda działa: uruchom program bez opcji -platform."},
         {"QT_QPA_PLATFORM"}},
        {facts("wayland;xcb", false, ":5", "", false, true, false),
         {"„wayland”: nie odpowiada kompozytor Waylanda", "„xcb”: serwer X11 „:5” nie odpowiada",
          "Uruchom program bez tej zmiennej w sesji graficznej."},
         {"działa:"}},
        {facts("", false, "", "", false, false, false), {"nie ma ekranu", "DISPLAY i WAYLAND_DISPLAY"}, {"wymusza"}},
    };
    for (const auto &c : cases) {
        const QString message = startup::noDisplayMessage(c.why);
        SCOPED_TRACE(message.toStdString());
        for (const char *part : c.said)
            EXPECT_TRUE(message.contains(QString::fromUtf8(part))) << part;
        for (const char *part : c.notSaid)
            EXPECT_FALSE(message.contains(QString::fromUtf8(part))) << part;
    }
}

// Started without a display, the program neither aborts nor opens: it says
// why and ends with its own code, also when WAYLAND_DISPLAY names no
// compositor or DISPLAY a server that is gone. --help and --version answer
// on standard output with or without a display and start nothing; an
// unknown option or an argument is refused with the usage line.
TEST(Program, WithoutADisplayItEndsWithItsOwnCodeAndAnswersHelpAndVersion)
{
    QTemporaryDir config;
    const auto run = [&config](const QStringList &args, bool offscreen, const QStringList &variables = QStringList()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (offscreen)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString &variable : variables)
            env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        // No bus either: a start that went on would still end the run on its own.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(SPINACZ_PROGRAM), args);
        EXPECT_TRUE(p->waitForFinished(30000)) << args.join(u' ').toStdString();
        return p;
    };

    // A back end asked for is named with what failed for it.
    const struct {
        QStringList variables, args;
        const char *said;
    } noDisplays[] = {
        {{}, {}, "nie ma ekranu"},
        {{QStringLiteral("WAYLAND_DISPLAY=spinacz-no-compositor")}, {}, "nie ma ekranu"},
        {{QStringLiteral("WAYLAND_DISPLAY=spinacz-no-compositor"), QStringLiteral("DISPLAY=:65000")},
         {},
         "nie ma ekranu"},
        {{QStringLiteral("QT_QPA_PLATFORM=wayland"), QStringLiteral("WAYLAND_DISPLAY=spinacz-no-compositor")},
         {},
         "zmienna QT_QPA_PLATFORM wymusza ekran „wayland”"},
        {{QStringLiteral("DISPLAY=:65000")},
         {QStringLiteral("-platform"), QStringLiteral("xcb")},
         "opcja -platform wymusza ekran „xcb”, a serwer X11 „:65000” nie odpowiada"},
    };
    for (const auto &c : noDisplays) {
        SCOPED_TRACE((c.variables + c.args).join(u' ').toStdString());
        const auto bare = run(c.args, false, c.variables);
        EXPECT_EQ(bare->exitStatus(), QProcess::NormalExit) << "no abort";
        EXPECT_EQ(bare->exitCode(), 75);
        const QString said = QString::fromUtf8(bare->readAllStandardError());
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_TRUE(bare->readAllStandardOutput().isEmpty());
    }

    for (const bool offscreen : {false, true}) {
        SCOPED_TRACE(offscreen);
        const auto help = run({QStringLiteral("--help")}, offscreen);
        EXPECT_EQ(help->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(help->exitCode(), 0);
        const QString helpText = QString::fromUtf8(help->readAllStandardOutput());
        EXPECT_TRUE(helpText.startsWith(QStringLiteral("Użycie: spinacz"))) << helpText.toStdString();
        EXPECT_TRUE(helpText.contains(QStringLiteral("75"))) << "the exit codes are listed";
        EXPECT_TRUE(help->readAllStandardError().isEmpty());

        const auto version = run({QStringLiteral("--version")}, offscreen);
        EXPECT_EQ(version->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(version->exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(version->readAllStandardOutput()), QStringLiteral("Spinacz riraza 2.5.0.38\n"));

        // The toolkit's options are no unknown ones.
        const auto withToolkitOptions = run(
            {QStringLiteral("-display"), QStringLiteral(":65000"), QStringLiteral("--version")}, offscreen);
        EXPECT_EQ(withToolkitOptions->exitCode(), 0);

        const struct {
            QStringList args;
            const char *said;
        } refused[] = {
            {{QStringLiteral("--nieznana")}, "nieznana opcja „--nieznana”"},
            {{QStringLiteral("--help"), QStringLiteral("-x")}, "nieznana opcja „-x”"},
            {{QStringLiteral("plik.txt")}, "zbędny argument „plik.txt”"},
        };
        for (const auto &r : refused) {
            const auto usage = run(r.args, offscreen);
            EXPECT_EQ(usage->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(usage->exitCode(), 64) << r.said;
            const QString said = QString::fromUtf8(usage->readAllStandardError());
            EXPECT_TRUE(said.contains(QString::fromUtf8(r.said)) && said.contains(QStringLiteral("Użycie: spinacz")))
                << said.toStdString();
            EXPECT_TRUE(usage->readAllStandardOutput().isEmpty());
        }
    }
    EXPECT_FALSE(QFileInfo::exists(config.filePath(QStringLiteral("pl.riraza.Spinacz"))))
        << "nothing started: no settings written";
}

// An install to a prefix other than the configured one, whose path holds
// characters a shell or the Desktop Entry rules treat specially: the menu
// entry and the bus activation name the installed program, the entry is
// valid, and both start that program: the entry through the desktop's
// launcher, the activation file for a request on a bus that knows only that
// prefix (told it was started by the bus), and the request is answered.
TEST(Program, InstalledEntryAndBusActivationStartTheInstalledProgram)
{
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (session.isEmpty() || gdbus.isEmpty() || gio.isEmpty() || xvfb.isEmpty() || validate.isEmpty())
        GTEST_SKIP() << "dbus-run-session, gdbus, gio, xvfb-run or desktop-file-validate missing";

    QTemporaryDir top;
    const QString prefix = top.filePath(QStringLiteral("pre fix \"1\" $HOME 'q' `x`"));
    QProcess install;
    install.start(QStringLiteral(SPINACZ_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(SPINACZ_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QDir installed(prefix);
    const QString program = installed.filePath(QStringLiteral("bin/spinacz"));
    const QString entry = installed.filePath(QStringLiteral("share/applications/pl.riraza.Spinacz.desktop"));
    const QString activation = installed.filePath(QStringLiteral("share/dbus-1/services/pl.riraza.Spinacz.service"));
    QProcess check;
    check.start(validate, {entry});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0);
    EXPECT_EQ(check.readAllStandardOutput() + check.readAllStandardError(), QByteArray()) << "no errors, no hints";

    // The entry's program is started and asked which program it is; then
    // the bus starts the program for a call, and that one is asked too.
    const QString script = QStringLiteral(R"sh(
owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID pl.riraza.Spinacz 2>/dev/null | sed -n 's/.*uint32 \([0-9]*\).*/\1/p'
}
stop() {
  kill -TERM $1
  for i in $(seq 200); do kill -0 $1 2>/dev/null || break; sleep 0.05; done
}
gio launch "$1"
for i in $(seq 200); do P=$(owner); [ -n "$P" ] && break; sleep 0.05; done
echo "launched=$(readlink /proc/$P/exe)|$(tr '\0' ' ' </proc/$P/cmdline)"
stop $P
gdbus call --session --timeout 30 --dest pl.riraza.Spinacz --object-path /pl/riraza/Spinacz \
  --method pl.riraza.Spinacz.Services.ConvertText "Wi-Fi"
gdbus call --session --dest pl.riraza.Spinacz --object-path /pl/riraza/Spinacz \
  --method pl.riraza.Spinacz.Services.ConvertText "$(printf '\357\273\277Wi-Fi')"
P=$(owner)
echo "activated=$(readlink /proc/$P/exe)|$(tr '\0' ' ' </proc/$P/cmdline)"
stop $P
)sh");
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ASSERT_NO_FATAL_FAILURE(useConfigWithoutVersionCheck(config, env));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), installed.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), config.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(xvfb,
            testenv::xvfbRunDisplayOptions() + QStringList{session, QStringLiteral("--"), QStringLiteral("sh"),
                                                           QStringLiteral("-c"), script, QStringLiteral("sh"), entry});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString started = QFileInfo(program).canonicalFilePath();
    EXPECT_TRUE(out.contains(QStringLiteral("launched=") + started + QStringLiteral("|") + started +
                             QStringLiteral(" \n")))
        << "started by the entry, with no arguments: " << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("('Wi\u2011Fi',)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("('\\ufeffWi\u2011Fi',)")))
        << "a leading U+FEFF kept: " << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("activated=") + started + QStringLiteral("|") + started +
                             QStringLiteral(" --bus-activated \n")))
        << out.toStdString() << p.readAllStandardError().toStdString();
}

} // namespace
