#include "service/ServicesHost.h"

#include "app/Desktop.h"
#include "app/ServiceProvider.h"
#include "service/SessionBus.h"
#include "service/BusNames.h"
#include "settings/GEMDOS.h"

#include "service/Gio.h"

#include <QCoreApplication>

#include <cstring>

const QString ServicesHost::kBusName = QString::fromLatin1(busnames::kBusName);
const QString ServicesHost::kObjectPath = QString::fromLatin1(busnames::kObjectPath);
const QString ServicesHost::kServicesInterface = QString::fromLatin1(busnames::kServicesInterface);

namespace {

// The error names a refused request gets; any other failure is
// org.freedesktop.DBus.Error.Failed.
const char kFailedError[] = "org.freedesktop.DBus.Error.Failed";
const char kUsedInsideError[] = "pl.riraza.Spinacz.Error.UsedFromInside";
const char kTooLargeError[] = "pl.riraza.Spinacz.Error.TooLarge";

const char *errorNameOf(const QString &message)
{
    if (message == MyNSServiceProviderMBS::kUsedInsideError)
        return kUsedInsideError;
    if (message == MyNSServiceProviderMBS::kTooLargeError)
        return kTooLargeError;
    return kFailedError;
}

// The pasteboard a bus request carries: its text, then the answer, kept
// also as the bytes the bus will carry. An answer longer than one message of
// the bus can carry is not taken.
class BusPasteboard : public Pasteboard {
public:
    BusPasteboard(const QString &request, qsizetype largestAnswer) : m_largestAnswer(largestAnswer)
    {
        m_items.insert(NSPasteboardTypeString, request);
    }

    QString stringForType(const QString &type) override { return m_items.value(type); }
    void clearContents() override
    {
        m_items.clear();
        m_answered = false;
    }
    bool setStringForType(const QString &text, const QString &type) override
    {
        if (type == NSPasteboardTypeString) {
            std::optional<QByteArray> bytes = sessionbus::toBus(text);
            if (bytes && bytes->size() > m_largestAnswer)
                return false;
            m_answer = std::move(bytes);
            m_answered = true;
        }
        m_items.insert(type, text);
        return true;
    }
    // The plain text as the bus carries it; nothing when it holds a
    // character the bus cannot carry.
    std::optional<QByteArray> answer() const
    {
        return m_answered ? m_answer : sessionbus::toBus(m_items.value(NSPasteboardTypeString));
    }

private:
    qsizetype m_largestAnswer;
    QMap<QString, QString> m_items;
    std::optional<QByteArray> m_answer;
    bool m_answered = false;
};

} // namespace

// One ConvertText request waiting for its answer. It is answered once; a
// request dropped unanswered (the program ending) gets an error, so its
// sender does not wait in vain.
class ServiceCall {
public:
    // Takes the reference the method-call handler was given; answering
    // gives it up.
    explicit ServiceCall(GDBusMethodInvocation *invocation) : m_invocation(invocation) {}
    ~ServiceCall()
    {
        if (m_invocation)
            fail(kFailedError, QStringLiteral("Spinacz riraza zakończył pracę, zanim przekształcił tekst. "
                                              "Uruchom go i\u00A0spróbuj ponownie."));
    }
    ServiceCall(const ServiceCall &) = delete;
    ServiceCall &operator=(const ServiceCall &) = delete;

    void reply(const std::optional<QByteArray> &utf8)
    {
        if (!utf8) {
            fail(kFailedError, QStringLiteral("Przekształcony tekst zawiera znak, którego magistrala sesji nie "
                                              "przeniesie."));
            return;
        }
        // The answer's body is the string with its closing NUL, which the
        // byte array keeps: handed over without a copy.
        auto *kept = new QByteArray(*utf8);
        GBytes *body = g_bytes_new_with_free_func(kept->constData(), gsize(kept->size()) + 1,
                                                  [](gpointer data) { delete static_cast<QByteArray *>(data); }, kept);
        GVariant *answer = g_variant_new_from_bytes(G_VARIANT_TYPE("(s)"), body, TRUE);
        g_bytes_unref(body);
        // Takes the invocation's reference.
        g_dbus_method_invocation_return_value(std::exchange(m_invocation, nullptr), answer);
    }

