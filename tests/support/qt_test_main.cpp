// Test main for tests that need Qt: offscreen platform, private config and
// data folders so no test touches the user's settings or files, and a
// QApplication.
#include "TestEnv.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QProcessEnvironment>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {
// Set by main before any test runs and read through configHome(); empty until then.
QString g_configHome;
}

QString testenv::configHome()
{
    return g_configHome;
}

bool testenv::waitFor(const std::function<bool()> &condition, int ms)
{
    // The condition is checked before the deadline, so one that already holds returns true at
    // once; each 20 ms wait runs events, letting queued work change the condition.
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

QStringList testenv::xvfbRunDisplayOptions()
{
    // -a has xvfb-run look for a free display itself, starting from -n, a random number from 200
    // up to 29999.
    return {QStringLiteral("-a"), QStringLiteral("-n"),
            QString::number(QRandomGenerator::global()->bounded(200, 30000))};
}

void testenv::runAgainOnOwnDisplay(const char *flag, const QString &test, const QString &screen, bool windowManager,
                                   const QStringList &arguments)
{
    // Xvfb writes its display number into a file here through -displayfd 3; the script waits up to
    // 200 × 0.05 s for it.
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(flag), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The script's $1 to $5 are the program, test, folder, screen and window manager flag ("sh"
    // fills $0); shift 5 leaves the extra arguments for the test program.
    p.start(QStringLiteral("sh"),
            QStringList{QStringLiteral("-c"), QStringLiteral(R"sh(
Xvfb -displayfd 3 -screen 0 "$4" -nolisten tcp 3>"$3/display" 2>/dev/null & xv=$!
for i in $(seq 200); do [ -s "$3/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$3/display")"
wm=
[ "$5" = 1 ] && { openbox --sm-disable & wm=$!; }
program=$1 test=$2
shift 5
"$program" --gtest_filter="$test" "$@"; rc=$?
kill $wm $xv; wait; exit $rc
)sh"),
                        QStringLiteral("sh"), QCoreApplication::applicationFilePath(), test, dir.path(), screen,
                        windowManager ? QStringLiteral("1") : QStringLiteral("0")} +
                arguments);
    const bool ended = p.waitForFinished(180000);
    if (!ended)
        p.kill();
    const QString output = QString::fromLocal8Bit(p.readAll());
    // A run whose filter matched no test prints "0 tests", so it fails this check as well.
    EXPECT_TRUE(ended && p.exitCode() == 0 && output.contains(QStringLiteral("[  PASSED  ] 1 test")))
        << output.toStdString();
}

std::string testenv::codePoints(const QString &s)
{
    std::string out;
    for (char32_t c : s.toUcs4()) {
        char buf[12];
        // Below 0x80 the character goes in as itself; above it, e.g. U+00A0 becomes "<U+00A0>".
        // Twelve bytes hold "<U+10FFFF>" and its terminator.
        std::snprintf(buf, sizeof buf, c < 0x80 ? "%c" : "<U+%04X>", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

int main(int argc, char **argv)
{
    // Kept when already set, so the xcb platform that runAgainOnOwnDisplay sets reaches the child.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    config.setAutoRemove(true);
    g_configHome = config.path();
    qputenv("XDG_CONFIG_HOME", g_configHome.toLocal8Bit());
    // Files the program keeps for the user (crash reports) stay private too.
    QTemporaryDir data;
    data.setAutoRemove(true);
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral(SPINACZ_APP_ID));
    return RUN_ALL_TESTS();
}
