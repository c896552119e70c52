/*
 * Keeps the shell's process-wide framework state in one function-local State: menu handlers, the
 * callbacks set at start-up, and the flags for failure reporting and quitting. Every entry from
 * the event loop goes through guarded or handleFailure, which describes the exception and passes
 * it to the unhandled-exception handler; once a report is under way, further failures are only
 * logged. requestQuit, quitAfterFailure and endLoop form the quit path: CancelClosing gets its
 * save at most once per decided quit, then the loop ends through exitFunction or
 * QCoreApplication::exit. SettingsIoScope marks failures raised during settings I/O so that
 * describe() can flag them.
 */
#include "Desktop.h"

#include "platform/Exceptions.h"
#include "settings/GEMDOS.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QHash>

#include <cstdio>
#include <cxxabi.h>
#include <typeinfo>

namespace desktop {
namespace {

// All of the framework's state; resetForTesting returns it to these defaults.
struct State {
    QHash<QString, MenuHandler> handlers;
    // Names in order of first registration: registering a name again replaces its handler but
    // keeps its place.
    QStringList handlerOrder;
    std::function<void()> menuBarSelected;
    UnhandledExceptionHandler unhandled;
    std::function<bool()> cancelClosing;
    std::function<void()> commitData;
    std::function<void()> loopEnding;
    std::function<void(int)> exitFunction;
    bool reporting = false;        // a failure is being reported
    bool settingsFailure = false;  // the failure in flight left a settings load or save
    bool cancelClosingRan = false; // the settings were offered their save
    bool quitInProgress = false;
    bool quitByUser = false; // the quit in progress is the user's
    // Set by endLoop; once it is true, later quit and commitData requests do nothing.
    bool exitRequested = false;
    int exitCode = 0;
};

State &state()
{
    static State s;
    return s;
}

QString typeName(const std::type_info &type)
{
    int status = 0;
    // The ABI demangler allocates its result with malloc, hence free, which also accepts the
    // nullptr left when demangling fails and the raw name is used.
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name;
}

// Rethrows the stored exception only to read it by type. The runtime's own exceptions give their
// kind, message and error number; standard ones give their demangled type and message; anything
// else gives a fixed line. The entry name is always the last line. The settings flag is read and
// cleared, so it marks this failure only.
Failure describe(std::exception_ptr failure, const char *entry)
{
    Failure f;
    try {
        std::rethrow_exception(failure);
    } catch (const rt::RuntimeException &e) {
        f.stack << QStringLiteral("%1: %2").arg(QString::fromUtf8(e.kind()), QString::fromUtf8(e.what()));
        f.errorNumber = e.errorNumber();
    } catch (const std::exception &e) {
        f.stack << QStringLiteral("%1: %2").arg(typeName(typeid(e)), QString::fromUtf8(e.what()));
    } catch (...) {
        f.stack << QStringLiteral("unknown failure");
    }
    f.stack << QStringLiteral("in: %1").arg(QString::fromUtf8(entry));
    f.duringSettingsIo = state().settingsFailure;
    state().settingsFailure = false;
    return f;
}

void printFailure(const char *what, const Failure &f)
{
    // Prints the stack on one line, its entries joined by " / ", and flushes at once because the
    // process may end right after.
    std::fprintf(stderr, "spinacz: %s: %s\n", what, qPrintable(f.stack.join(QStringLiteral(" / "))));
    std::fflush(stderr);
}

void endLoop(int code)
{
    State &s = state();
    // The loop-ending callback runs only on the first call; a later call only updates the exit
    // code.
    if (!s.exitRequested && s.loopEnding)
        s.loopEnding();
    s.exitRequested = true;
    s.exitCode = code;
    if (s.exitFunction)
        s.exitFunction(code);
    else
        QCoreApplication::exit(code);
}

// Runs CancelClosing at most once per process; answers whether the quit was
// cancelled. A failure inside goes to the report like any other.
bool runCancelClosing()
{
    State &s = state();
    if (s.cancelClosingRan || !s.cancelClosing)
        return false;
    // Marked before the call, so a failure inside still counts as the one run.
    s.cancelClosingRan = true;
    return s.cancelClosing();
}

} // namespace

void AddMenuHandler(const QString &itemName, MenuHandler handler)
{
    // A null handler is refused at registration rather than failing later when its item is chosen.
    if (!handler)
        throw rt::NilObjectException("menu handler for " + itemName.toStdString() + " is missing");
    State &s = state();
    if (!s.handlers.contains(itemName))
        s.handlerOrder << itemName;
    s.handlers.insert(itemName, std::move(handler));
}

const MenuHandler *menuHandler(const QString &itemName)
{
    const auto it = state().handlers.constFind(itemName);
    // A pointer into the hash, valid only until the set of handlers changes.
    return it == state().handlers.constEnd() ? nullptr : &it.value();
}

QStringList menuHandlerNames()
{
    return state().handlerOrder;
}

void setMenuBarSelectedHandler(std::function<void()> handler)
{
    state().menuBarSelected = std::move(handler);
}

void menuBarSelected()
{
    if (state().menuBarSelected)
        state().menuBarSelected();
}

// Remembers how many exceptions were in flight at construction; a higher count in the destructor
// means the scope is being left by a throw.
SettingsIoScope::SettingsIoScope() : m_uncaught(std::uncaught_exceptions()) {}

SettingsIoScope::~SettingsIoScope()
{
    if (std::uncaught_exceptions() > m_uncaught)
        state().settingsFailure = true;
}

void setUnhandledExceptionHandler(UnhandledExceptionHandler handler)
{
    state().unhandled = std::move(handler);
}

bool hasUnhandledExceptionHandler()
{
    return static_cast<bool>(state().unhandled);
}

// Nothing leaves this guard: a failure inside the report itself is caught by handleFailure's own
// catch.
void guarded(const char *entry, const std::function<void()> &fn) noexcept
{
    try {
        fn();
    } catch (...) {
        handleFailure(std::current_exception(), entry);
    }
}

void handleFailure(std::exception_ptr failure, const char *entry) noexcept
{
    State &s = state();
    try {
        const Failure f = describe(failure, entry);
        if (s.reporting) {
            // The report in progress ends the program; a second one would loop.
            printFailure("further failure while reporting", f);
            GEMDOS::DebugLog(QStringLiteral("further failure: ") + f.stack.join(QStringLiteral(" / ")));
            return;
        }
        // With no handler attached, the failure is printed and the loop ends at once with code 70.
        if (!s.unhandled) {
            printFailure("unhandled failure", f);
            endLoop(kFailureExitCode);
            return;
        }
        // Set before the handler runs and cleared only by resetForTesting, so every later failure
        // is only logged.
        s.reporting = true;
        s.unhandled(f);
    } catch (...) {
        // The report itself failed. The loop is first ended the normal way; if even that throws,
        // _Exit ends the process without destructors or atexit handlers.
        std::fprintf(stderr, "spinacz: the failure report itself failed\n");
        std::fflush(stderr);
        try {
            endLoop(kFailureExitCode);
        } catch (...) {
            std::_Exit(kFailureExitCode);
        }
    }
}

void setCancelClosingHandler(std::function<bool()> handler)
{
    state().cancelClosing = std::move(handler);
}

void requestQuit(QuitBy by)
{
    State &s = state();
    if (s.quitInProgress && s.quitByUser && by == QuitBy::System) {
        // The session's end or a signal while the user's quit asks (its
        // alert is open): nobody is left to answer, so the alert goes and
        // the quit in progress ends as a system quit would.
        s.quitByUser = false;
        if (auto *alert = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            alert->reject();
        return;
    }
    // While a quit is running or after one has been decided, any other request does nothing; this
    // also keeps CancelClosing from being entered again.
    if (s.quitInProgress || s.exitRequested)
        return;
    s.quitInProgress = true;
    s.quitByUser = by == QuitBy::User;
    bool cancelled = false;
    try {
        cancelled = runCancelClosing();
    } catch (...) {
        // The flags are cleared before reporting, so a later quit is not refused as if one were
        // still in progress.
        s.quitInProgress = s.quitByUser = false;
        handleFailure(std::current_exception(), "CancelClosing");
        return;
    }
    s.quitInProgress = s.quitByUser = false;
    // A failure reported on the way has already ended the program.
    if (s.exitRequested)
        return;
    if (cancelled) {
        s.cancelClosingRan = false; // the next quit asks again
        return;
    }
    endLoop(0);
}

bool quitMayAskTheUser()
{
    const State &s = state();
    return s.quitInProgress && s.quitByUser;
}

void setCommitDataHandler(std::function<void()> handler)
{
    state().commitData = std::move(handler);
}

void commitData()
{
    State &s = state();
    // A commit request during a quit, after one, or with no handler is ignored, so it never
    // overlaps CancelClosing's save.
    if (s.quitInProgress || s.exitRequested || !s.commitData)
        return;
    s.commitData();
}

void quitAfterFailure(int exitCode, bool save)
{
    // runCancelClosing's once-only flag keeps this from saving again after a quit already did. Its
    // cancel answer is ignored, since a failure quit cannot be called off.
    if (save) {
        try {
            runCancelClosing();
        } catch (...) {
            handleFailure(std::current_exception(), "CancelClosing");
        }
    }
    endLoop(exitCode);
}

void setLoopEndingHandler(std::function<void()> handler)
{
    state().loopEnding = std::move(handler);
}

bool exitRequested()
{
    return state().exitRequested;
}

int exitCode()
{
    return state().exitCode;
}

void setExitFunctionForTesting(std::function<void(int)> exitFunction)
{
    state().exitFunction = std::move(exitFunction);
}

void resetForTesting()
{
    State &s = state();
    // The exit function survives the reset, so a test's replacement stays in place from one case
    // to the next.
    const auto exitFunction = s.exitFunction;
    s = State{};
    s.exitFunction = exitFunction;
}

} // namespace desktop
