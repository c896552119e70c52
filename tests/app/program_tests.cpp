// The built program as a process on a private session bus.
#include <QDir>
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
    if (session.isEmpty() || gdbus.isEmpty())
        GTEST_SKIP() << "dbus-run-session or gdbus missing";

    // The first instance owns the name; a second launch brings it forward and
    // ends with 0; the service answers with the stored settings (the hyphen of
    // "Wi-Fi" becomes U+2011 by default); SIGTERM quits and saves.
    const QString script = QStringLiteral(R"(
"$1" & P=$!
for i in $(seq 200); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner pl.riraza.Spinacz | grep -q true && break
  sleep 0.05
done
"$1"; echo "second=$?"
gdbus call --session --dest pl.riraza.Spinacz --object-path /pl/riraza/Spinacz \
  --method pl.riraza.Spinacz.Services.ConvertText "Wi-Fi"
kill -TERM $P; wait $P; echo "first=$?"
)");
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(session, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                      QStringLiteral(SPINACZ_PROGRAM)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("second=0"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("('Wi\u2011Fi',)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("first=0"))) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(config.filePath(QStringLiteral("pl.riraza.Spinacz/preferences.json"))))
        << "the quit saved the settings";
}

} // namespace
