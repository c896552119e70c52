// spinacz-usluga: which text it takes, how it reads it and how it ends.
#include "client/UslugaClient.h"
#include "tests/support/TestEnv.h"
#include "tests/app/ProgramScript.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using usluga::Exit;

TEST(Usluga, DecodesTheBytesExactlyAndRefusesWhatIsNotText)
{
    struct Case {
        QByteArray bytes;
        bool latin1;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"z tob\xc4\x85 i ze mn\xc4\x85", false, QStringLiteral("z tobą i ze mną")},
        {"\xef\xbb\xbf" "a u nas", false, QStringLiteral("\uFEFFa u nas")},
        {"\xf0\x9f\x98\x80 \xef\xbf\xbf", false, QStringLiteral("\U0001F600 \uFFFF")},
        {"\xb1l\xea", true, QStringLiteral("\u00B1l\u00EA")},
        // Invalid UTF-8: a stray continuation byte, an overlong form, a
        // surrogate, a code point past U+10FFFF, a cut sequence, a Latin-2 byte.
        {"a\x80", false, std::nullopt},
        {"\xc0\xaf", false, std::nullopt},
        {"\xed\xa0\x80", false, std::nullopt},
        {"\xf4\x90\x80\x80", false, std::nullopt},
        {"w domu \xe2\x82", false, std::nullopt},
        {"w g\xb3\xeb", false, std::nullopt},
        // U+0000 cannot travel on the bus, in either encoding.
        {QByteArray("a\0b", 3), false, std::nullopt},
        {QByteArray("a\0b", 3), true, std::nullopt},
    };
    for (const Case &c : cases) {
        usluga::Failure failure;
        const std::optional<QString> text = usluga::decodeText(c.bytes, c.latin1, QStringLiteral("Zaznaczony tekst"), &failure);
        EXPECT_EQ(text, c.text) << c.bytes.toHex().toStdString();
        if (!c.text) {
            EXPECT_EQ(failure.code, Exit::UnusableText) << c.bytes.toHex().toStdString();
            EXPECT_TRUE(failure.message.startsWith(QStringLiteral("Zaznaczony tekst"))) << failure.message.toStdString();
        }
    }
    usluga::Failure failure;
    usluga::decodeText("w g\xb3\xeb", false, QStringLiteral("Tekst ze schowka"), &failure);
    EXPECT_TRUE(failure.message.contains(QStringLiteral("bajt nr 4"))) << "says where: " << failure.message.toStdString();
}

TEST(Usluga, TakesTheTextSetLastWhenBothHoldText)
{
    using usluga::Held;
    using usluga::Source;
    const std::optional<std::uint32_t> unknown;
    struct Case {
        Held selection, clipboard;
        Source source;
    };
    const Case cases[] = {
        {{false, 10u}, {false, 20u}, Source::None},
        {{true, 10u}, {false, 20u}, Source::Selection},
        {{false, 30u}, {true, 20u}, Source::Clipboard},
        // Both: the later one.
        {{true, 10u}, {true, 20u}, Source::Clipboard},
        {{true, 30u}, {true, 20u}, Source::Selection},
        // The server's clock went round between the two.
        {{true, 0xFFFFFF00u}, {true, 0x10u}, Source::Clipboard},
        {{true, 0x10u}, {true, 0xFFFFFF00u}, Source::Selection},
        // When it cannot be told: the selection.
        {{true, unknown}, {true, 20u}, Source::Selection},
        {{true, 10u}, {true, unknown}, Source::Selection},
        {{true, 20u}, {true, 20u}, Source::Selection},
    };
    for (const Case &c : cases)
        EXPECT_EQ(usluga::chooseSource(c.selection, c.clipboard), c.source)
            << (c.selection.takenAt ? *c.selection.takenAt : 0) << " " << (c.clipboard.takenAt ? *c.clipboard.takenAt : 0);
}

TEST(Usluga, EachFailedCallHasItsOwnCodeAndAPolishMessage)
{
    const struct {
        const char *name;
        Exit code;
    } cases[] = {
        {"", Exit::NoAnswer},
        {"org.freedesktop.DBus.Error.NoReply", Exit::NoAnswer},
        {"org.freedesktop.DBus.Error.TimedOut", Exit::NoAnswer},
        {"org.freedesktop.DBus.Error.ServiceUnknown", Exit::NotInstalled},
        {"org.freedesktop.DBus.Error.Spawn.ExecFailed", Exit::NotInstalled},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", Exit::NotInstalled},
        {"pl.riraza.Spinacz.Error.UsedFromInside", Exit::Refused},
        {"org.freedesktop.DBus.Error.Failed", Exit::Refused},
        {"org.freedesktop.DBus.Error.UnknownMethod", Exit::Refused},
    };
    for (const auto &c : cases) {
        const usluga::Failure failure = usluga::failureOfCall(QString::fromLatin1(c.name), QStringLiteral("powód"));
        EXPECT_EQ(failure.code, c.code) << c.name;
        EXPECT_TRUE(failure.message.startsWith(QStringLiteral("Spinacz riraza")) ||
                    failure.message.startsWith(QStringLiteral("Magistrala sesji")))
            << failure.message.toStdString();
    }
    // The program's own refusal is passed on as it said it.
    EXPECT_EQ(usluga::failureOfCall(QStringLiteral("pl.riraza.Spinacz.Error.TooLarge"), QStringLiteral("Tekst jest za duży.")).message,
              QStringLiteral("Spinacz riraza nie zamienił tekstu: Tekst jest za duży."));
}

