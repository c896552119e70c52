#pragma once
// Start-up of the program, from the Qt application to the running event loop.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class App;
class Application;
class QWidget;

namespace platform {
struct NoDisplay;
}

namespace startup {

// A window module joins the program before it starts: the function fills
// the module's entries of App::windows once the application object exists.
void addWindowModule(std::function<void(App &)> join);

// Creates the application object with its version data, installs the menu
// bar, registers the object (_NewAppInstance) and lets the window modules
// join it.
std::unique_ptr<App> newAppInstance();

// Connects the menu bar, the quit path and the reopen request to the
// application object, and the toolkit's events when there is a qapp.
void connectEvents(App &app, Application *qapp);

// Queues the opening sequence and, once it has completed, the main window
// (_LateStartup, _MakeDefaultView) to run first in the event loop. In the
// background the main window opens without taking the focus.
void queueOpening(App &app, const std::function<void()> &afterOpening = {}, bool inBackground = false);

// The flag the session bus starts the program with (its activation file's
// Exec line): the program then opens in the background and serves the
// request that started it.
inline constexpr char kBusActivatedFlag[] = "--bus-activated";

// The exit code when another process holds the program's bus name and does
// not come forward: it refused, its process is stopped, or it did not answer
// for a long time (ServicesHost::kGiveUpMs).
inline constexpr int kNoAnswerExitCode = 69;

// The exit code when there is no display to open windows on (a start by the
// bus before the session's display is set, a shell without one), or the X
// server went away while the program ran.
inline constexpr int kNoDisplayExitCode = 75;

// The exit code for an unknown option or an argument the program does not
// take.
inline constexpr int kUsageExitCode = 64;

// What the command line gets before anything starts, with or without a
// display: the text of `--help` or `--version` (the first of them that
// comes) for standard output and 0, or, for an unknown option or an
// argument the program does not take, the reason and the usage line for
// standard error and kUsageExitCode. The toolkit's own options (-platform,
// -display, …) and kBusActivatedFlag are taken as known. Nothing when the
// program starts.
struct CommandLineAnswer {
    QString text;
    int exitCode = 0;
};
std::optional<CommandLineAnswer> commandLineAnswer(int argc, char **argv);

// What the user is told when there is no display to open: why, in Polish.
// When a back end was asked for (QT_QPA_PLATFORM or -platform), what failed
// for it, and the display that would open without it.
QString noDisplayMessage(const platform::NoDisplay &why);

// Tells the user, on standard error and in an alert, that the instance
// holding the bus name did not come forward, and why.
void reportNoAnswer(const QString &reason);

// Tells the user, on standard error and in a notice that stays open while
// the returned window lives, that the running instance is busy and comes
// forward once it is free. The notice does not hold the launch.
std::unique_ptr<QWidget> reportBusy();

// The whole program: the command line answered at once (commandLineAnswer),
// a start without a display ended with kNoDisplayExitCode (told on standard
// error and in the system log), then one instance per session, the application object, the
// opening sequence, the event loop. afterOpening, when given, runs once the
// opening sequence has completed (the start-up benchmark ends there).
int run(int argc, char **argv, const std::function<void()> &afterOpening = {});

} // namespace startup
