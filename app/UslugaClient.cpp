#include "UslugaClient.h"

#include "app/ServicesHost.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>

namespace usluga {

std::optional<QString> convert(const QDBusConnection &bus, const QString &text, QString *error, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ServicesHost::kBusName, ServicesHost::kObjectPath,
                                                       ServicesHost::kServicesInterface, QStringLiteral("ConvertText"));
    call << text;
    // The program may first show an alert: wait with the event loop running.
    QDBusPendingReply<QString> reply = bus.asyncCall(call, timeoutMs);
    QDBusPendingCallWatcher watcher(reply);
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (reply.isError()) {
        if (error)
            *error = reply.error().message();
        return std::nullopt;
    }
    return reply.value();
}

} // namespace usluga
