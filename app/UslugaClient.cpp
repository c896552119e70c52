/*
 * Converts text through the running program's ConvertText method on a D-Bus connection, and turns
 * each failure into an exit code with a Polish message for the user. convert first checks that the
 * text can travel on the bus, then connects, makes the blocking call on a thread of its own while
 * a local Qt event loop runs, and closes the connection. failureOfCall sorts the remote error name
 * into those codes. chooseSource picks between what the selection and the clipboard hold.
 * decodeText turns raw bytes into a QString. Every failing path fills *failure only when it is
 * non-null, and answers nothing.
 */
#include "UslugaClient.h"

#include "service/BusNames.h"
#include "service/SessionBus.h"

#include "service/Gio.h"

#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace usluga {

namespace {

// Always answers std::nullopt, so each caller can return its result directly after recording the
// reason.
std::optional<QString> failed(Failure *failure, Exit code, const QString &message)
{
    if (failure)
        *failure = {code, message};
    return std::nullopt;
}

} // namespace

std::optional<QString> convert(const QString &address, const QString &text, Failure *failure, int timeoutMs)
{
    const std::optional<QByteArray> utf8 = sessionbus::toBus(text);
    if (!utf8)
        return failed(failure, Exit::UnusableText,
                      QStringLiteral("Tekst zawiera znak, którego nie da się przekazać programowi Spinacz riraza "
                                     "(U+0000 albo połowę pary zastępczej). Usuń ten znak i spróbuj ponownie."));
    QString why;
    GDBusConnection *connection = sessionbus::connect(address, &why);
    if (!connection)
        return failed(failure, Exit::NoSessionBus,
                      QStringLiteral("Brak połączenia z magistralą sesji D-Bus (%1). Uruchom spinacz-usluga w sesji "
                                     "graficznej, w której działa magistrala sesji.")
                          .arg(why));

    // The program may first show an alert: the call waits on a thread of its
    // own while this one's event loop runs.
    const QByteArray name = QByteArray(busnames::kBusName);
    const QByteArray path = QByteArray(busnames::kObjectPath);
    const QByteArray interface = QByteArray(busnames::kServicesInterface);
    GVariant *reply = nullptr;
    GError *error = nullptr;
    QEventLoop loop;
    // The lambda captures locals by reference, which is why the join below must come before any of
    // them go out of scope. The quit is queued, so it still ends loop.exec if the call finishes
    // before the loop has started.
    std::thread caller([&] {
        reply = g_dbus_connection_call_sync(connection, name.constData(), path.constData(), interface.constData(),
                                            "ConvertText", g_variant_new("(s)", utf8->constData()),
                                            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr,
                                            &error);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    caller.join();
    // The connection is closed only after the join, because the calling thread uses it until then.
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);

    // A null reply means error was set. A failure that did not come from the remote side yields an
    // empty name, which failureOfCall counts as no answer.
    if (!reply) {
        gchar *remote = g_dbus_error_get_remote_error(error);
        const QString remoteName = remote ? QString::fromUtf8(remote) : QString();
        g_free(remote);
        const Failure what = failureOfCall(remoteName, sessionbus::takeMessage(error));
        return failed(failure, what.code, what.message);
    }
    const gchar *converted = nullptr;
    // With "&s" the string is borrowed from the reply, so it is converted before the reply is
    // unreferenced.
    g_variant_get(reply, "(&s)", &converted);
    QString result = sessionbus::fromBus(converted);
    g_variant_unref(reply);
    return result;
}

Failure failureOfCall(const QString &remoteName, const QString &message)
{
    static const QString bus = QStringLiteral("org.freedesktop.DBus.Error.");
    // An empty name, a timeout or a lost connection all mean the program gave no answer.
    if (remoteName.isEmpty() || remoteName == bus + QStringLiteral("NoReply") ||
        remoteName == bus + QStringLiteral("Timeout") || remoteName == bus + QStringLiteral("TimedOut") ||
        remoteName == bus + QStringLiteral("Disconnected"))
        return {Exit::NoAnswer, QStringLiteral("Spinacz riraza nie odpowiedział albo zakończył pracę przed "
                                               "odpowiedzią. Sprawdź, czy program działa i nie czeka na odpowiedź "
                                               "w którymś ze swoich okien, i spróbuj ponownie.")};
    if (remoteName == bus + QStringLiteral("ServiceUnknown"))
        return {Exit::NotInstalled,
                QStringLiteral("Spinacz riraza nie działa, a magistrala sesji nie umie go uruchomić. Uruchom "
                               "program Spinacz riraza albo zainstaluj go (z plikiem uruchamiania przez magistralę) "
                               "i spróbuj ponownie.")};
    // Spawn errors mean the bus tried to start the program and failed, so the bus's own message is
    // included.
    if (remoteName.startsWith(bus + QStringLiteral("Spawn.")))
        return {Exit::NotInstalled, QStringLiteral("Magistrala sesji nie zdołała uruchomić programu Spinacz riraza "
                                                   "(%1). Uruchom go sam albo zainstaluj ponownie i spróbuj jeszcze "
                                                   "raz.")
                                        .arg(message)};
    // The program's own refusals say what to do; anything else is a fault
    // that a fresh start of the program may mend.
    if (remoteName.startsWith(QStringLiteral("pl.riraza.Spinacz.Error.")))
        return {Exit::Refused, QStringLiteral("Spinacz riraza nie zamienił tekstu: %1").arg(message)};
    // This is the fallback for any other name, the program's own refusals having been handled just
    // above.
    return {Exit::Refused, QStringLiteral("Spinacz riraza nie zamienił tekstu (%1). Uruchom program ponownie "
                                          "i spróbuj jeszcze raz.")
                               .arg(message)};
}

Source chooseSource(const Held &selection, const Held &clipboard)
{
    if (!clipboard.hasText)
        return selection.hasText ? Source::Selection : Source::None;
    if (!selection.hasText)
        return Source::Clipboard;
    // The difference is read as a signed 32-bit number, so the later stamp wins even across a
    // wrap. For example, a selection at 4294967290 and a clipboard at 5 differ by 11, which is
    // positive, so the answer is Clipboard. Equal or missing stamps fall through to Selection.
    if (selection.takenAt && clipboard.takenAt && *selection.takenAt != *clipboard.takenAt)
        return std::int32_t(*clipboard.takenAt - *selection.takenAt) > 0 ? Source::Clipboard : Source::Selection;
    return Source::Selection;
}

std::optional<QString> decodeText(const QByteArray &bytes, bool latin1, const QString &from, Failure *failure)
{
    // The position is reported counting from 1: a NUL as the first byte gives "bajt nr 1".
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        return failed(failure, Exit::UnusableText,
                      QStringLiteral("%1 zawiera znak U+0000 (bajt nr %2), którego nie da się przekazać programowi "
                                     "Spinacz riraza. Usuń ten znak i spróbuj ponownie.")
                          .arg(from)
                          .arg(nul + 1));
    // Latin-1 bytes need no validation, since every byte maps to a character.
    if (latin1)
        return QString::fromLatin1(bytes);
    const gchar *end = nullptr;
    // end points at the first invalid byte, whose 1-based position goes into the message.
    if (!g_utf8_validate_len(bytes.constData(), gsize(bytes.size()), &end))
        return failed(failure, Exit::UnusableText,
                      QStringLiteral("%1 nie jest poprawnym tekstem UTF-8 (błędny bajt nr %2), więc nie został "
                                     "zamieniony. Skopiuj go ponownie z programu, który podaje tekst w UTF-8, i "
                                     "spróbuj jeszcze raz.")
                          .arg(from)
                          .arg(end - bytes.constData() + 1));
    // The bytes end in a terminating NUL and hold none inside, as checked above, so the whole text
    // is read.
    return sessionbus::fromBus(bytes.constData());
}

} // namespace usluga