    void fail(const char *name, const QString &message)
    {
        g_dbus_method_invocation_return_dbus_error(std::exchange(m_invocation, nullptr), name,
                                                   message.toUtf8().constData());
    }

private:
    GDBusMethodInvocation *m_invocation;
};

namespace {

ServicesHost *g_host = nullptr;
const char kApplicationInterface[] = "org.freedesktop.Application";

const char kIntrospection[] = R"(<node>
  <interface name="pl.riraza.Spinacz.Services">
    <method name="ConvertText">
      <arg type="s" name="text" direction="in"/>
      <arg type="s" name="result" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)";

// The platform data of an activation: its text, number and truth values.
QVariantMap platformDataOf(GVariant *dictionary)
{
    QVariantMap data;
    GVariantIter iter;
    const gchar *key = nullptr;
    GVariant *value = nullptr;
    g_variant_iter_init(&iter, dictionary);
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        const QString name = sessionbus::fromBus(key);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
            data.insert(name, sessionbus::fromBus(g_variant_get_string(value, nullptr)));
        else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            data.insert(name, bool(g_variant_get_boolean(value)));
        else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
            data.insert(name, int(g_variant_get_int32(value)));
        else if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
            data.insert(name, uint(g_variant_get_uint32(value)));
        g_variant_unref(value);
    }
    return data;
}

// Only text values travel; the launch data the program sends is text.
GVariant *busPlatformData(const QVariantMap &data)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            continue;
        const std::optional<QByteArray> key = sessionbus::toBus(it.key());
        const std::optional<QByteArray> value = sessionbus::toBus(it.value().toString());
        if (key && value)
            g_variant_builder_add(&builder, "{sv}", key->constData(), g_variant_new_string(value->constData()));
    }
    return g_variant_builder_end(&builder);
}

// Runs on the serving thread: hands the request to the program's event loop.
void onMethodCall(GDBusConnection *, const gchar *, const gchar *, const gchar *interfaceName, const gchar *methodName,
                  GVariant *parameters, GDBusMethodInvocation *invocation, gpointer userData)
{
    // The host outlives its serving thread.
    auto *host = static_cast<ServicesHost *>(userData);
    if (g_str_equal(methodName, "ConvertText")) {
        const gchar *text = nullptr;
        g_variant_get(parameters, "(&s)", &text);
        auto call = std::make_shared<ServiceCall>(invocation);
        // The answer is at least as long as the text: told at once, and the
        // program's own loop never sees it.
        if (qsizetype(std::strlen(text)) > host->largestAnswer()) {
            call->fail(kTooLargeError, MyNSServiceProviderMBS::kTooLargeError);
            return;
        }
        QMetaObject::invokeMethod(
            host, [host, text = sessionbus::fromBus(text), call] { host->takeRequest(text, call); },
            Qt::QueuedConnection);
    } else if (g_str_equal(interfaceName, kApplicationInterface) && g_str_equal(methodName, "Activate")) {
        GVariant *dictionary = g_variant_get_child_value(parameters, 0);
        const QVariantMap data = platformDataOf(dictionary);
        g_variant_unref(dictionary);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        QMetaObject::invokeMethod(host, [host, data] { host->activate(data); }, Qt::QueuedConnection);
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "no such method");
    }
}

const GDBusInterfaceVTable kVTable = {onMethodCall, nullptr, nullptr, {}};

} // namespace

ServicesHost::ServicesHost(const QString &address, QObject *parent)
    : QObject(parent), m_address(address), m_largestAnswer(sessionbus::kMaxStringBytes)
{
    g_host = this;
}

