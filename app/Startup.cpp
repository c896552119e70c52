#include "Startup.h"

#include "app/App.h"
#include "app/Application.h"
#include "app/Desktop.h"
#include "app/MainMenuBar.h"
#include "service/ServicesHost.h"
#include "platform/ClipboardHandOver.h"
#include "platform/DisplayServer.h"
#include "platform/LaunchFeedback.h"
#include "platform/SystemLog.h"
#include "platform/ThreadHandOver.h"
#include "platform/WindowKit.h"

#include "settings/AESAlert.h"

#include <QMessageBox>
#include <QMetaObject>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace startup {

namespace {

// The version: major, minor, bug fix, build, as the build names it.
constexpr int kVersion[] = {SPINACZ_VERSION_MAJOR, SPINACZ_VERSION_MINOR, SPINACZ_VERSION_BUG, SPINACZ_VERSION_BUILD};

std::vector<std::function<void(App &)>> &windowModules()
{
    static std::vector<std::function<void(App &)>> modules;
    return modules;
}
} // namespace

void addWindowModule(std::function<void(App &)> join)
{
    windowModules().push_back(std::move(join));
}

std::unique_ptr<App> newAppInstance()
{
    auto app = std::make_unique<App>();
    app->setVersionData(kVersion[0], kVersion[1], kVersion[2], kVersion[3], 0, QString(), QString(), QString());
    MainMenuBar::instance();
    MainMenuBar::showInWindows();
    // A failed window event or handler goes to the unhandled-failure report.
    platform::ProgramWindow::setFailureReport(desktop::handleFailure);
    app->registerAsApplicationObject();
    for (const auto &join : windowModules())
        join(*app);
    return app;
}

void connectEvents(App &app, Application *qapp)
{
    if (qapp) {
        qapp->activated = [&app] { app.Event_Activated(); };
        qapp->deactivated = [&app] { app.Event_Deactivated(); };
        qapp->appearanceChanged = [&app] { app.Event_AppearanceChanged(); };
    }
    desktop::setMenuBarSelectedHandler([&app] { app.Event_MenuBarSelected(); });
    desktop::setCancelClosingHandler([&app] { return app.Event_CancelClosing(); });
    desktop::setCommitDataHandler([&app] { app.saveForSession(); });
    if (ServicesHost *host = ServicesHost::instance()) {
        host->onActivate = [&app](const QVariantMap &platformData) {
            // The window that comes forward does so for the launch that asked.
            platform::setPendingLaunch(platformData);
            app.Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("rapp"));
            platform::endPendingLaunch();
        };
    }
}

void queueOpening(App &app, const std::function<void()> &afterOpening, bool inBackground)
{
    QMetaObject::invokeMethod(
        qApp,
        [&app, afterOpening, inBackground] {
            desktop::guarded("Opening", [&app, &afterOpening, inBackground] {
                app.Event_Opening();
                if (afterOpening)
                    afterOpening();
                // _MakeDefaultView: the main window, once the settings are loaded.
                if (app.windows.winMain) {
                    std::optional<platform::QuietOpening> quietly;
                    if (inBackground)
                        quietly.emplace();
                    app.windows.winMain();
                }
            });
        },
        Qt::QueuedConnection);
}

void reportNoAnswer(const QString &reason)
{
    const QString message = QStringLiteral("Spinacz riraza już działa, ale nie odpowiada.");
    const QString explanation =
        QStringLiteral("Inny proces zajmuje nazwę pl.riraza.Spinacz na magistrali sesji i\u00A0nie pokazał "
                       "okna programu (%1). Zakończ tamten proces albo zaczekaj chwilę i\u00A0uruchom program "
                       "ponownie.")
            .arg(reason);
    std::fprintf(stderr, "spinacz: %s %s\n", qPrintable(message), qPrintable(explanation));
    AES::form_alert(1, AES::AlertDefinition{1, message, explanation, {QStringLiteral("OK")}}, nullptr);
}

