#include "UslugaClient.h"

#include "app/ServicesHost.h"
#include "app/SessionBus.h"

#include "app/Gio.h"

#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace usluga {

std::optional<QString> convert(const QString &address, const QString &text, QString *error, int timeoutMs)
{
    const auto failed = [error](const QString &why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const std::optional<QByteArray> utf8 = sessionbus::toBus(text);
    if (!utf8)
        return failed(QStringLiteral("the text holds a character the bus cannot carry"));
    QString why;
    GDBusConnection *connection = sessionbus::connect(address, &why);
    if (!connection)
        return failed(why);

    // The program may first show an alert: the call waits on a thread of its
    // own while this one's event loop runs.
    const QByteArray name = ServicesHost::kBusName.toUtf8();
    const QByteArray path = ServicesHost::kObjectPath.toUtf8();
    const QByteArray interface = ServicesHost::kServicesInterface.toUtf8();
    GVariant *reply = nullptr;
    GError *failure = nullptr;
    QEventLoop loop;
    std::thread caller([&] {
        reply = g_dbus_connection_call_sync(connection, name.constData(), path.constData(), interface.constData(),
                                            "ConvertText", g_variant_new("(s)", utf8->constData()),
                                            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr,
                                            &failure);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    caller.join();
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);

    if (!reply)
        return failed(sessionbus::takeMessage(failure));
    const gchar *converted = nullptr;
    g_variant_get(reply, "(&s)", &converted);
    QString result = sessionbus::fromBus(converted);
    g_variant_unref(reply);
    return result;
}

} // namespace usluga
