// spinacz-usluga: which text it takes, how it reads it and how it ends.
#include "client/UslugaClient.h"
#include "tests/support/TestEnv.h"
#include "tests/app/ProgramScript.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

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
        {"\xef\xbb\xbf"
         "a u nas",
         false, QStringLiteral("\uFEFFa u nas")},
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
        const std::optional<QString> text = usluga::decodeText(c.bytes, c.latin1, QStringLiteral("Zaznaczony tekst"),
                                                               &failure);
        EXPECT_EQ(text, c.text) << c.bytes.toHex().toStdString();
        if (!c.text) {
            EXPECT_EQ(failure.code, Exit::UnusableText) << c.bytes.toHex().toStdString();
            EXPECT_TRUE(failure.message.startsWith(QStringLiteral("Zaznaczony tekst")))
                << failure.message.toStdString();
        }
    }
    usluga::Failure failure;
    usluga::decodeText("w g\xb3\xeb", false, QStringLiteral("Tekst ze schowka"), &failure);
    EXPECT_TRUE(failure.message.contains(QStringLiteral("bajt nr 4")))
        << "says where: " << failure.message.toStdString();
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
            << (c.selection.takenAt ? *c.selection.takenAt : 0) << " "
            << (c.clipboard.takenAt ? *c.clipboard.takenAt : 0);
}

TEST(Usluga, EachFailedCallHasItsOwnCodeAndAPolishMessage)
{
    using usluga::HolderEnd;
    const QString endedDuring = QStringLiteral("Spinacz riraza zakończył pracę w trakcie zamiany");
    const QString endedBefore = QStringLiteral("Spinacz riraza zakończył pracę, zanim dostał tekst");
    const struct {
        const char *name;
        HolderEnd holderEnd; // what became of the program that held its name
        Exit code;
        const QString *says; // how the message starts, when it says the program ended
    } cases[] = {
        {"", HolderEnd::None, Exit::NoAnswer, nullptr},
        {"org.freedesktop.DBus.Error.NoReply", HolderEnd::None, Exit::NoAnswer, nullptr},
        {"org.freedesktop.DBus.Error.TimedOut", HolderEnd::None, Exit::NoAnswer, nullptr},
        {"org.freedesktop.DBus.Error.ServiceUnknown", HolderEnd::None, Exit::NotInstalled, nullptr},
        {"org.freedesktop.DBus.Error.Spawn.ExecFailed", HolderEnd::None, Exit::NotInstalled, nullptr},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", HolderEnd::None, Exit::NotInstalled, nullptr},
        {"pl.riraza.Spinacz.Error.UsedFromInside", HolderEnd::None, Exit::Refused, nullptr},
        {"org.freedesktop.DBus.Error.Failed", HolderEnd::None, Exit::Refused, nullptr},
        {"org.freedesktop.DBus.Error.UnknownMethod", HolderEnd::None, Exit::Refused, nullptr},
        // A program that ended as it was called is not one to install.
        {"org.freedesktop.DBus.Error.ServiceUnknown", HolderEnd::DuringCall, Exit::NoAnswer, &endedDuring},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", HolderEnd::DuringCall, Exit::NoAnswer, &endedDuring},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", HolderEnd::DuringCall, Exit::NoAnswer, &endedDuring},
        {"org.freedesktop.DBus.Error.NoReply", HolderEnd::DuringCall, Exit::NoAnswer, &endedDuring},
        {"org.freedesktop.DBus.Error.UnknownObject", HolderEnd::DuringCall, Exit::NoAnswer, &endedDuring},
        {"", HolderEnd::DuringCall, Exit::NoAnswer, &endedDuring},
        // Nor is one that was running as the text was read and gone at the
        // call, with nothing to start in its place.
        {"org.freedesktop.DBus.Error.ServiceUnknown", HolderEnd::BeforeCall, Exit::NoAnswer, &endedBefore},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", HolderEnd::BeforeCall, Exit::NoAnswer, &endedBefore},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", HolderEnd::BeforeCall, Exit::NoAnswer, &endedBefore},
        // Something else answered in its place: that answer stands.
        {"org.freedesktop.DBus.Error.NoReply", HolderEnd::BeforeCall, Exit::NoAnswer, nullptr},
        {"org.freedesktop.DBus.Error.UnknownMethod", HolderEnd::BeforeCall, Exit::Refused, nullptr},
        // What it answered before it ended stands.
        {"pl.riraza.Spinacz.Error.UsedFromInside", HolderEnd::DuringCall, Exit::Refused, nullptr},
        {"org.freedesktop.DBus.Error.Failed", HolderEnd::DuringCall, Exit::Refused, nullptr},
    };
    for (const auto &c : cases) {
        const usluga::Failure failure = usluga::failureOfCall(QString::fromLatin1(c.name), QStringLiteral("powód"),
                                                              c.holderEnd);
        const std::string what = std::string(c.name) + " " + std::to_string(int(c.holderEnd));
        EXPECT_EQ(failure.code, c.code) << what;
        EXPECT_TRUE(failure.message.startsWith(QStringLiteral("Spinacz riraza")) ||
                    failure.message.startsWith(QStringLiteral("Magistrala sesji")))
            << failure.message.toStdString();
        for (const QString *ended : {&endedDuring, &endedBefore})
            EXPECT_EQ(failure.message.startsWith(*ended), c.says == ended)
                << what << ": " << failure.message.toStdString();
        EXPECT_FALSE(c.says && failure.message.contains(QStringLiteral("zainstaluj"))) << failure.message.toStdString();
    }
    // The program's own refusal is passed on as it said it.
    EXPECT_EQ(usluga::failureOfCall(QStringLiteral("pl.riraza.Spinacz.Error.TooLarge"),
                                    QStringLiteral("Tekst jest za duży."))
                  .message,
              QStringLiteral("Spinacz riraza nie zamienił tekstu: Tekst jest za duży."));
}

