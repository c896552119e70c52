// The built program as a process on a private session bus.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Program, SecondLaunchServiceAndQuitBySignal)
{
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (session.isEmpty() || gdbus.isEmpty() || xvfb.isEmpty())
        GTEST_SKIP() << "dbus-run-session, gdbus or xvfb-run missing";

    // The first instance owns the name; the service answers with the stored
    // settings (the hyphen of "Wi-Fi" becomes U+2011 by default); a second
    // launch brings the first forward and ends with 0; SIGTERM quits and saves.
    const QString script = QStringLiteral(R"(
"$1" & P=$!
for i in $(seq 200); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner pl.riraza.Spinacz | grep -q true && break
  sleep 0.05
done
gdbus call --session --dest pl.riraza.Spinacz --object-path /pl/riraza/Spinacz \
  --method pl.riraza.Spinacz.Services.ConvertText "Wi-Fi"
"$1"; echo "second=$?"
kill -TERM $P; wait $P; echo "first=$?"
)");
    QTemporaryDir config;
    // No version check: nothing leaves this machine, not even a name lookup.
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("pl.riraza.Spinacz")));
    QFile store(config.filePath(QStringLiteral("pl.riraza.Spinacz/preferences.json")));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(R"({"checkForUpdates": "0"})");
    store.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // A display without a window manager: the main window opens but the
    // program does not become the active application, which would refuse
    // the request with an alert.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(xvfb, {QStringLiteral("-a"), session, QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                   script, QStringLiteral("sh"), QStringLiteral(SPINACZ_PROGRAM)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("second=0"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("('Wi\u2011Fi',)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("first=0"))) << out.toStdString();
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_TRUE(store.readAll().contains("\"fraza-0\": \"Apple ID\"")) << "the quit saved the settings";
}

} // namespace
