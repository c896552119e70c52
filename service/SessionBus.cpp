#include "service/SessionBus.h"

#include "platform/ThreadHandOver.h"
#include "service/Gio.h"

#include <QStringDecoder>

#include <future>
#include <thread>

namespace sessionbus {

std::optional<QByteArray> toBus(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        if (c == 0)
            return std::nullopt;
        if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || i + 1 >= n || !QChar::isLowSurrogate(units[i + 1]))
                return std::nullopt;
            ++i;
        }
    }
    // Of such a text the toolkit's encoder writes exactly the UTF-8 of every
    // character.
    return text.toUtf8();
}

QString fromBus(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

QString takeMessage(GError *error)
{
    g_dbus_error_strip_remote_error(error);
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

GDBusConnection *connect(const QString &address, QString *error)
{
    GError *failure = nullptr;
    gchar *sessionAddress = nullptr;
    if (address.isEmpty()) {
        sessionAddress = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
        if (!sessionAddress) {
            const QString message = takeMessage(failure);
            if (error)
                *error = message;
            return nullptr;
        }
    }
    const QByteArray given = address.toUtf8();
    GDBusConnection *connection = g_dbus_connection_new_for_address_sync(
        sessionAddress ? sessionAddress : given.constData(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    g_free(sessionAddress);
    if (!connection) {
        const QString message = takeMessage(failure);
        if (error)
            *error = message;
        return nullptr;
    }
    // The program decides when it ends, not the bus.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

struct ServingThread::Private {
    GMainContext *context = g_main_context_new();
    GMainLoop *loop = g_main_loop_new(context, FALSE);
    std::thread thread;
};

ServingThread::ServingThread(const std::function<void()> &setUp) : d(std::make_unique<Private>())
{
    std::promise<void> ready;
    d->thread = std::thread([this, &setUp, &ready] {
        g_main_context_push_thread_default(d->context);
        setUp();
        ready.set_value();
        g_main_loop_run(d->loop);
        g_main_context_pop_thread_default(d->context);
    });
    ready.get_future().wait();
}

namespace {

// GLib hands a source to its context's thread under locks of its own,
// which ThreadSanitizer does not see: the hand-over of each step is told to
// it (platform::handedOver).
using platform::handedOver;
using platform::takenOver;

// Runs fn once from source, attached to context; fn goes with the source.
void runOnceFrom(GSource *source, GMainContext *context, std::function<void()> fn)
{
    using Call = std::function<void()>;
    auto *step = new Call(std::move(fn));
    handedOver(step);
    g_source_set_callback(
        source,
        [](gpointer call) {
            takenOver(call);
            (*static_cast<Call *>(call))();
            return gboolean(G_SOURCE_REMOVE);
        },
        step,
        [](gpointer call) {
            takenOver(call);
            delete static_cast<Call *>(call);
        });
    g_source_attach(source, context);
    g_source_unref(source);
}

} // namespace

void ServingThread::invoke(std::function<void()> fn)
{
    GSource *source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    runOnceFrom(source, d->context, std::move(fn));
}

void ServingThread::invokeAfter(unsigned milliseconds, std::function<void()> fn)
{
    runOnceFrom(g_timeout_source_new(milliseconds), d->context, std::move(fn));
}

ServingThread::~ServingThread()
{
    stop();
    g_main_loop_unref(d->loop);
    g_main_context_unref(d->context);
}

void ServingThread::stop()
{
    if (!d->thread.joinable())
        return;
    // Quit from the loop itself, so a quit asked before the loop has begun
    // to run is not lost.
    GSource *quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop *>(loop));
            return gboolean(G_SOURCE_REMOVE);
        },
        d->loop, nullptr);
    g_source_attach(quit, d->context);
    g_source_unref(quit);
    d->thread.join();
    // What the connection still queued for the context goes with it.
    while (g_main_context_iteration(d->context, FALSE)) {
    }
}

} // namespace sessionbus