std::unique_ptr<QWidget> reportBusy()
{
    const QString message = QStringLiteral("Spinacz riraza już działa i\u00A0jest teraz zajęty.");
    const QString explanation = QStringLiteral(
        "Jego okno wysunie się na wierzch, gdy tylko program skończy bieżącą pracę. Nie trzeba go kończyć ani "
        "uruchamiać ponownie.");
    std::fprintf(stderr, "spinacz: %s %s\n", qPrintable(message), qPrintable(explanation));
    // Shown as an alert is, but not modal: it goes once the program answers.
    auto notice = std::make_unique<QMessageBox>();
    notice->setWindowTitle(QString());
    notice->setIcon(QMessageBox::Information);
    notice->setTextFormat(Qt::PlainText);
    notice->setText(message);
    notice->setInformativeText(explanation);
    notice->setStandardButtons(QMessageBox::Ok);
    notice->setWindowModality(Qt::NonModal);
    notice->show();
    return notice;
}

namespace {

// The toolkit's own options, which it reads itself with one dash or two:
// those followed by a value, those that may carry it after '=', and
// switches.
// clang-format off
constexpr const char *kToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "geometry", "qwindowtitle", "title", "qwindowicon", "icon",
    "display", "name", "visual", "style", "stylesheet", "session"};
// clang-format on
constexpr const char *kToolkitOptionsWithJoinedValue[] = {"plugin=", "style=", "stylesheet=", "qmljsdebugger="};
constexpr const char *kToolkitSwitches[] = {"reverse", "widgetcount", "sync", "nograb", "dograb"};

const char kUsage[] = "Użycie: spinacz [--help | --version]";

QString helpText()
{
    return QStringLiteral(
        "Użycie: spinacz [--help | --version]\n"
        "\n"
        "Spinacz riraza przygotowuje polski tekst do składu: spina twardymi spacjami wyrazy, "
        "których nie wolno rozdzielić na końcu wiersza.\n"
        "Uruchomiony bez opcji otwiera okno programu; działa jeden na sesję, a ponowne "
        "uruchomienie wysuwa jego okno na wierzch. Potrzebuje ekranu (X11 albo Wayland).\n"
        "\n"
        "  --help       pokazuje ten opis i kończy pracę\n"
        "  --version    pokazuje wersję programu i kończy pracę\n"
        "\n"
        "Magistrala sesji uruchamia program z opcją --bus-activated: okno otwiera się wtedy w tle. "
        "Przyjmuje też opcje biblioteki Qt, np. -platform i -display.\n"
        "\n"
        "Kody wyjścia:\n"
        "  0   zwykłe zakończenie (także po --help i --version oraz gdy wysunięto okno już działającego "
        "programu)\n"
        "  64  nieznana opcja albo zbędny argument\n"
        "  69  program już działa, ale nie odpowiada\n"
        "  70  program zakończył pracę po nieoczekiwanym błędzie\n"
        "  75  brak ekranu (zmienne DISPLAY i WAYLAND_DISPLAY są puste albo ekran nie odpowiada), nie działa "
        "ekran wymuszony zmienną QT_QPA_PLATFORM lub opcją -platform albo ekran zniknął w\u00A0czasie pracy "
        "(serwer X zakończył działanie; ustawienia zapisano)\n");
}

CommandLineAnswer usageError(const char *what, const char *argument)
{
    return {QStringLiteral("spinacz: %1 „%2”. %3\n")
                .arg(QString::fromUtf8(what), QString::fromLocal8Bit(argument), QString::fromUtf8(kUsage)),
            kUsageExitCode};
}

} // namespace

std::optional<CommandLineAnswer> commandLineAnswer(int argc, char **argv)
{
    std::optional<CommandLineAnswer> answer;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            if (!answer)
                answer = CommandLineAnswer{helpText(), 0};
            continue;
        }
        if (std::strcmp(arg, "--version") == 0) {
            if (!answer)
                answer = CommandLineAnswer{QStringLiteral("Spinacz riraza %1.%2.%3.%4\n")
                                               .arg(kVersion[0])
                                               .arg(kVersion[1])
                                               .arg(kVersion[2])
                                               .arg(kVersion[3]),
                                           0};
            continue;
        }
        if (std::strcmp(arg, kBusActivatedFlag) == 0)
            continue;
        if (arg[0] != '-' || arg[1] == '\0')
            return usageError("zbędny argument", arg);
        const char *name = arg + (arg[1] == '-' ? 2 : 1);
        const auto is = [name](const char *option) { return std::strcmp(name, option) == 0; };
        const auto startsWith = [name](const char *option) {
            return std::strncmp(name, option, std::strlen(option)) == 0;
        };
        if (std::any_of(std::begin(kToolkitSwitches), std::end(kToolkitSwitches), is) ||
            std::any_of(std::begin(kToolkitOptionsWithJoinedValue), std::end(kToolkitOptionsWithJoinedValue),
                        startsWith))
            continue;
        if (std::any_of(std::begin(kToolkitOptionsWithValue), std::end(kToolkitOptionsWithValue), is)) {
            if (i + 1 == argc)
                return usageError("brak wartości opcji", arg);
            ++i;
            continue;
        }
        return usageError("nieznana opcja", arg);
    }
    return answer;
}

