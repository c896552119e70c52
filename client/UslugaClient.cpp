#include "UslugaClient.h"

#include "service/BusNames.h"
#include "service/SessionBus.h"

#include <gio/gio.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QStringDecoder>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>

namespace usluga {

using sessionbus::fromBus;
using sessionbus::takeMessage;
using sessionbus::toBus;

namespace {

std::optional<QString> failed(Failure *failure, Exit code, const QString &message)
{
    if (failure)
        *failure = {code, message};
    return std::nullopt;
}

QString noSessionBus(const QString &why)
{
    return QStringLiteral("Brak połączenia z magistralą sesji D-Bus (%1). Uruchom spinacz-usluga w sesji graficznej, "
                          "w której działa magistrala sesji.")
        .arg(why);
}

QString tooLarge(const QString &what)
{
    return QStringLiteral("%1 jest za duży: Spinacz riraza przyjmuje naraz mniej niż 128 MiB tekstu (w UTF-8). "
                          "Zamieniaj go w mniejszych częściach.")
        .arg(what);
}

// The address of the bus: the one given, or the session bus's; empty with the
// reason in why when there is no session bus.
QByteArray busAddress(const QString &address, QString *why)
{
    if (!address.isEmpty())
        return address.toUtf8();
    GError *failure = nullptr;
    gchar *session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (!session) {
        *why = takeMessage(failure);
        return QByteArray();
    }
    QByteArray found(session);
    g_free(session);
    return found;
}

// The unique name of the name's owner on the bus, empty when it has none
// (or the bus could not be asked).
QByteArray ownerOf(GVariant *reply)
{
    if (!reply)
        return QByteArray();
    const gchar *owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    QByteArray unique(owner);
    g_variant_unref(reply);
    return unique;
}

void askForTheOwner(GDBusConnection *connection, GAsyncReadyCallback answered, gpointer data)
{
    g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", g_variant_new("(s)", busnames::kBusName), G_VARIANT_TYPE("(s)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, answered, data);
}

// The same question, its answer waited for (at most timeoutMs).
QByteArray askForTheOwnerNow(GDBusConnection *connection, int timeoutMs)
{
    return ownerOf(g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetNameOwner",
                                               g_variant_new("(s)", busnames::kBusName), G_VARIANT_TYPE("(s)"),
                                               G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, nullptr));
}

// One call of ConvertText, made with GLib's asynchronous calls: connecting,
// then asking who holds the program's name and calling; each step's answer
// comes to a callback in this thread's event loop, and the last one ends the
// loop. When the call fails, the holder is asked for again: one that has
// gone ended while being called.
struct Call {
    QByteArray text; // UTF-8
    int timeoutMs = 0;
    GDBusConnection *connection = nullptr;
    GVariant *reply = nullptr;
    GError *error = nullptr;
    bool connected = false; // a failure before is the bus's, after it the call's
    QByteArray heldBy;      // the name's owner as the call went out
    bool ownerLeft = false; // the call failed, and that owner holds the name no more
    int waiting = 0;        // answers still to come
    bool done = false;
    std::function<void()> quit;

    void finish()
    {
        done = true;
        quit();
    }

    // Once the owner and the call have both answered: a call that failed
    // while the name had an owner asks whether that owner is still there.
    void answered()
    {
        if (--waiting > 0)
            return;
        if (reply || heldBy.isEmpty())
            return finish();
        askForTheOwner(connection, &Call::onOwnerAfter, this);
    }

    static void onConnected(GObject *, GAsyncResult *result, gpointer data)
    {
        auto *call = static_cast<Call *>(data);
        call->connection = g_dbus_connection_new_for_address_finish(result, &call->error);
        if (!call->connection)
            return call->finish();
        call->connected = true;
        // The program decides when it ends, not the bus.
        g_dbus_connection_set_exit_on_close(call->connection, FALSE);
        // The bus answers in order: the owner it names held the name before
        // the call reached it.
        call->waiting = 2;
        askForTheOwner(call->connection, &Call::onOwner, call);
        g_dbus_connection_call(call->connection, busnames::kBusName, busnames::kObjectPath,
                               busnames::kServicesInterface, "ConvertText",
                               g_variant_new("(s)", call->text.constData()), G_VARIANT_TYPE("(s)"),
                               G_DBUS_CALL_FLAGS_NONE, call->timeoutMs, nullptr, &Call::onReply, call);
    }

    static void onOwner(GObject *, GAsyncResult *result, gpointer data)
    {
        auto *call = static_cast<Call *>(data);
        call->heldBy = ownerOf(g_dbus_connection_call_finish(call->connection, result, nullptr));
        call->answered();
    }