TEST(Usluga, WithoutADisplayEndsWithItsCodeAndSaysWhatToDo)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess usluga;
    usluga.setProcessEnvironment(env);
    usluga.start(QStringLiteral(SPINACZ_USLUGA), {});
    ASSERT_TRUE(usluga.waitForFinished(30000));
    EXPECT_EQ(usluga.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(usluga.exitCode(), int(Exit::NoDisplay));
    const QString said = QString::fromUtf8(usluga.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("Uruchom spinacz-usluga w sesji graficznej"))) << said.toStdString();
}

} // namespace

// Through the running program on a display of its own: two selections set
// one after the other by owners that tell when they took them (xsel) and by
// one that does not (xclip), a text that is not UTF-8, and a leading U+FEFF.
// Each run leaves the converted text on the clipboard and ends with 0 once
// another program takes the clipboard.
TEST(Usluga, TakesTheLaterSelectionAndLeavesTheResultOnTheClipboard)
{
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString xsel = QStandardPaths::findExecutable(QStringLiteral("xsel"));
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    if (session.isEmpty() || xvfb.isEmpty() || xsel.isEmpty() || xclip.isEmpty())
        GTEST_SKIP() << "dbus-run-session, xvfb-run, xsel or xclip missing";

    const QString script = programscript::kStartAndWaitForTheName + QStringLiteral(R"sh(
run() {
  sleep 0.3 # xsel takes a selection once it has gone to the background
  before=$(xsel -b -o | od -An -tx1 | tr -d ' \n')
  "$2" 2>err & U=$!
  for i in $(seq 200); do
    kill -0 $U 2>/dev/null || break
    [ "$(xsel -b -o | od -An -tx1 | tr -d ' \n')" != "$before" ] && break
    sleep 0.05
  done
  echo "$1: [$(xsel -b -o | od -An -tx1 | tr -d ' \n')]"
  echo "$1 said: $(grep spinacz-usluga err)"
  printf 'x' | xsel -b -i
  wait $U; echo "$1 ended=$?"
}
printf 'x' | xsel -b -i
printf 'a u nas' | xsel -p -i; sleep 0.2; printf 'z nami' | xsel -b -i; run clipboard-later "$2"
printf 'z nami' | xsel -b -i; sleep 0.2; printf 'a u nas' | xsel -p -i; run selection-later "$2"
printf 'a u nas' | xclip -selection primary; sleep 0.2; printf 'z nami' | xsel -b -i; run untold "$2"
printf 'z nami' | xsel -b -i; sleep 0.2; printf 'w g\263\353' | xsel -p -i; run invalid "$2"
printf '\357\273\277dom z nami' | xsel -b -i; run mark "$2"
kill -TERM $P; wait $P
)sh");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), testenv::configHome());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(testenv::configHome());
    p.start(xvfb, {QStringLiteral("-a"), session, QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                   QStringLiteral("sh"), QStringLiteral(SPINACZ_PROGRAM), QStringLiteral(SPINACZ_USLUGA)});
    ASSERT_TRUE(p.waitForFinished(90000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // "z nami" and "a u nas" converted, as UTF-8 bytes.
    const QString zNami = QStringLiteral("7ac2a06e616d69");
    const QString aUNas = QStringLiteral("61c2a075c2a06e6173");
    for (const QString &line : {QStringLiteral("clipboard-later: [") + zNami + QStringLiteral("]\n"),
                                QStringLiteral("selection-later: [") + aUNas + QStringLiteral("]\n"),
                                QStringLiteral("untold: [") + aUNas + QStringLiteral("]\n"),
                                QStringLiteral("mark: [efbbbf646f6d20") + zNami + QStringLiteral("]\n"),
                                QStringLiteral("clipboard-later ended=0"), QStringLiteral("mark ended=0")})
        EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("invalid: [7a206e616d69]\n"))) << "the clipboard left alone: " << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("invalid said: spinacz-usluga: Zaznaczony tekst nie jest poprawnym tekstem UTF-8")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("invalid ended=2"))) << out.toStdString();
}
