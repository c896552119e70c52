// The built program under openbox on an X server and a session bus of its
// own, with the machine kept busy: its main window closed at several moments
// of each kind of work the window does away from the user, the program goes
// on, stays on the bus, and the next launch brings the window back.
#include "ProgramScript.h"
#include "tests/support/TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// A text of about the bytes asked for, in lines of Polish words.
QByteArray linesOf(qsizetype bytes)
{
    const QByteArray line = "w domu i w ogrodzie kot z Wi-Fi za 150 zł\n";
    return line.repeated(bytes / line.size() + 1);
}

// What is set up first (and given time to be done) for each kind of work,
// what starts the work, and the moments after it at which the window is
// closed. The area holds a few megabytes for the work that grows with the
// text, enough to be under way for a while on a busy machine.
//   build    a large paste into the area, built away
//   slices   a large paste at the end of a larger text, in slices, typing after it
//   read     a paste from another program that hands its text over slowly
//   run      the run of a large text, converted and built away
//   undo     Undo of the run of a large text
//   removal  a large selection taken out
//   edited   a letter typed into the large text, then all after it taken out
//   help     the help window opened over the main window and laid out
const QString kScript = programscript::kWaitForTheName + QStringLiteral(R"sh(
prog=$1; dir=$2; owner=$3; kind=$4
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>/dev/null & xv=$!
for i in $(seq 200); do [ -s "$dir/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$dir/display")"
openbox --sm-disable 2>/dev/null & wm=$!
for i in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
# A processor kept busy: the cases run side by side with the other tests too.
sh -c 'while :; do :; done' & load=$!
finish() { kill $load $wm $xv 2>/dev/null; }

"$prog" & P=$!
waitForTheName

# The main window, shown.
window() {
  W=
  for i in $(seq 600); do
    W=$(xdotool search --all --onlyvisible --pid $P --name '^Spinacz riraza$' 2>/dev/null | head -n1)
    [ -n "$W" ] && return 0; sleep 0.05
  done
  return 1
}
# The window (back), active, the keyboard in the text area.
bring() {
  window || { "$prog"; window; } || return 1
  xdotool windowactivate --sync $W 2>/dev/null
  xdotool mousemove --window $W 600 250 click 1
}
clip() { xclip -selection clipboard -i "$dir/$1"; sleep 0.3; }
large() { clip large.txt; xdotool key ctrl+a ctrl+v; sleep 4; }
arrow() { xdotool mousemove --window $W 900 56 click 1; }

for moment in 0.05 0.3 1; do
  bring || { echo "case=$kind@$moment back=0"; finish; exit 1; }
  case $kind in
    build) clip large.txt; xdotool key ctrl+a ctrl+v ;;
    slices) large; clip lines.txt; xdotool key ctrl+End ctrl+v; xdotool type abc ;;
    read) "$owner" CLIPBOARD slow >/dev/null; sleep 0.3; xdotool key ctrl+v; xdotool type abc ;;
    run) large; arrow ;;
    undo) large; arrow; sleep 4; xdotool key ctrl+z ;;
    removal) large; xdotool key ctrl+a Delete ;;
    edited) large; xdotool key ctrl+Home x shift+ctrl+End Delete ;;
    help) xdotool key F1 ;;
  esac
  sleep $moment
  xdotool key alt+F4
  [ $kind = help ] && { sleep 0.3; xdotool key alt+F4; }
  sleep 1.5
  alive=0; kill -0 $P 2>/dev/null && alive=1
  bus=0
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner pl.riraza.Spinacz 2>/dev/null | grep -q true && bus=1
  echo "case=$kind@$moment alive=$alive bus=$bus"
  [ $alive = 1 ] || { finish; exit 1; }
  # The next launch brings the window back.
  "$prog"; back=0; window && back=1
  echo "case=$kind@$moment back=$back"
done
kill -TERM $P; wait $P; echo "exit=$?"
finish
)sh");

class CloseInFlight : public testing::TestWithParam<const char *> {};

TEST_P(CloseInFlight, ClosingTheMainWindowLeavesTheProgramRunning)
{
    const char *kind = GetParam();
    if (const QString tool = testenv::missingTool({"Xvfb", "openbox", "xdotool", "xclip", "xprop", "dbus-run-session",
                                                   "gdbus"});
        !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " missing";
    QTemporaryDir dir, config;
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("pl.riraza.Spinacz")));
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // No version check: nothing leaves this machine.
    ASSERT_TRUE(write(config.filePath(QStringLiteral("pl.riraza.Spinacz/preferences.json")),
                      R"({"checkForUpdates": "0"})"));
    // Large for the area (over 4,096 lines), and the lines pasted into it
    // large too but a quarter of its size at most, so they go in in slices.
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("large.txt")), linesOf(3 << 20)));
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("lines.txt")), linesOf(5000 * 42)));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), config.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("dbus-run-session"),
            {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), kScript, QStringLiteral("sh"),
             QStringLiteral(SPINACZ_PROGRAM), dir.path(), QStringLiteral(SPINACZ_SELECTION_OWNER),
             QString::fromLatin1(kind)});
    const bool ended = p.waitForFinished(600000);
    if (!ended)
        p.kill();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_TRUE(ended) << out.toStdString();

    for (const char *moment : {"0.05", "0.3", "1"}) {
        const QString name = QStringLiteral("case=%1@%2 ").arg(QLatin1String(kind), QLatin1String(moment));
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(out.contains(name + QStringLiteral("alive=1 bus=1\n"))) << out.toStdString();
        EXPECT_TRUE(out.contains(name + QStringLiteral("back=1\n"))) << "the next launch brings the window back";
    }
    EXPECT_TRUE(out.contains(QStringLiteral("exit=0\n"))) << out.toStdString();
}

// Each kind on a display, a bus and a program of its own.
INSTANTIATE_TEST_SUITE_P(Work, CloseInFlight,
                         testing::Values("build", "slices", "read", "run", "undo", "removal", "edited", "help"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
