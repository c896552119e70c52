/*
 * Offers the program on the session bus under one name, with two interfaces: a Services interface
 * whose ConvertText call turns a text through the service provider, and the Application
 * interface's Activate call, which hands a reopen request to onActivate. start claims the name;
 * when another process already holds it, this one sends that process Activate and waits briefly.
 * Text requests that arrive before setServicesProvider gives a provider wait in m_pending and are
 * answered from the event loop once it does. Each request runs queued, outside the bus dispatch,
 * and each ConvertText call is answered later with the converted text or an error reply.
 */
#include "ServicesHost.h"

#include "app/Desktop.h"
#include "app/ServiceProvider.h"
#include "settings/GEMDOS.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QDBusReply>
#include <QVariantMap>

const QString ServicesHost::kBusName = QStringLiteral("pl.riraza.Spinacz");
const QString ServicesHost::kObjectPath = QStringLiteral("/pl/riraza/Spinacz");
const QString ServicesHost::kServicesInterface = QStringLiteral("pl.riraza.Spinacz.Services");

namespace {

// The host most recently constructed, returned by instance(); only the destructor of that same
// host clears it.
ServicesHost *g_host = nullptr;
const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");

} // namespace

// pl.riraza.Spinacz.Services
class ServicesAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "pl.riraza.Spinacz.Services")
public:
    ServicesAdaptor(ServicesHost *host) : QDBusAbstractAdaptor(host), m_host(host) {}

public Q_SLOTS:
    // The answer is sent later, once the request has been carried out.
    QString ConvertText(const QString &text, const QDBusMessage &message)
    {
        // With the reply delayed, the empty string returned below is not sent; answer sends the
        // real reply through the saved message.
        message.setDelayedReply(true);
        m_host->takeRequest(text, message);
        return {};
    }

private:
    ServicesHost *m_host;
};

// org.freedesktop.Application: the reopen request.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    ApplicationAdaptor(ServicesHost *host) : QDBusAbstractAdaptor(host), m_host(host) {}

public Q_SLOTS:
    void Activate(const QVariantMap &platformData)
    {
        // Queued, so the bus call returns before onActivate runs, and whatever it opens does not
        // run inside the dispatch.
        QMetaObject::invokeMethod(m_host, [host = m_host, platformData] { host->activate(platformData); },
                                  Qt::QueuedConnection);
    }

private:
    ServicesHost *m_host;
};

// Both adaptors are children of the host, and start exports them with the object through
// ExportAdaptors.
ServicesHost::ServicesHost(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    new ServicesAdaptor(this);
    new ApplicationAdaptor(this);
    g_host = this;
}

ServicesHost::~ServicesHost()
{
    if (g_host == this)
        g_host = nullptr;
    // Each registration is undone only if this host made it, so a host that forwarded or found no
    // bus leaves another process's name alone.
    if (m_registered)
        m_bus.unregisterObject(kObjectPath);
    if (m_ownsName && m_bus.interface())
        m_bus.interface()->unregisterService(kBusName);
}

ServicesHost *ServicesHost::instance()
{
    return g_host;
}

ServicesHost::Start ServicesHost::start(const QVariantMap &platformData)
{
    if (!m_bus.isConnected() || !m_bus.interface()) {
        GEMDOS::DebugLog(QStringLiteral("D-Bus: brak magistrali sesji, bez usługi i bez jednej kopii"));
        return Start::NoBus;
    }
    // The object is registered before the name is claimed, so a caller that sees the name at once
    // finds the interfaces.
    m_registered = m_bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        kBusName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // With DontQueueService, a name held elsewhere gives a not-registered answer at once instead
    // of a place in the queue.
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_ownsName = true;
        return Start::Owner;
    }
    if (!reply.isValid()) {
        GEMDOS::DebugLog(QStringLiteral("D-Bus: nazwa niedostępna: ") + reply.error().message());
        return Start::NoBus;
    }
    // Another instance runs: it comes forward, this one goes.
    m_bus.unregisterObject(kObjectPath);
    m_registered = false;
    QDBusMessage activate =
        QDBusMessage::createMethodCall(kBusName, kObjectPath, kApplicationInterface, QStringLiteral("Activate"));
    activate << platformData;
    // Waits for the answer (or a few seconds), so the request has gone out
    // before this process ends.
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(activate, 5000));
    QEventLoop loop;
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // A call already finished has emitted its signal before the connection, so the loop would
    // never quit; otherwise a reply, an error or the 5000 ms timeout each end it, and the result
    // is not looked at.
    if (!watcher.isFinished())
        loop.exec();
    return Start::Forwarded;
}

void ServicesHost::setServicesProvider(MyNSServiceProviderMBS *provider)
{
    m_provider = provider;
    if (!m_provider || m_pending.empty())
        return;
    // Answered from the event loop, after the step that set the provider.
    QMetaObject::invokeMethod(this, [this] {
        // Moved out first, so a request that answer puts back (provider gone again) lands in a
        // fresh list; clear makes the moved-from vector empty for certain.
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (const auto &[text, call] : pending)
            answer(text, call);
    }, Qt::QueuedConnection);
}

void ServicesHost::takeRequest(const QString &text, const QDBusMessage &call)
{
    if (!m_provider) {
        // Without a provider the request and its message wait for setServicesProvider.
        m_pending.emplace_back(text, call);
        return;
    }
    // Carried out from the event loop, so a modal alert does not run inside
    // the bus dispatch.
    QMetaObject::invokeMethod(this, [this, text, call] { answer(text, call); }, Qt::QueuedConnection);
}

void ServicesHost::answer(const QString &text, const QDBusMessage &call)
{
    // The provider may have been unset between queuing and running; the request then waits again.
    if (!m_provider) {
        m_pending.emplace_back(text, call);
        return;
    }
    // The request's pasteboard holds its text; the answer is what the
    // pasteboard holds afterwards.
    MemoryPasteboard pasteboard;
    pasteboard.setStringForType(text, NSPasteboardTypeString);
    QString error;
    try {
        m_provider->Event_ServiceInvoked(&pasteboard, QString(), error);
    } catch (...) {
        // The caller gets its error reply before the failure is reported, so it is not left
        // waiting for the call's timeout.
        m_bus.send(call.createErrorReply(QDBusError::Failed, QStringLiteral("the text could not be converted")));
        desktop::handleFailure(std::current_exception(), "ConvertText");
        return;
    }
    m_bus.send(call.createReply(pasteboard.stringForType(NSPasteboardTypeString)));
}

void ServicesHost::activate(const QVariantMap &platformData)
{
    // guarded runs the handler under the entry name Activate; an empty onActivate makes the
    // request do nothing.
    desktop::guarded("Activate", [this, &platformData] {
        if (onActivate)
            onActivate(platformData);
    });
}

#include "ServicesHost.moc"
