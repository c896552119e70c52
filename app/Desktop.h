#pragma once
// The application framework of the shell: menu handlers bound by item name,
// the entry guard that turns a failure into the unhandled-exception report,
// and the one quit path. Process-wide, used on the UI thread only.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>

namespace desktop {

// ---- Menu handlers ---------------------------------------------------------

// A menu command: answers true when it was carried out.
using MenuHandler = std::function<bool()>;

// Registers the handler under a menu item's Name (_AddMenuHandler).
void AddMenuHandler(const QString &itemName, MenuHandler handler);
// The handler registered under that Name, or nullptr.
const MenuHandler *menuHandler(const QString &itemName);
// The registered Names in the order of registration.
QStringList menuHandlerNames();

// The application's MenuBarSelected event, raised before a menu opens and
// before a chosen item is carried out.
void setMenuBarSelectedHandler(std::function<void()> handler);
void menuBarSelected();

// ---- Failures --------------------------------------------------------------

// What the crash report tells about a failure.
struct Failure {
    QStringList stack; // one line per entry, innermost first
    std::int64_t errorNumber = 0;
    bool duringSettingsIo = false; // raised while the settings were loaded or saved
};

// Marks the settings load or save: a failure that leaves this scope is
// recorded as one of the settings themselves.
class SettingsIoScope {
public:
    SettingsIoScope();
    ~SettingsIoScope();
    SettingsIoScope(const SettingsIoScope &) = delete;
    SettingsIoScope &operator=(const SettingsIoScope &) = delete;

private:
    int m_uncaught;
};

// The handler of the UnhandledException event; answers true when it took
// care of the failure.
using UnhandledExceptionHandler = std::function<bool(const Failure &)>;
void setUnhandledExceptionHandler(UnhandledExceptionHandler handler);
bool hasUnhandledExceptionHandler();

// Runs fn at an entry from the event loop (event, menu command, bus call,
// timer). A failure it raises never leaves: it goes to the unhandled-exception
// handler, or, while none is attached, to standard error and a failing exit.
void guarded(const char *entry, const std::function<void()> &fn) noexcept;

// The same for a failure already caught at an entry.
void handleFailure(std::exception_ptr failure, const char *entry) noexcept;

// ---- Quitting --------------------------------------------------------------

// The exit code of a program ended by a failure.
inline constexpr int kFailureExitCode = 70;

// The application's CancelClosing event; answering true cancels the quit.
void setCancelClosingHandler(std::function<bool()> handler);

// Who asked for a quit: the user (the quit item), who can be asked in turn,
// or the system (the session's end, a termination signal), which cannot
// wait for an answer.
enum class QuitBy { User, System };

// The quit path of the quit item, the session end and the termination
// signals: asks CancelClosing once, then ends the event loop with code 0.
void requestQuit(QuitBy by = QuitBy::System);
// Whether the quit in progress may ask the user (an alert while
// CancelClosing runs): only one the user asked for.
bool quitMayAskTheUser();

// The session manager's request to commit data, which comes for a
// checkpoint and before a logout that may still be cancelled: the handler
// saves the settings and the program keeps running. The session's real end
// comes to requestQuit. Nothing runs once a quit has been decided.
void setCommitDataHandler(std::function<void()> handler);
void commitData();

// The quit of the unhandled-exception report: saves (CancelClosing) only when
// asked and never twice, then ends the event loop with the code.
void quitAfterFailure(int exitCode, bool save);

// Runs as the event loop is told to end, once: nothing handed to the loop
// after it is carried out.
void setLoopEndingHandler(std::function<void()> handler);

// Whether a quit has been decided, and its code.
bool exitRequested();
int exitCode();

// Tests replace how the event loop is ended; empty restores QCoreApplication::exit.
void setExitFunctionForTesting(std::function<void(int)> exitFunction);
// Back to the process-start state; for tests.
void resetForTesting();

} // namespace desktop