QString noDisplayMessage(const platform::NoDisplay &why)
{
    const QList<QByteArray> asked = platform::backEndNames(why.asked);
    if (asked.isEmpty())
        return QStringLiteral(
            "Spinacz riraza nie może się uruchomić, bo nie ma ekranu, na którym otworzyłby okna (zmienne "
            "DISPLAY i WAYLAND_DISPLAY są puste albo ekran nie odpowiada; pod Waylandem bez X11 potrzebny "
            "jest też pakiet qt6-wayland). Uruchom program w sesji graficznej.");

    const QString x11 = QString::fromLocal8Bit(why.display);
    const QString compositor = why.waylandDisplay.isEmpty()
                                   ? QStringLiteral("zmienna WAYLAND_DISPLAY jest pusta")
                                   : QStringLiteral("WAYLAND_DISPLAY=") + QString::fromLocal8Bit(why.waylandDisplay);
    bool xAsked = false, waylandAsked = false;
    QStringList failures;
    for (const QByteArray &name : asked) {
        QStringList failed;
        if (name == "xcb") {
            xAsked = true;
            failed << (x11.isEmpty() ? QStringLiteral("zmienna DISPLAY jest pusta")
                                     : QStringLiteral("serwer X11 „%1” nie odpowiada").arg(x11));
        } else if (name.startsWith("wayland")) {
            waylandAsked = true;
            if (!why.waylandBackEndInstalled)
                failed << QStringLiteral("nie ma wtyczki Waylanda biblioteki Qt (pakiet qt6-wayland)");
            if (!why.compositorAnswers)
                failed << QStringLiteral("nie odpowiada kompozytor Waylanda (%1)").arg(compositor);
        }
        if (failed.isEmpty())
            continue;
        const QString reason = failed.join(QStringLiteral(" i "));
        failures << (asked.size() == 1 ? reason : QStringLiteral("„%1”: %2").arg(QString::fromLocal8Bit(name), reason));
    }

    const QString source = why.askedByOption ? QStringLiteral("opcja -platform")
                                             : QStringLiteral("zmienna QT_QPA_PLATFORM");
    QString message = QStringLiteral("Spinacz riraza nie może się uruchomić: %1 wymusza ekran „%2”, a %3.")
                          .arg(source, QString::fromLocal8Bit(why.asked), failures.join(QStringLiteral("; ")));
    const QString without = why.askedByOption ? QStringLiteral("bez opcji -platform")
                                              : QStringLiteral("bez tej zmiennej");
    if (why.xServerAnswers && !xAsked)
        message += QStringLiteral(" Ekran X11 „%1” działa: uruchom program %2.").arg(x11, without);
    else if (why.waylandBackEndInstalled && why.compositorAnswers && !waylandAsked)
        message += QStringLiteral(" Kompozytor Waylanda działa: uruchom program %1.").arg(without);
    else
        message += QStringLiteral(" Uruchom program %1 w sesji graficznej.").arg(without);
    return message;
}