TEST(Usluga, AReadThatDidNotEndWholeSaysWhoseTextDidNotComeAndWhy)
{
    using x11::ReadEnd;
    const struct {
        ReadEnd end;
        bool fromSelection;
        Exit code;
        const char *start;
    } cases[] = {
        {ReadEnd::NoAnswer, true, Exit::OwnerNoAnswer,
         "Program, w którym zaznaczono tekst, nie przekazał go (przez 3 s nie odpowiadał"},
        {ReadEnd::NoAnswer, false, Exit::OwnerNoAnswer,
         "Program, z którego skopiowano tekst do schowka, nie przekazał go (przez 3 s nie odpowiadał"},
        {ReadEnd::Broken, true, Exit::TransferBroken, "Przekazywanie zaznaczonego tekstu zostało przerwane"},
        {ReadEnd::Broken, false, Exit::TransferBroken, "Przekazywanie tekstu ze schowka zostało przerwane"},
        {ReadEnd::TooLarge, true, Exit::TooLarge, "Zaznaczony tekst jest za duży"},
        {ReadEnd::TooLarge, false, Exit::TooLarge, "Tekst ze schowka jest za duży"},
    };
    for (const auto &c : cases) {
        const usluga::Failure failure = usluga::failureOfRead(c.end, c.fromSelection, 2500);
        EXPECT_EQ(failure.code, c.code) << c.start;
        EXPECT_TRUE(failure.message.startsWith(QString::fromUtf8(c.start))) << failure.message.toStdString();
    }
}

// The test's environment with DISPLAY set to display, or unset when it is
// empty, and no Wayland session.
QProcessEnvironment withDisplay(const char *display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XDG_SESSION_TYPE"));
    if (*display)
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    else
        env.remove(QStringLiteral("DISPLAY"));
    return env;
}

// Without a display the run ends with its code and says what to do; a
// display that is named but does not answer is told from one not named at
// all. A text piped or redirected in is not what is converted: the client
// says so before anything else, and says nothing of it otherwise.
TEST(Usluga, WithoutADisplayEndsWithItsCodeAndSaysWhatToDo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tekst.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("w domu\n");
    }
    const QString notRead = QStringLiteral("spinacz-usluga: Standardowe wejście nie jest czytane: zamieniany jest "
                                           "tekst zaznaczony albo skopiowany do schowka.\n");
    enum class Input { Pipe, File, Null };
    for (const char *display : {"", ":4095"}) {
        for (const Input input : {Input::Pipe, Input::File, Input::Null}) {
            const std::string what = std::string("DISPLAY=") + display + " input " + std::to_string(int(input));
            const QProcessEnvironment env = withDisplay(display);
            QProcess usluga;
            usluga.setProcessEnvironment(env);
            if (input == Input::File)
                usluga.setStandardInputFile(file);
            else if (input == Input::Null)
                usluga.setStandardInputFile(QProcess::nullDevice());
            usluga.start(QStringLiteral(SPINACZ_USLUGA), {});
            if (input == Input::Pipe) {
                usluga.write("w domu\n");
                usluga.closeWriteChannel();
            }
            ASSERT_TRUE(usluga.waitForFinished(30000)) << what;
            EXPECT_EQ(usluga.exitStatus(), QProcess::NormalExit) << what;
            EXPECT_EQ(usluga.exitCode(), int(Exit::NoDisplay)) << what;
            QString said = QString::fromUtf8(usluga.readAllStandardError());
            if (input == Input::Null) {
                EXPECT_FALSE(said.contains(QStringLiteral("Standardowe wejście")))
                    << what << ": " << said.toStdString();
            } else {
                EXPECT_TRUE(said.startsWith(notRead)) << what << ": " << said.toStdString();
                said.remove(0, notRead.size());
            }
            EXPECT_EQ(said.count(u'\n'), 1) << what << ": " << said.toStdString();
            if (*display) {
                EXPECT_TRUE(said.startsWith(QStringLiteral("spinacz-usluga: Nie udało się połączyć z ekranem X11 "
                                                           "„:4095” (zmienna DISPLAY)")))
                    << what << ": " << said.toStdString();
            } else {
                EXPECT_TRUE(said.startsWith(QStringLiteral("spinacz-usluga: Brak ekranu X11 (zmienna DISPLAY)")))
                    << what << ": " << said.toStdString();
            }
            EXPECT_TRUE(said.contains(QStringLiteral("uruchom spinacz-usluga w sesji graficznej"), Qt::CaseInsensitive))
                << what << ": " << said.toStdString();
        }
    }
}