    static void onReply(GObject *, GAsyncResult *result, gpointer data)
    {
        auto *call = static_cast<Call *>(data);
        call->reply = g_dbus_connection_call_finish(call->connection, result, &call->error);
        call->answered();
    }

    static void onOwnerAfter(GObject *, GAsyncResult *result, gpointer data)
    {
        auto *call = static_cast<Call *>(data);
        GError *failure = nullptr;
        const QByteArray now = ownerOf(g_dbus_connection_call_finish(call->connection, result, &failure));
        // Only the bus's own word that the name is free, or a new owner, says so.
        gchar *remote = failure ? g_dbus_error_get_remote_error(failure) : nullptr;
        call->ownerLeft = now.isEmpty() ? qstrcmp(remote, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0
                                        : now != call->heldBy;
        g_free(remote);
        if (failure)
            g_error_free(failure);
        call->finish();
    }
};

// Whether the toolkit's event loop on this thread runs GLib's thread-default
// main context, where GLib's callbacks come.
bool toolkitRunsGlib()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return QCoreApplication::instance() && dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

// Runs this thread's event loop until call is done.
void runUntilDone(Call &call)
{
    if (toolkitRunsGlib()) {
        QEventLoop loop;
        call.quit = [&loop] { loop.quit(); };
        if (!call.done)
            loop.exec();
        return;
    }
    // No toolkit loop on GLib: GLib's own, on the same context.
    GMainContext *context = g_main_context_ref_thread_default();
    GMainLoop *loop = g_main_loop_new(context, FALSE);
    call.quit = [loop] { g_main_loop_quit(loop); };
    if (!call.done)
        g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

} // namespace

QByteArray ownerOfTheName(const QString &address, int timeoutMs)
{
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0)
        return QByteArray();
    std::fflush(nullptr);
    const pid_t asker = fork();
    if (asker < 0) {
        close(answer[0]);
        close(answer[1]);
        return QByteArray();
    }
    if (asker == 0) {
        // The asking process: it tells the owner's name, or nothing, and
        // ends without running anything of the process it came from.
        close(answer[0]);
        QString why;
        const QByteArray bus = busAddress(address, &why);
        GDBusConnection *connection = bus.isEmpty()
                                          ? nullptr
                                          : g_dbus_connection_new_for_address_sync(
                                                bus.constData(),
                                                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                nullptr, nullptr, nullptr);
        const QByteArray owner = connection ? askForTheOwnerNow(connection, timeoutMs) : QByteArray();
        for (qsizetype written = 0; written < owner.size();) {
            const ssize_t n = write(answer[1], owner.constData() + written, size_t(owner.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        _exit(0);
    }
    close(answer[1]);
    // Its answer, read to its end within the time given; one cut short is
    // no answer.
    QByteArray owner;
    bool whole = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd fd{answer[0], POLLIN, 0};
        const int ready = left > 0 ? poll(&fd, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[256];
        const ssize_t n = read(answer[0], buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        owner.append(buffer, n);
    }
    close(answer[0]);
    if (!whole)
        kill(asker, SIGKILL);
    while (waitpid(asker, nullptr, 0) < 0 && errno == EINTR) {
    }
    return whole ? owner : QByteArray();
}

std::optional<QString> convert(const QString &address, const QString &text, Failure *failure, int timeoutMs,
                               const QByteArray &heldAtStart)
{
    const std::optional<QByteArray> utf8 = toBus(text);
    if (!utf8)
        return failed(failure, Exit::UnusableText,
                      QStringLiteral("Tekst zawiera znak, którego nie da się przekazać programowi Spinacz riraza "
                                     "(U+0000 albo połowę pary zastępczej). Usuń ten znak i spróbuj ponownie."));
    if (utf8->size() > busnames::kMaxStringBytes)
        return failed(failure, Exit::TooLarge, tooLarge(QStringLiteral("Tekst")));
    QString why;
    const QByteArray bus = busAddress(address, &why);
    if (bus.isEmpty())
        return failed(failure, Exit::NoSessionBus, noSessionBus(why));

    Call call;
    call.text = *utf8;
    call.timeoutMs = timeoutMs;
    call.quit = [] {};
    g_dbus_connection_new_for_address(bus.constData(),
                                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, nullptr, &Call::onConnected, &call);
    runUntilDone(call);
    if (call.connection) {
        g_dbus_connection_close(call.connection, nullptr, nullptr, nullptr);
        g_object_unref(call.connection);
    }
    call.text = QByteArray();

    if (!call.connected)
        return failed(failure, Exit::NoSessionBus, noSessionBus(takeMessage(call.error)));
    GVariant *reply = call.reply;
    if (!reply) {
        GError *error = call.error;
        gchar *remote = g_dbus_error_get_remote_error(error);
        const QString remoteName = remote ? QString::fromUtf8(remote) : QString();
        g_free(remote);
        const HolderEnd holderEnd = call.ownerLeft                                    ? HolderEnd::DuringCall
                                    : !heldAtStart.isEmpty() && call.heldBy.isEmpty() ? HolderEnd::BeforeCall
                                                                                      : HolderEnd::None;
        const Failure what = failureOfCall(remoteName, takeMessage(error), holderEnd);
        return failed(failure, what.code, what.message);
    }
    const gchar *converted = nullptr;
    g_variant_get(reply, "(&s)", &converted);
    QString result = fromBus(converted);
    g_variant_unref(reply);
    return result;
}

Failure failureOfCall(const QString &remoteName, const QString &message, HolderEnd holderEnd)
{
    static const QString bus = QStringLiteral("org.freedesktop.DBus.Error.");
    const auto busSaid = [&](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(),
                           [&](const char *name) { return remoteName == bus + QLatin1String(name); });
    };
    const bool noAnswer = remoteName.isEmpty() || busSaid({"NoReply", "Timeout", "TimedOut", "Disconnected"});
    const bool notStarted = remoteName.startsWith(bus + QStringLiteral("Spawn."));
    // What the bus answers for a program that is gone (no reply, no such
    // name, a new one that could not be started), or a program on its way
    // out for an object it no longer offers, means, once the program held
    // its name at the call, that it ended meanwhile: it is installed. Its
    // own answers stand as it gave them.
    if (holderEnd == HolderEnd::DuringCall &&
        (noAnswer || notStarted ||
         busSaid({"ServiceUnknown", "NameHasNoOwner", "UnknownObject", "UnknownInterface", "UnknownMethod"})))
        return {Exit::NoAnswer, QStringLiteral("Spinacz riraza zakończył pracę w trakcie zamiany, zanim odpowiedział. "
                                               "Uruchom go ponownie i spróbuj jeszcze raz.")};
    // Running as the text was read and gone at the call, with nothing to
    // start in its place: it ended in between.
    if (holderEnd == HolderEnd::BeforeCall && (notStarted || busSaid({"ServiceUnknown", "NameHasNoOwner"})))
        return {Exit::NoAnswer,
                QStringLiteral("Spinacz riraza zakończył pracę, zanim dostał tekst do zamiany: działał, gdy "
                               "spinacz-usluga zaczął odczytywać tekst, a już nie, gdy tekst był gotowy. Uruchom go "
                               "ponownie i spróbuj jeszcze raz.")};
    if (noAnswer)
        return {Exit::NoAnswer, QStringLiteral("Spinacz riraza nie odpowiedział albo zakończył pracę przed "
                                               "odpowiedzią. Sprawdź, czy program działa i nie czeka na odpowiedź "
                                               "w którymś ze swoich okien, i spróbuj ponownie.")};
    if (remoteName == bus + QStringLiteral("ServiceUnknown"))
        return {Exit::NotInstalled,
                QStringLiteral("Spinacz riraza nie działa, a magistrala sesji nie umie go uruchomić. Uruchom "
                               "program Spinacz riraza albo zainstaluj go (z plikiem uruchamiania przez magistralę) "
                               "i spróbuj ponownie.")};
    if (notStarted)
        return {Exit::NotInstalled, QStringLiteral("Magistrala sesji nie zdołała uruchomić programu Spinacz riraza "
                                                   "(%1). Uruchom go sam albo zainstaluj ponownie i spróbuj jeszcze "
                                                   "raz.")
                                        .arg(message)};
    // The program's own refusals say what to do; anything else is a fault
    // that a fresh start of the program may mend.
    if (remoteName.startsWith(QStringLiteral("pl.riraza.Spinacz.Error.")))
        return {Exit::Refused, QStringLiteral("Spinacz riraza nie zamienił tekstu: %1").arg(message)};
    return {Exit::Refused, QStringLiteral("Spinacz riraza nie zamienił tekstu (%1). Uruchom program ponownie "
                                          "i spróbuj jeszcze raz.")
                               .arg(message)};
}

Failure failureOfRead(x11::ReadEnd end, bool fromSelection, int silenceMs)
{
    const QString seconds = QString::number((silenceMs + 999) / 1000);
    switch (end) {
    case x11::ReadEnd::Read:
        break;
    case x11::ReadEnd::NoAnswer:
        return {Exit::OwnerNoAnswer,
                (fromSelection ? QStringLiteral("Program, w którym zaznaczono tekst,")
                               : QStringLiteral("Program, z którego skopiowano tekst do schowka,")) +
                    QStringLiteral(" nie przekazał go (przez %1 s nie odpowiadał albo przekazywał tekst zbyt "
                                   "wolno). Sprawdź, czy ten program działa, i spróbuj ponownie.")
                        .arg(seconds)};
    case x11::ReadEnd::Broken:
        return {Exit::TransferBroken,
                fromSelection
                    ? QStringLiteral("Przekazywanie zaznaczonego tekstu zostało przerwane: program, w którym go "
                                     "zaznaczono, zakończył pracę albo zamknął okno, zanim przekazał cały tekst. "
                                     "Zaznacz tekst ponownie i spróbuj jeszcze raz.")
                    : QStringLiteral("Przekazywanie tekstu ze schowka zostało przerwane: program, z którego go "
                                     "skopiowano, zakończył pracę albo zamknął okno, zanim przekazał cały tekst. "
                                     "Skopiuj tekst ponownie i spróbuj jeszcze raz.")};
    case x11::ReadEnd::TooLarge:
        return {Exit::TooLarge,
                tooLarge(fromSelection ? QStringLiteral("Zaznaczony tekst") : QStringLiteral("Tekst ze schowka"))};
    }
    return {};
}

Failure failureOfNoDisplay(const QByteArray &display, const QByteArray &waylandDisplay, const QByteArray &sessionType)
{
    if (display.isEmpty() && (!waylandDisplay.isEmpty() || sessionType == "wayland"))
        return {Exit::NoDisplay,
                QStringLiteral("Brak ekranu X11 (zmienna DISPLAY nie jest ustawiona), a spinacz-usluga odczytuje "
                               "zaznaczenie i schowek X11, więc w sesji Wayland potrzebuje ekranu X11 tej sesji "
                               "(XWayland). Włącz XWayland w kompozytorze albo uruchom spinacz-usluga ze zmienną "
                               "DISPLAY tej sesji, np. skrótem klawiszowym pulpitu.")};
    if (display.isEmpty())
        return {Exit::NoDisplay, QStringLiteral("Brak ekranu X11 (zmienna DISPLAY), więc nie da się odczytać "
                                                "zaznaczenia ani schowka. Uruchom spinacz-usluga w sesji "
                                                "graficznej, np. skrótem klawiszowym pulpitu.")};
    // The name as the user wrote it, its bytes read as the locale writes
    // them, within reason: a character that does not print (or bytes that
    // are no character) shows as "?", and no more than 64 characters.
    const QList<uint> letters = QString::fromLocal8Bit(display).toUcs4();
    constexpr qsizetype kShown = 64;
    QString shown;
    for (qsizetype i = 0; i < std::min(letters.size(), kShown); ++i) {
        const char32_t c = letters.at(i);
        shown += QChar::isPrint(c) && c != QChar::ReplacementCharacter ? QString::fromUcs4(&c, 1) : QStringLiteral("?");
    }
    if (letters.size() > kShown)
        shown += QStringLiteral("…");
    return {Exit::NoDisplay,
            QStringLiteral("Nie udało się połączyć z ekranem X11 „%1” (zmienna DISPLAY), więc nie da się odczytać "
                           "zaznaczenia ani schowka. Sprawdź, czy ten ekran działa i czy wolno się z nim łączyć, "
                           "albo uruchom spinacz-usluga w sesji graficznej, np. skrótem klawiszowym pulpitu.")
                .arg(shown)};
}

Source chooseSource(const Held &selection, const Held &clipboard)
{
    if (!clipboard.hasText)
        return selection.hasText ? Source::Selection : Source::None;
    if (!selection.hasText)
        return Source::Clipboard;
    if (selection.takenAt && clipboard.takenAt && *selection.takenAt != *clipboard.takenAt)
        return std::int32_t(*clipboard.takenAt - *selection.takenAt) > 0 ? Source::Clipboard : Source::Selection;
    return Source::Selection;
}

std::optional<QString> decodeText(const QByteArray &bytes, bool latin1, const QString &from, Failure *failure)
{
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        return failed(failure, Exit::UnusableText,
                      QStringLiteral("%1 zawiera znak U+0000 (bajt nr %2), którego nie da się przekazać programowi "
                                     "Spinacz riraza. Usuń ten znak i spróbuj ponownie.")
                          .arg(from)
                          .arg(nul + 1));
    if (latin1)
        return QString::fromLatin1(bytes);
    const gchar *end = nullptr;
    if (!g_utf8_validate_len(bytes.constData(), gsize(bytes.size()), &end))
        return failed(failure, Exit::UnusableText,
                      QStringLiteral("%1 nie jest poprawnym tekstem UTF-8 (błędny bajt nr %2), więc nie został "
                                     "zamieniony. Skopiuj go ponownie z programu, który podaje tekst w UTF-8, i "
                                     "spróbuj jeszcze raz.")
                          .arg(from)
                          .arg(end - bytes.constData() + 1));
    return fromBus(bytes);
}

} // namespace usluga