ServicesHost::~ServicesHost()
{
    if (g_host == this)
        g_host = nullptr;
    // Requests not carried out are told so while the connection is open.
    m_pending.clear();
    unregister();
    m_thread.reset();
    QCoreApplication::removePostedEvents(this);
    if (m_connection) {
        // Closing the connection also gives up the name.
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
}

ServicesHost *ServicesHost::instance()
{
    return g_host;
}

void ServicesHost::unregister()
{
    for (const unsigned id : m_registrations)
        g_dbus_connection_unregister_object(m_connection, id);
    m_registrations.clear();
}

ServicesHost::Start ServicesHost::start(const QVariantMap &platformData, bool askToComeForward)
{
    QString why;
    m_connection = sessionbus::connect(m_address, &why);
    if (!m_connection) {
        GEMDOS::DebugLog(QStringLiteral("D-Bus: brak magistrali sesji, bez usługi i bez jednej kopii"));
        return Start::NoBus;
    }

    // The objects first, so a request that comes with the name finds them.
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    const QByteArray path = kObjectPath.toUtf8();
    m_thread = std::make_unique<sessionbus::ServingThread>([&] {
        for (GDBusInterfaceInfo **interface = node->interfaces; *interface; ++interface) {
            const unsigned id =
                g_dbus_connection_register_object(m_connection, path.constData(), *interface, &kVTable, this, nullptr,
                                                  nullptr);
            if (id)
                m_registrations.push_back(id);
        }
    });
    g_dbus_node_info_unref(node);

    GError *failure = nullptr;
    const QByteArray name = kBusName.toUtf8();
    GVariant *reply = g_dbus_connection_call_sync(
        m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.constData(), 0x4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &failure);
    if (!reply) {
        GEMDOS::DebugLog(QStringLiteral("D-Bus: nazwa niedostępna: ") + sessionbus::takeMessage(failure));
        unregister();
        return Start::NoBus;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer == 1 /* DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER */)
        return Start::Owner;

    // Another instance runs: it comes forward, this one goes. Waits for the
    // answer, so the request has gone out before this process ends; an
    // instance that does not answer in time, or refuses, did not come.
    unregister();
    if (!askToComeForward)
        return Start::Forwarded;
    reply = g_dbus_connection_call_sync(m_connection, name.constData(), path.constData(), kApplicationInterface,
                                        "Activate", g_variant_new("(@a{sv})", busPlatformData(platformData)), nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, kForwardTimeoutMs, nullptr, &failure);
    if (!reply) {
        const bool timedOut = g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
        m_noAnswerReason = sessionbus::takeMessage(failure);
        if (timedOut)
            m_noAnswerReason = QStringLiteral("brak odpowiedzi w\u00A0ciągu %1\u00A0s").arg(kForwardTimeoutMs / 1000);
        GEMDOS::DebugLog(QStringLiteral("D-Bus: pierwsza kopia nie odpowiada: ") + m_noAnswerReason);
        return Start::NoAnswer;
    }
    g_variant_unref(reply);
    return Start::Forwarded;
}

void ServicesHost::setServicesProvider(MyNSServiceProviderMBS *provider)
{
    m_provider = provider;
    if (!m_provider || m_pending.empty())
        return;
    // Answered from the event loop, after the step that set the provider.
    QMetaObject::invokeMethod(this, [this] {
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (const auto &[text, call] : pending)
            answer(text, call, true);
    }, Qt::QueuedConnection);
}

void ServicesHost::takeRequest(const QString &text, const std::shared_ptr<ServiceCall> &call)
{
    if (!m_provider) {
        m_pending.emplace_back(text, call);
        return;
    }
    // Carried out from the event loop, so a modal alert does not run inside
    // the step that took the request.
    QMetaObject::invokeMethod(this, [this, text, call] { answer(text, call, false); }, Qt::QueuedConnection);
}

void ServicesHost::answer(const QString &text, const std::shared_ptr<ServiceCall> &call, bool early)
{
    if (!m_provider) {
        m_pending.emplace_back(text, call);
        return;
    }
    // The request's pasteboard holds its text; the answer is what the
    // pasteboard holds afterwards, or the error the provider gave.
    BusPasteboard pasteboard(text, m_largestAnswer);
    QString error;
    try {
        if (early)
            m_provider->serveEarlyRequest(&pasteboard, error);
        else
            m_provider->Event_ServiceInvoked(&pasteboard, QString(), error);
    } catch (...) {
        call->fail(kFailedError, QStringLiteral("Nie udało się przekształcić tekstu."));
        desktop::handleFailure(std::current_exception(), "ConvertText");
        return;
    }
    if (!error.isEmpty())
        call->fail(errorNameOf(error), error);
    else
        call->reply(pasteboard.answer());
}

void ServicesHost::activate(const QVariantMap &platformData)
{
    desktop::guarded("Activate", [this, &platformData] {
        if (onActivate)
            onActivate(platformData);
    });
}