// In a Wayland session without DISPLAY the user is in a graphical session
// already: what is missing is the session's X11 display (XWayland), which
// the selection and the clipboard are read from. Elsewhere without DISPLAY
// the user is told to start the client in a graphical session; a DISPLAY
// that is named is the one that fails, Wayland or not.
TEST(Usluga, WithoutDisplayInAWaylandSessionSaysItNeedsXWayland)
{
    enum class Said { GraphicalSession, XWayland, DisplayFails };
    const struct {
        const char *display, *waylandDisplay, *sessionType;
        Said said;
    } cases[] = {
        {"", "", "", Said::GraphicalSession},    {"", "", "x11", Said::GraphicalSession},
        {"", "", "tty", Said::GraphicalSession}, {"", "wayland-0", "", Said::XWayland},
        {"", "", "wayland", Said::XWayland},     {"", "wayland-1", "wayland", Said::XWayland},
        {":4095", "", "", Said::DisplayFails},   {":4095", "wayland-0", "wayland", Said::DisplayFails},
    };
    for (const auto &c : cases) {
        const std::string what = std::string("DISPLAY=") + c.display + " WAYLAND_DISPLAY=" + c.waylandDisplay +
                                 " XDG_SESSION_TYPE=" + c.sessionType;
        const usluga::Failure failure = usluga::failureOfNoDisplay(c.display, c.waylandDisplay, c.sessionType);
        EXPECT_EQ(failure.code, Exit::NoDisplay) << what;
        const QString &m = failure.message;
        switch (c.said) {
        case Said::GraphicalSession:
            EXPECT_TRUE(m.startsWith(QStringLiteral("Brak ekranu X11 (zmienna DISPLAY)"))) << what;
            EXPECT_TRUE(m.contains(QStringLiteral("Uruchom spinacz-usluga w sesji graficznej"))) << what;
            break;
        case Said::XWayland:
            EXPECT_TRUE(m.startsWith(QStringLiteral("Brak ekranu X11 (zmienna DISPLAY nie jest ustawiona)"))) << what;
            EXPECT_TRUE(m.contains(QStringLiteral("odczytuje zaznaczenie i schowek X11"))) << what;
            EXPECT_TRUE(m.contains(QStringLiteral("(XWayland)"))) << what;
            EXPECT_FALSE(m.contains(QStringLiteral("w sesji graficznej"))) << what;
            break;
        case Said::DisplayFails:
            EXPECT_TRUE(m.startsWith(QStringLiteral("Nie udało się połączyć z ekranem X11 „:4095”"))) << what;
            break;
        }
    }

    // The client reads the session from its environment.
    for (const auto &[name, value] :
         {std::pair{"WAYLAND_DISPLAY", "wayland-0"}, std::pair{"XDG_SESSION_TYPE", "wayland"}}) {
        SCOPED_TRACE(name);
        QProcessEnvironment env = withDisplay("");
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        QProcess usluga;
        usluga.setProcessEnvironment(env);
        usluga.setStandardInputFile(QProcess::nullDevice());
        usluga.start(QStringLiteral(SPINACZ_USLUGA), {});
        ASSERT_TRUE(usluga.waitForFinished(30000));
        EXPECT_EQ(usluga.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(usluga.exitCode(), int(Exit::NoDisplay));
        const QString said = QString::fromUtf8(usluga.readAllStandardError());
        EXPECT_EQ(said, QStringLiteral("spinacz-usluga: ") + usluga::failureOfNoDisplay({}, "wayland-0", {}).message +
                            QStringLiteral("\n"))
            << said.toStdString();
    }
}

// A display named with letters outside ASCII is shown as the user wrote
// it, cut after 64 letters (never inside one); what does not print shows as
// "?". None of these names has a colon, so no connection is tried.
TEST(Usluga, ADisplaysNameIsShownAsWritten)
{
    const QString longName = QString(70, QChar(u'ż'));
    const struct {
        QString display;
        QString shown;
    } cases[] = {
        {QStringLiteral("zły ekran"), QStringLiteral("zły ekran")},
        {QStringLiteral("ekran\u0001ŻÓŁW"), QStringLiteral("ekran?ŻÓŁW")},
        {longName, longName.left(64) + QStringLiteral("…")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.display.toStdString());
        QProcessEnvironment env = withDisplay("");
        env.insert(QStringLiteral("DISPLAY"), c.display);
        QProcess usluga;
        usluga.setProcessEnvironment(env);
        usluga.setStandardInputFile(QProcess::nullDevice());
        usluga.start(QStringLiteral(SPINACZ_USLUGA), {});
        ASSERT_TRUE(usluga.waitForFinished(30000));
        EXPECT_EQ(usluga.exitCode(), int(Exit::NoDisplay));
        const QString said = QString::fromUtf8(usluga.readAllStandardError());
        EXPECT_TRUE(said.startsWith(QStringLiteral("spinacz-usluga: Nie udało się połączyć z ekranem X11 „") + c.shown +
                                    QStringLiteral("” (zmienna DISPLAY)")))
            << said.toStdString();
    }
}

TEST(Usluga, HelpAndVersionAnswerAtOnceAndAnUnknownOptionGetsTheUsage)
{
    // Without a display, and with one that cannot be reached: neither is
    // asked.
    for (const char *display : {"", ":4095"}) {
        const QProcessEnvironment env = withDisplay(display);
        const struct {
            QStringList arguments;
            int code;
            QStringList out; // what standard output holds
            QString err;     // the start of the one line on standard error
        } cases[] = {
            {{QStringLiteral("--help")},
             0,
             {QStringLiteral("Użycie: spinacz-usluga [-h | --help | -V | --version]\n"),
              QStringLiteral("Zamienia zaznaczony tekst"), QStringLiteral("Standardowego wejścia nie czyta"),
              QStringLiteral("\n  -h, --help     wyświetla ten opis"),
              QStringLiteral("\n  -V, --version  wyświetla wersję"), QStringLiteral("Kody wyjścia:"),
              QStringLiteral("\n   3  brak ekranu X11 albo nie udało się z nim połączyć\n"),
              QStringLiteral("\n   7  Spinacz riraza nie odpowiedział"),
              QStringLiteral(
                  "\n   9  program, w którym zaznaczono (skopiowano) tekst, nie przekazał go (5 s przerwy albo "
                  "zbyt wolno)\n"),
              QStringLiteral("\n  10  program"), QStringLiteral("\n  11  tekst jest za duży"),
              QStringLiteral("\n  64  ")},
             {}},
            {{QStringLiteral("-h")}, 0, {QStringLiteral("Użycie:"), QStringLiteral("Kody wyjścia:")}, {}},
            {{QStringLiteral("--version")}, 0, {QStringLiteral("spinacz-usluga (Spinacz riraza) 2.")}, {}},
            {{QStringLiteral("-V")}, 0, {QStringLiteral("spinacz-usluga (Spinacz riraza) 2.")}, {}},
            {{QStringLiteral("--help"), QStringLiteral("--version")}, 0, {QStringLiteral("Kody wyjścia:")}, {}},
            {{QStringLiteral("-V"), QStringLiteral("-h")}, 0, {QStringLiteral("Kody wyjścia:")}, {}},
            // Short names are told apart by case, and never run together.
            {{QStringLiteral("-v")},
             64,
             {},
             QStringLiteral(
                 "spinacz-usluga: nieznana opcja „-v”. Użycie: spinacz-usluga [-h | --help | -V | --version]")},
            {{QStringLiteral("-hV")}, 64, {}, QStringLiteral("spinacz-usluga: nieznana opcja „-hV”. Użycie:")},
            {{QStringLiteral("--help"), QStringLiteral("--verbose")},
             64,
             {},
             QStringLiteral("spinacz-usluga: nieznana opcja „--verbose”. Użycie:")},
            {{QStringLiteral("tekst")}, 64, {}, QStringLiteral("spinacz-usluga: zbędny argument „tekst”. Użycie:")},
        };
        for (const auto &c : cases) {
            const QString what = c.arguments.join(u' ') + QStringLiteral(" DISPLAY=") + QString::fromLatin1(display);
            QProcess usluga;
            usluga.setProcessEnvironment(env);
            usluga.start(QStringLiteral(SPINACZ_USLUGA), c.arguments);
            ASSERT_TRUE(usluga.waitForFinished(30000)) << what.toStdString();
            EXPECT_EQ(usluga.exitStatus(), QProcess::NormalExit) << what.toStdString();
            EXPECT_EQ(usluga.exitCode(), c.code) << what.toStdString();
            const QString out = QString::fromUtf8(usluga.readAllStandardOutput());
            const QString err = QString::fromUtf8(usluga.readAllStandardError());
            for (const QString &part : c.out)
                EXPECT_TRUE(out.contains(part)) << what.toStdString() << ": " << part.toStdString() << "\n"
                                                << out.toStdString();
            if (c.out.isEmpty()) {
                EXPECT_EQ(out, QString()) << what.toStdString();
            }
            if (c.err.isEmpty()) {
                EXPECT_EQ(err, QString()) << what.toStdString();
            } else {
                EXPECT_TRUE(err.startsWith(c.err)) << what.toStdString() << ": " << err.toStdString();
                EXPECT_EQ(err.count(u'\n'), 1) << "one line: " << err.toStdString();
            }
        }
    }
}

// The client and the program it talks to say the same whole version, build
// number included.
TEST(Usluga, SaysTheProgramsWholeVersion)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const auto versionLine = [&](const char *program) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QString::fromUtf8(program), {QStringLiteral("--version")});
        EXPECT_TRUE(process.waitForFinished(30000)) << program;
        EXPECT_EQ(process.exitCode(), 0) << program;
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const QString program = versionLine(SPINACZ_PROGRAM);
    const QString client = versionLine(SPINACZ_USLUGA);
    static const QRegularExpression whole(QStringLiteral("^Spinacz riraza (\\d+\\.\\d+\\.\\d+\\.\\d+)\n$"));
    const QRegularExpressionMatch said = whole.match(program);
    ASSERT_TRUE(said.hasMatch()) << program.toStdString();
    EXPECT_EQ(client, QStringLiteral("spinacz-usluga (Spinacz riraza) %1\n").arg(said.captured(1)));
}