namespace {

// How long the end waits for a clipboard manager to take the clipboard.
constexpr int kClipboardHandOverMs = 3000;

// The program's end begins: its windows go and nothing handed to the
// event loop runs any more, then the name goes and an activation the loop
// has not carried out is refused, so that a launch from then on becomes
// the program, never opening its window beside one of this one's.
void beginTheEnd()
{
    platform::beginTheEnd();
    if (ServicesHost *host = ServicesHost::instance())
        host->endServing();
}

// The loop has ended: the settings are saved and every window has done its
// part. What is left is memory, threads and connections the system takes
// back by itself, and taking them apart one by one would make the end wait
// for seconds after large texts (a text area's document and its history, a
// request being converted, the memory of answered requests). A request
// still on its way is told by the bus that the program is gone. Only the
// clipboard is handed over first, as the toolkit's own end would do: text
// copied here stays pasteable where a clipboard manager keeps it.
[[noreturn]] void endAtOnce(int exitCode)
{
    // However the loop ended.
    beginTheEnd();
    platform::handClipboardToManager(kClipboardHandOverMs);
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace

int run(int argc, char **argv, const std::function<void()> &afterOpening)
{
    // Answered before anything starts, with or without a display.
    if (const std::optional<CommandLineAnswer> answer = commandLineAnswer(argc, argv)) {
        const QByteArray utf8 = answer->text.toUtf8();
        if (answer->exitCode != 0) {
            std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
            return answer->exitCode;
        }
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : desktop::kFailureExitCode;
    }
    // From here on the program writes to sockets whose other end may go at
    // any moment (the display, the session bus, a caller on the bus). A
    // write to one gone is to fail with EPIPE, which the code that wrote
    // takes for that end's loss; SIGPIPE at its default would instead end
    // the program, the user's text unsaved. The program says so itself
    // rather than count on the bus's library, which ignores it once it
    // connects.
    std::signal(SIGPIPE, SIG_IGN);
    // Texts of any size come and go for as long as the program runs, most
    // of them on threads other than the UI thread: what they leave freed
    // goes back to the system instead of staying with those threads.
    platform::keepFreedMemoryShort();
    // Without a display the toolkit would abort the process. Under Wayland
    // window positions can be neither read nor set: its X display is used
    // when it offers one.
    if (const std::optional<platform::NoDisplay> why = platform::chooseDisplay(argc, argv)) {
        const QString message = noDisplayMessage(*why);
        platform::systemLog(message);
        std::fprintf(stderr, "spinacz: %s\n", message.toUtf8().constData());
        return kNoDisplayExitCode;
    }
    const bool busActivated = std::any_of(argv + 1, argv + argc,
                                          [](const char *arg) { return std::strcmp(arg, kBusActivatedFlag) == 0; });
    // This launch's startup id and activation token, read before the
    // toolkit takes them for its own first window.
    const QVariantMap launch = platform::launchPlatformData(qgetenv("DESKTOP_STARTUP_ID"),
                                                            qgetenv("XDG_ACTIVATION_TOKEN"));
    Application qapp(argc, argv);

    // One instance per session: a second launch brings the first forward
    // and goes, without touching the settings. Started by the bus, it leaves
    // an instance that took the name first where it is: the request went
    // there.
    ServicesHost host;
    host.onFailure = [](std::exception_ptr failure, const char *entry) { desktop::handleFailure(failure, entry); };
    // A first instance that takes long to answer is waited for, and the
    // user told why nothing comes yet.
    std::unique_ptr<QWidget> busyNotice;
    host.onBusy = [&busyNotice] { busyNotice = reportBusy(); };
    const ServicesHost::Start started = host.start(launch, !busActivated);
    busyNotice.reset();
    switch (started) {
    case ServicesHost::Start::Forwarded:
        return 0;
    case ServicesHost::Start::NoAnswer:
        reportNoAnswer(host.noAnswerReason());
        return kNoAnswerExitCode;
    case ServicesHost::Start::Owner:
    case ServicesHost::Start::NoBus:
        break;
    }

    std::unique_ptr<App> app;
    try {
        app = newAppInstance();
        applicationAddMenuHandlers();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "spinacz: start-up failed: %s\n", e.what());
        return desktop::kFailureExitCode;
    }
    connectEvents(*app, &qapp);
    // The program ends with its loop: as the loop is told to end, the
    // windows go and nothing handed to it runs any more, before the name
    // is given up, so a launch from then on never opens its window beside
    // a window of this one.
    desktop::setLoopEndingHandler(beginTheEnd);
    // The X server gone (it ended, a remote session was lost): the toolkit
    // ends the process. The session's changes are saved first, as at the
    // session's end, and the program ends as one without a display.
    platform::onDisplayLost([] { desktop::commitData(); }, kNoDisplayExitCode);
    queueOpening(*app, afterOpening, busActivated);
    endAtOnce(qapp.exec());
}

} // namespace startup
