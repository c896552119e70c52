/*
 * Opens a mailto link in the desktop's default mail program through GIO and tells what came of it.
 * open() answers at once whether a handler was found and started. When GIO gives back the child's
 * pid, a child watch stays on that process; if the process ends unsuccessfully within
 * kStartWatchMs, failedLater is queued to the Qt event loop with an Outcome saying whether the
 * program could not run or ended with an error. The remaining functions build the alert message,
 * its explanation and a log line from an Outcome.
 */
#include "MailLink.h"

#include "service/Gio.h"

#include <QCoreApplication>

#include <sys/wait.h>

#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#pragma pop_macro("signals")

namespace mail {

namespace {

// A started mail program, watched until it ends.
struct Watch {
    // Starts as open()'s own outcome, with the handler's name filled in, and changes only when a
    // late failure is found.
    Outcome outcome;
    LateFailure failedLater;
    // Monotonic time at launch in microseconds, used to measure how soon the program ended.
    gint64 started = 0;
};

// GIO's callback with the spawned process's pid; it stores the pid in open()'s local variable.
void pidOf(GDesktopAppInfo *, GPid pid, gpointer data)
{
    *static_cast<GPid *>(data) = pid;
}

// The exit statuses by which the desktop's launcher (255) or a shell (126:
// cannot run it, 127: not found) says that the program was never run.
bool couldNotRun(gint status)
{
    // A program ended by a signal did run.
    if (!WIFEXITED(status))
        return false;
    const int code = WEXITSTATUS(status);
    return code == 126 || code == 127 || code == 255;
}

void programEnded(GPid pid, gint status, gpointer data)
{
    auto *watch = static_cast<Watch *>(data);
    g_spawn_close_pid(pid);
    GError *error = nullptr;
    // kStartWatchMs is in milliseconds and the clock in microseconds, hence the factor of 1000.
    const bool soon = g_get_monotonic_time() - watch->started < gint64(kStartWatchMs) * 1000;
    // Only an unsuccessful end inside the window, and only when a callback was given, is reported;
    // a program that fails after the window is taken as having opened.
    if (!g_spawn_check_wait_status(status, &error) && soon && watch->failedLater) {
        // Exit codes 126, 127 and 255 count as never run; any other failing status, an end by
        // signal included, counts as ended with an error.
        watch->outcome.kind = couldNotRun(status) ? Outcome::LaunchFailed : Outcome::EndedWithError;
        watch->outcome.error = error ? QString::fromUtf8(error->message) : QString();
        // Told from the event loop itself, not from inside GLib's dispatch
        // (the alert runs an event loop of its own).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [failedLater = watch->failedLater, outcome = watch->outcome] { failedLater(outcome); },
            Qt::QueuedConnection);
    }
    if (error)
        g_error_free(error);
}

// GLib calls this when it removes the watch, which frees the Watch.
void forget(gpointer data)
{
    delete static_cast<Watch *>(data);
}

} // namespace

Outcome open(const QUrl &link, const LateFailure &failedLater)
{
    Outcome outcome;
    // Null when no program is registered for mailto; the reference returned here is released at
    // the end.
    GAppInfo *handler = g_app_info_get_default_for_uri_scheme("mailto");
    if (!handler) {
        outcome.kind = Outcome::NoHandler;
        return outcome;
    }
    outcome.handler = QString::fromUtf8(g_app_info_get_display_name(handler));
    const QByteArray uri = link.toEncoded();
    // The list borrows uri's bytes, and uri outlives the launch; g_list_free frees only the list
    // cells.
    GList *uris = g_list_append(nullptr, const_cast<char *>(uri.constData()));
    GError *error = nullptr;
    GPid pid = 0;
    bool started = false;
    // DO_NOT_REAP_CHILD leaves the child for the watch to collect, so its exit status can be read;
    // SEARCH_PATH finds the program through PATH.
    if (G_IS_DESKTOP_APP_INFO(handler)) {
        // The program's process is watched, so that one that cannot run
        // after all is told too.
        started = g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(handler), uris, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
            nullptr, nullptr, &pidOf, &pid, &error);
    } else {
        // This launch gives no pid, so only whether it started is checked.
        started = g_app_info_launch_uris(handler, uris, nullptr, &error);
    }
    if (!started) {
        outcome.kind = Outcome::LaunchFailed;
        outcome.error = error ? QString::fromUtf8(error->message) : QString();
    } else if (pid > 0) {
        // Owned by GLib from here; forget() deletes it.
        auto *watch = new Watch{outcome, failedLater, g_get_monotonic_time()};
        g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, &programEnded, watch, &forget);
    }
    if (error)
        g_error_free(error);
    g_list_free(uris);
    g_object_unref(handler);
    return outcome;
}

QString failureMessage()
{
    return QStringLiteral("Nie udało się otworzyć programu pocztowego.");
}

QString failureExplanation(const Outcome &outcome, const QString &then)
{
    QString why;
    switch (outcome.kind) {
    case Outcome::NoHandler:
        why = QStringLiteral("W systemie nie ma programu pocztowego, który otwiera adresy „mailto:”.");
        break;
    case Outcome::EndedWithError:
        why = QStringLiteral("Program pocztowy „%1” uruchomił się, ale zakończył pracę z błędem.").arg(outcome.handler);
        break;
    // Opened shares the wording of a failed launch.
    case Outcome::Opened:
    case Outcome::LaunchFailed:
        why = QStringLiteral("Program pocztowy „%1” się nie uruchomił.").arg(outcome.handler);
        break;
    }
    return why + QStringLiteral("\n\n") + then;
}

QString failureLogLine(const Outcome &outcome)
{
    QString line = QStringLiteral("nie mogę otworzyć poczty");
    // The handler's name and GIO's message are added only when they are present.
    if (!outcome.handler.isEmpty())
        line += QStringLiteral(" (") + outcome.handler + u')';
    if (!outcome.error.isEmpty())
        line += QStringLiteral(": ") + outcome.error;
    return line;
}

} // namespace mail