// How each run of the client on a display of its own ended: its code, how
// long it took and its message, by the names the script gives the runs.
struct Ending {
    int code = -1;
    int ms = -1;
    QString said;
};

QMap<QString, Ending> endingsOf(const QString &out)
{
    QMap<QString, Ending> endings;
    static const QRegularExpression line(QStringLiteral("^(\\S+): code=(\\d+) ms=(\\d+) said=(.*)$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        endings[m.captured(1)] = {m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4)};
    }
    return endings;
}

// Runs body (after the lines that start the program, when withProgram) on a
// display and a session bus of their own. USLUGA is the client, OWNER the
// test's selection owner, HOLDER its holder of the bus name, waitForTheName
// waits until the bus name has an owner, and fails NAME runs the client
// once, waits for its end and says how it ended. finished, when given,
// tells whether the run ended by itself within timeoutMs.
QString runOnADisplay(const QString &body, bool withProgram, bool *finished = nullptr, int timeoutMs = 180000)
{
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString script = (withProgram ? programscript::kStartAndWaitForTheName : programscript::kWaitForTheName) +
                           QStringLiteral(R"sh(
USLUGA=$2 OWNER=$3 HOLDER=$4
fails() {
  s=$(date +%s%N)
  "$USLUGA" 2>err; c=$?
  e=$(date +%s%N)
  echo "$1: code=$c ms=$(( (e - s) / 1000000 )) said=$(grep spinacz-usluga err | head -n 1)"
}
)sh") + body;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), testenv::configHome());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(testenv::configHome());
    // The client is started as a desktop's shortcut starts it: nothing on
    // its standard input.
    p.setStandardInputFile(QProcess::nullDevice());
    // The server keeps its state when its last client goes (as a desktop's
    // does), or an owner that comes just then is dropped with it.
    p.start(xvfb, testenv::xvfbRunDisplayOptions() +
                      QStringList{QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24 -noreset"), session,
                                  QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                  QStringLiteral("sh"), QStringLiteral(SPINACZ_PROGRAM), QStringLiteral(SPINACZ_USLUGA),
                                  QStringLiteral(SPINACZ_SELECTION_OWNER), QStringLiteral(SPINACZ_BUS_HOLDER)});
    const bool ended = p.waitForFinished(timeoutMs);
    if (!ended)
        p.kill();
    if (finished)
        *finished = ended;
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool haveDisplayTools()
{
    return testenv::missingTool({"dbus-run-session", "xvfb-run", "xsel"}).isEmpty();
}

// The time a selection's owner has to answer, as long as it may keep
// silent between two pieces, and what the client may take beyond it on a
// busy machine.
constexpr int kDeadlineMs = 5000;
constexpr int kLeewayMs = 10000;

const QString kNoAnswerFromClipboard = QStringLiteral(
    "spinacz-usluga: Program, z którego skopiowano tekst do schowka, nie przekazał go (przez 5 s nie odpowiadał "
    "albo przekazywał tekst zbyt wolno). Sprawdź, czy ten program działa, i spróbuj ponownie.");

// Owners that do not hand their text over: one that answers nothing, a
// stopped one, and the same for the selection, which is read first. Each
// run ends with code 9 and its message once the read's deadline has passed.
TEST(Usluga, AnOwnerThatDoesNotAnswerEndsTheRunAtTheDeadline)
{
    if (!haveDisplayTools())
        GTEST_SKIP() << "dbus-run-session, xvfb-run or xsel missing";
    const QString out = runOnADisplay(QStringLiteral(R"sh(
o=$("$OWNER" CLIPBOARD silent); fails silent; kill $o
printf 'z nami' | xsel --nodetach -b -i & X=$!
for i in $(seq 200); do [ "$(xsel -b -o)" = "z nami" ] && break; sleep 0.05; done
kill -STOP $X; fails stopped; kill -CONT $X; kill $X
o=$("$OWNER" PRIMARY silent); fails selection; kill $o
)sh"),
                                      false);
    const QMap<QString, Ending> endings = endingsOf(out);
    const struct {
        const char *run;
        QString said;
    } cases[] = {
        {"silent", kNoAnswerFromClipboard},
        {"stopped", kNoAnswerFromClipboard},
        {"selection",
         QStringLiteral("spinacz-usluga: Program, w którym zaznaczono tekst, nie przekazał go (przez 5 s")},
    };
    for (const auto &c : cases) {
        const Ending ending = endings.value(QString::fromLatin1(c.run));
        EXPECT_EQ(ending.code, int(Exit::OwnerNoAnswer)) << c.run << "\n" << out.toStdString();
        EXPECT_TRUE(ending.said.startsWith(c.said)) << c.run << ": " << ending.said.toStdString();
        EXPECT_GE(ending.ms, kDeadlineMs - 500) << c.run;
        EXPECT_LT(ending.ms, kDeadlineMs + kLeewayMs) << c.run;
    }
}

// Transfers in pieces that go wrong: an owner that stops sending, one that
// sends a byte now and then for ever (never silent for long, but the bound
// on the whole read grows by next to nothing with it), one that always has
// the next small piece waiting (the clock once went unread while pieces
// kept coming), one that ends midway, and two whose text outgrows what the
// program takes. Each ends with its code and message within about the time
// the owner has to answer, and a long text in pieces that ends as it should
// still arrives whole.
TEST(Usluga, ATransferInPiecesEndsWithinTheDeadlineAndTheSizeCap)
{
    if (!haveDisplayTools())
        GTEST_SKIP() << "dbus-run-session, xvfb-run or xsel missing";
    const QString out = runOnADisplay(QStringLiteral(R"sh(
for mode in stall slow flood quit endless huge; do
  o=$("$OWNER" CLIPBOARD $mode); fails $mode; kill $o 2>/dev/null
done
o=$("$OWNER" CLIPBOARD pieces)
"$USLUGA" 2>err & U=$!
# The owner ends when the client takes the clipboard (and is not asked
# meanwhile, since it hands its text to one reader at a time).
for i in $(seq 600); do
  kill -0 $o 2>/dev/null || break
  sleep 0.05
done
echo "pieces: [$(xsel -b -o | sha256sum | cut -c 1-64)]"
printf 'x' | xsel -b -i
wait $U; echo "pieces ended=$?"
kill -TERM $P; wait $P
)sh"),
                                      true);
    const QMap<QString, Ending> endings = endingsOf(out);
    const QString tooLarge = QStringLiteral(
        "spinacz-usluga: Tekst ze schowka jest za duży: Spinacz riraza przyjmuje naraz mniej niż 128 MiB tekstu (w "
        "UTF-8). Zamieniaj go w mniejszych częściach.");
    const struct {
        const char *run;
        Exit code;
        QString said;
    } cases[] = {
        {"stall", Exit::OwnerNoAnswer, kNoAnswerFromClipboard},
        {"slow", Exit::OwnerNoAnswer, kNoAnswerFromClipboard},
        {"flood", Exit::OwnerNoAnswer, kNoAnswerFromClipboard},
        {"quit", Exit::TransferBroken,
         QStringLiteral("spinacz-usluga: Przekazywanie tekstu ze schowka zostało przerwane: program, z którego go "
                        "skopiowano, zakończył pracę albo zamknął okno, zanim przekazał cały tekst. Skopiuj tekst "
                        "ponownie i spróbuj jeszcze raz.")},
        {"endless", Exit::TooLarge, tooLarge},
        {"huge", Exit::TooLarge, tooLarge},
    };
    for (const auto &c : cases) {
        const Ending ending = endings.value(QString::fromLatin1(c.run));
        // An owner that sends a MiB at a time without end is read on, as
        // any text that keeps coming, until it outgrows the size cap.
        EXPECT_EQ(ending.code, int(c.code)) << c.run << "\n" << out.toStdString();
        EXPECT_EQ(ending.said, c.said) << c.run;
        EXPECT_GE(ending.ms, 0) << c.run;
        EXPECT_LT(ending.ms, kDeadlineMs + kLeewayMs) << c.run;
    }

    // "w domu " 200,000 times, converted.
    const QByteArray converted = QStringLiteral("w\u00A0domu ").repeated(200000).toUtf8();
    const QString sum = QString::fromLatin1(QCryptographicHash::hash(converted, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(out.contains(QStringLiteral("pieces: [") + sum + QStringLiteral("]"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("pieces ended=0"))) << out.toStdString();
}

// As scripts call it: the client ends as soon as the result is on the
// clipboard, which a process of its own goes on holding in the background,
// so a paste right after it, a caller's time limit, a capture of its output
// and a pipe all find the result there at once; that process lets go of the
// caller's output (or the capture would wait for it) and ends when another
// program takes the clipboard.
TEST(Usluga, EndsAsSoonAsTheResultIsOnTheClipboard)
{
    if (!haveDisplayTools() || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "dbus-run-session, xvfb-run, xsel or xclip missing";
    bool finished = false;
    const QString out = runOnADisplay(QStringLiteral(R"sh(
export USLUGA RUN="spinacz-test-$$"
# The client's processes (the background one included) by the mark each
# run gives it.
marked() {
  grep -lzx "USLUGA_RUN=$RUN" /proc/[0-9]*/environ 2>/dev/null | wc -l
}
run() {
  printf 'a kot' | xsel -b -i; sleep 0.3
  s=$(date +%s%N)
  sh -c "$2" & W=$!
  for i in $(seq 400); do kill -0 $W 2>/dev/null || break; sleep 0.05; done
  if kill -0 $W 2>/dev/null; then
    echo "$1: still waiting"; kill $W
  else
    wait $W; c=$?; e=$(date +%s%N)
    echo "$1: code=$c ms=$(( (e - s) / 1000000 )) [$(xclip -o -selection clipboard | od -An -tx1 | tr -d ' \n')]"
  fi
}
run plain 'USLUGA_RUN=$RUN "$USLUGA"'
run limited 'USLUGA_RUN=$RUN timeout 10 "$USLUGA"'
run captured 'x=$(USLUGA_RUN=$RUN "$USLUGA" 2>&1); c=$?; echo "$x" | grep spinacz-usluga; exit $c'
run piped 'USLUGA_RUN=$RUN "$USLUGA" 2>&1 | cat'
echo "holding: $(marked)"
printf 'x' | xsel -b -i
for i in $(seq 100); do [ "$(marked)" = 0 ] && break; sleep 0.05; done
echo "after another took it: $(marked)"
kill -TERM $P; wait $P
)sh"),
                                      true, &finished, 120000);
    ASSERT_TRUE(finished) << out.toStdString();
    // "a kot" converted, as UTF-8 bytes.
    const QString converted = QStringLiteral("61c2a06b6f74");
    const QRegularExpression ending(QStringLiteral("^(\\w+): code=0 ms=(\\d+) \\[") + converted +
                                        QStringLiteral("\\]$"),
                                    QRegularExpression::MultilineOption);
    QStringList ended;
    for (auto it = ending.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ended << m.captured(1);
        EXPECT_LT(m.captured(2).toInt(), kDeadlineMs + kLeewayMs) << m.captured(1).toStdString();
    }
    EXPECT_EQ(ended, (QStringList{QStringLiteral("plain"), QStringLiteral("limited"), QStringLiteral("captured"),
                                  QStringLiteral("piped")}))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("holding: 1\n"))) << "only the last run's holds it: " << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("after another took it: 0\n"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("spinacz-usluga:"))) << out.toStdString();
}

// A program that cannot answer: one stopped while it holds the name is
// given up within the bus's usual time for a call; one that ends as it is
// called is told apart from one that is not there at all.
TEST(Usluga, AProgramThatStoppedOrEndedIsToldApartFromOneNotInstalled)
{
    if (!haveDisplayTools())
        GTEST_SKIP() << "dbus-run-session, xvfb-run or xsel missing";
    const QString out = runOnADisplay(QStringLiteral(R"sh(
printf 'a kot' | xsel -b -i; sleep 0.3
kill -STOP $P; fails stopped; kill -CONT $P
kill -TERM $P; wait $P
fails absent
"$HOLDER" & H=$!
waitForTheName
fails ended; wait $H
)sh"),
                                      true);
    const QMap<QString, Ending> endings = endingsOf(out);
    const Ending stopped = endings.value(QStringLiteral("stopped"));
    EXPECT_EQ(stopped.code, int(Exit::NoAnswer)) << out.toStdString();
    EXPECT_TRUE(stopped.said.startsWith(QStringLiteral("spinacz-usluga: Spinacz riraza nie odpowiedział")))
        << stopped.said.toStdString();
    // The bus's usual time for a call.
    constexpr int kCallTimeoutMs = 25000;
    EXPECT_GE(stopped.ms, kCallTimeoutMs - 500);
    EXPECT_LT(stopped.ms, kCallTimeoutMs + kLeewayMs);

    const Ending absent = endings.value(QStringLiteral("absent"));
    EXPECT_EQ(absent.code, int(Exit::NotInstalled)) << out.toStdString();
    EXPECT_TRUE(absent.said.contains(QStringLiteral("zainstaluj"))) << absent.said.toStdString();

    const Ending ended = endings.value(QStringLiteral("ended"));
    EXPECT_EQ(ended.code, int(Exit::NoAnswer)) << out.toStdString();
    EXPECT_EQ(ended.said, QStringLiteral("spinacz-usluga: Spinacz riraza zakończył pracę w trakcie zamiany, zanim "
                                         "odpowiedział. Uruchom go ponownie i spróbuj jeszcze raz."));
}

// A program that was running when the client started and ended while the
// client read a large clipboard slowly: gone at the call, it is told from
// one that is not installed, which the same slow read still finds absent.
TEST(Usluga, AProgramThatEndedWhileTheTextWasReadIsToldApartFromOneNotInstalled)
{
    if (!haveDisplayTools())
        GTEST_SKIP() << "dbus-run-session, xvfb-run or xsel missing";
    const QString out = runOnADisplay(QStringLiteral(R"sh(
o=$(SELECTION_OWNER_ASKED="$PWD/asked" "$OWNER" CLIPBOARD gradual)
"$HOLDER" & H=$!
waitForTheName
rm -f asked
s=$(date +%s%N)
"$USLUGA" 2>err & U=$!
# The holder ends once the client has begun to read the clipboard.
for i in $(seq 400); do [ -e asked ] && break; sleep 0.05; done
kill $H; wait $H
wait $U; c=$?
e=$(date +%s%N)
echo "ended: code=$c ms=$(( (e - s) / 1000000 )) said=$(grep spinacz-usluga err | head -n 1)"
fails absent
kill $o
)sh"),
                                      false);
    const QMap<QString, Ending> endings = endingsOf(out);
    const Ending ended = endings.value(QStringLiteral("ended"));
    EXPECT_EQ(ended.code, int(Exit::NoAnswer)) << out.toStdString();
    EXPECT_EQ(ended.said, QStringLiteral("spinacz-usluga: Spinacz riraza zakończył pracę, zanim dostał tekst do "
                                         "zamiany: działał, gdy spinacz-usluga zaczął odczytywać tekst, a już nie, "
                                         "gdy tekst był gotowy. Uruchom go ponownie i spróbuj jeszcze raz."));
    const Ending absent = endings.value(QStringLiteral("absent"));
    EXPECT_EQ(absent.code, int(Exit::NotInstalled)) << out.toStdString();
    EXPECT_TRUE(absent.said.contains(QStringLiteral("zainstaluj"))) << absent.said.toStdString();
}

} // namespace

// Through the running program on a display of its own: two selections set
// one after the other by owners that tell when they took them (xsel) and by
// one that does not (xclip), a text that is not UTF-8, and a leading U+FEFF.
// Each run leaves the converted text on the clipboard and ends with 0.
TEST(Usluga, TakesTheLaterSelectionAndLeavesTheResultOnTheClipboard)
{
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString xsel = QStandardPaths::findExecutable(QStringLiteral("xsel"));
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    if (session.isEmpty() || xvfb.isEmpty() || xsel.isEmpty() || xclip.isEmpty())
        GTEST_SKIP() << "dbus-run-session, xvfb-run, xsel or xclip missing";

    bool finished = false;
    const QString out = runOnADisplay(QStringLiteral(R"sh(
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
)sh"),
                                      true, &finished, 90000);
    ASSERT_TRUE(finished) << out.toStdString();
    // "z nami" and "a u nas" converted, as UTF-8 bytes.
    const QString zNami = QStringLiteral("7ac2a06e616d69");
    const QString aUNas = QStringLiteral("61c2a075c2a06e6173");
    for (const QString &line : {QStringLiteral("clipboard-later: [") + zNami + QStringLiteral("]\n"),
                                QStringLiteral("selection-later: [") + aUNas + QStringLiteral("]\n"),
                                QStringLiteral("untold: [") + aUNas + QStringLiteral("]\n"),
                                QStringLiteral("mark: [efbbbf646f6d20") + zNami + QStringLiteral("]\n"),
                                QStringLiteral("clipboard-later ended=0"), QStringLiteral("mark ended=0")})
        EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("invalid: [7a206e616d69]\n")))
        << "the clipboard left alone: " << out.toStdString();
    EXPECT_TRUE(
        out.contains(QStringLiteral("invalid said: spinacz-usluga: Zaznaczony tekst nie jest poprawnym tekstem UTF-8")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("invalid ended=2"))) << out.toStdString();
}
