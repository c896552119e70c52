#include "service/ServicesHost.h"

#include "service/BusNames.h"
#include "service/SessionBus.h"
#include "platform/ThreadHandOver.h"
#include "settings/GEMDOS.h"

#include "service/Gio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <future>
#include <optional>
#include <sys/types.h>

const QString ServicesHost::kBusName = QString::fromLatin1(busnames::kBusName);
const QString ServicesHost::kObjectPath = QString::fromLatin1(busnames::kObjectPath);
const QString ServicesHost::kServicesInterface = QString::fromLatin1(busnames::kServicesInterface);

namespace service {

QString usedFromInsideMessage()
{
    return QStringLiteral("Usługa systemowa przeznaczona jest do użycia w\u00A0innych aplikacjach, a\u00A0teraz "
                          "aktywne jest okno programu Spinacz riraza. Przejdź do programu, w\u00A0którym zaznaczasz "
                          "tekst, i\u00A0spróbuj ponownie.");
}

QString tooLargeMessage()
{
    return QStringLiteral("Tekst jest za duży, by Spinacz riraza mógł go oddać przez magistralę sesji (najwyżej "
                          "128\u00A0MiB w\u00A0jednej wiadomości). Podziel go na mniejsze części.");
}

} // namespace service

namespace {

// The error names a refused request gets; any other failure is
// org.freedesktop.DBus.Error.Failed.
const char kFailedError[] = "org.freedesktop.DBus.Error.Failed";
const char kUsedInsideError[] = "pl.riraza.Spinacz.Error.UsedFromInside";
const char kTooLargeError[] = "pl.riraza.Spinacz.Error.TooLarge";

// What a request or an activation that comes once the program's end has
// begun is told: the name is free by then, so trying again reaches a new
// instance.
QString endingMessage()
{
    return QStringLiteral("Spinacz riraza kończy pracę i\u00A0niczego już nie przyjmuje. Spróbuj ponownie.");
}

// The error name for what the service told the sender.
const char *errorNameOf(const QString &message)
{
    if (message == service::usedFromInsideMessage())
        return kUsedInsideError;
    if (message == service::tooLargeMessage())
        return kTooLargeError;
    return kFailedError;
}

} // namespace

// One ConvertText request waiting for its answer, and the pasteboard the
// service reads it from and puts the answer on. It is answered once; a
// request dropped unanswered (the program ending) gets an error, so its
// sender does not wait in vain.
class ServiceCall : public service::Pasteboard {
public:
    // Takes the reference the method-call handler was given; answering
    // gives it up.
    explicit ServiceCall(GDBusMethodInvocation *invocation) : m_invocation(invocation)
    {
        // The text stays where the request's message holds it, for as long
        // as the request waits.
        GVariant *text = g_variant_get_child_value(g_dbus_method_invocation_get_parameters(invocation), 0);
        gsize length = 0;
        const gchar *bytes = g_variant_get_string(text, &length);
        m_text = std::string_view(bytes, length);
        g_variant_unref(text);
    }
    ~ServiceCall() override
    {
        if (m_invocation)
            fail(kFailedError, QStringLiteral("Spinacz riraza zakończył pracę, zanim przekształcił tekst. "
                                              "Uruchom go i\u00A0spróbuj ponownie."));
    }
    ServiceCall(const ServiceCall &) = delete;
    ServiceCall &operator=(const ServiceCall &) = delete;

    // The request's text, valid UTF-8 without U+0000 as the bus carries it.
    std::string_view text() const { return m_text; }
    bool answered() const { return m_invocation == nullptr; }
    // The bytes of the text handed back.
    std::size_t answerBytes() const { return m_answerBytes; }

    // What the service is told of the request before it reads it, and the
    // token an answer holds until the bus has taken it.
    void serveAs(std::size_t largest, bool fromInside, std::shared_ptr<const bool> sending)
    {
        m_largest = largest;
        m_fromInside = fromInside;
        m_sending = std::move(sending);
    }

    std::string_view stringForType(const QString &type) const override
    {
        return type == service::NSPasteboardTypeString ? m_text : std::string_view();
    }
    void clearContents() override { m_text = {}; }
    bool setStringForType(service::Text utf8, const QString &type) override
    {
        if (answered() || type != service::NSPasteboardTypeString || utf8->size() > m_largest)
            return false;
        reply(utf8);
        return true;
    }
    void afterAnswer(std::function<void()> step) override { m_afterAnswer = std::move(step); }
    std::size_t largestString() const override { return m_largest; }
    bool cameFromInside() const override { return m_fromInside; }

    // Holds a copy of the sending token until the bus has taken the answer.
    void reply(const service::Text &utf8)
    {
        m_answerBytes = utf8->size();
        // The answer's body is the string with its closing NUL, which a
        // string always keeps after its bytes, wrapped where it is; GDBus
        // copies it into the message it sends, and keeps the wrapping, and
        // with it the text, until that message has been written.
        struct Kept {
            service::Text text;
            std::shared_ptr<const bool> sending;
            std::function<void()> afterAnswer;
        };
        // Let go on the bus's worker thread, once the message is written.
        auto *kept = new Kept{utf8, m_sending, std::exchange(m_afterAnswer, nullptr)};
        platform::handedOver(kept);
        GBytes *body = g_bytes_new_with_free_func(
            utf8->c_str(), gsize(utf8->size()) + 1,
            [](gpointer data) {
                platform::takenOver(data);
                const std::unique_ptr<Kept> kept(static_cast<Kept *>(data));
                if (kept->afterAnswer)
                    kept->afterAnswer();
            },
            kept);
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
    std::string_view m_text;
    std::size_t m_largest = 0;
    bool m_fromInside = false;
    std::size_t m_answerBytes = 0;
    std::shared_ptr<const bool> m_sending;
    std::function<void()> m_afterAnswer;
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

// Runs on the serving thread, which never converts: a request is taken
// there as it arrives, an activation is handed to the program's event loop
// and answered once it has been carried out there.
void onMethodCall(GDBusConnection *, const gchar *, const gchar *, const gchar *interfaceName, const gchar *methodName,
                  GVariant *parameters, GDBusMethodInvocation *invocation, gpointer userData)
{
    // The host outlives its serving thread.
    auto *host = static_cast<ServicesHost *>(userData);
    if (g_str_equal(methodName, "ConvertText")) {
        host->takeRequest(std::make_shared<ServiceCall>(invocation));
    } else if (g_str_equal(interfaceName, kApplicationInterface) && g_str_equal(methodName, "Activate")) {
        GVariant *dictionary = g_variant_get_child_value(parameters, 0);
        const QVariantMap data = platformDataOf(dictionary);
        g_variant_unref(dictionary);
        host->takeActivation(invocation, data);
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "no such method");
    }
}

const GDBusInterfaceVTable kVTable = {onMethodCall, nullptr, nullptr, {}};

// How long a question to the bus daemon itself may take, as long as the
// bus library's own default; it answers for a connection whatever the
// process behind it is doing, and only a loaded bus is slow to.
constexpr int kDaemonCallMs = 25000;

// A call to the bus daemon; nullptr with the failure in error.
GVariant *busDaemonCall(GDBusConnection *connection, const char *method, GVariant *parameters, const char *answer,
                        int timeoutMs, GError **error)
{
    return g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(answer),
                                       G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, error);
}

// The unique name of the connection that holds the program's name: empty
// when none does, nothing when the bus did not say (why, when given, then
// says what it said).
std::optional<QByteArray> holderOfTheName(GDBusConnection *connection, QString *why = nullptr)
{
    GError *failure = nullptr;
    GVariant *reply = busDaemonCall(connection, "GetNameOwner", g_variant_new("(s)", busnames::kBusName), "(s)",
                                    kDaemonCallMs, &failure);
    if (!reply) {
        gchar *remote = g_dbus_error_get_remote_error(failure);
        const bool free = qstrcmp(remote, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0;
        g_free(remote);
        const QString message = sessionbus::takeMessage(failure);
        if (free)
            return QByteArray();
        if (why)
            *why = message;
        return std::nullopt;
    }
    const gchar *owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    const QByteArray holder(owner);
    g_variant_unref(reply);
    return holder;
}

// Whether the connection of that unique name still holds the program's
// name: it has not left the bus, nor given the name up as its end began.
// Unknown counts as still held: the launch then says it did not answer.
bool stillHoldsTheName(GDBusConnection *connection, const QByteArray &uniqueName)
{
    const std::optional<QByteArray> holder = holderOfTheName(connection);
    return !holder || *holder == uniqueName;
}

// The process behind that unique name, as the bus daemon knows it; 0 when
// it does not say.
pid_t processOf(GDBusConnection *connection, const QByteArray &uniqueName)
{
    GVariant *reply = busDaemonCall(connection, "GetConnectionUnixProcessID",
                                    g_variant_new("(s)", uniqueName.constData()), "(u)", kDaemonCallMs, nullptr);
    guint32 pid = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    }
    return pid_t(pid);
}

// Whether that process has been stopped (by a signal or a debugger): it
// answers nothing until it is continued. Unknown counts as running.
bool isStopped(pid_t pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold anything, the state follows
    // its last parenthesis.
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state == 'T' || state == 't';
}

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
    // Activations not carried out are refused once the name has gone, so
    // that their launches take it.
    endServing();
    unregister();
    {
        const std::lock_guard lock(m_serviceLock);
        m_service = nullptr;
    }
    // No request arrives after this; then waits for a request being
    // converted. What the converting thread left queued runs here, and finds
    // no service. The threads themselves go with the host, stopped.
    if (m_thread)
        m_thread->stop();
    if (m_converter)
        m_converter->stop();
    // Requests not carried out are told so while the connection is open.
    m_queue.clear();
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

void ServicesHost::registerObjects()
{
    // Calls to the objects are served on the thread they were registered on.
    std::promise<void> registered;
    m_thread->invoke([this, &registered] {
        GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        const QByteArray path = kObjectPath.toUtf8();
        for (GDBusInterfaceInfo **interface = node->interfaces; *interface; ++interface) {
            const unsigned id = g_dbus_connection_register_object(m_connection, path.constData(), *interface, &kVTable,
                                                                  this, nullptr, nullptr);
            if (id)
                m_registrations.push_back(id);
        }
        g_dbus_node_info_unref(node);
        registered.set_value();
    });
    registered.get_future().wait();
}

ServicesHost::Start ServicesHost::start(const QVariantMap &platformData, bool askToComeForward)
{
    QString why;
    m_connection = sessionbus::connect(m_address, &why);
    if (!m_connection) {
        GEMDOS::DebugLog(QStringLiteral("D-Bus: brak magistrali sesji, bez usługi i bez jednej kopii"));
        return Start::NoBus;
    }
    m_converter = std::make_unique<sessionbus::ServingThread>([] {});
    m_thread = std::make_unique<sessionbus::ServingThread>([] {});

    // A holder that leaves before it answers frees the name; it is claimed
    // again, a few times at most (other launches may take it in between).
    constexpr int kClaims = 3;
    for (int claim = 1;; ++claim) {
        // The objects first, so a request that comes with the name finds them.
        registerObjects();
        GError *failure = nullptr;
        GVariant *reply = busDaemonCall(m_connection, "RequestName",
                                        g_variant_new("(su)", busnames::kBusName, 0x4u /* DO_NOT_QUEUE */), "(u)", -1,
                                        &failure);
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

        // Another instance runs: it comes forward, this one goes. Waits for
        // the answer, so the request has gone out before this process ends.
        unregister();
        if (!askToComeForward)
            return Start::Forwarded;
        switch (this->askToComeForward(platformData)) {
        case Forward::Came:
            return Start::Forwarded;
        case Forward::NoAnswer:
            GEMDOS::DebugLog(QStringLiteral("D-Bus: pierwsza kopia nie odpowiada: ") + m_noAnswerReason);
            return Start::NoAnswer;
        case Forward::Gone:
            if (claim < kClaims)
                continue;
            m_noAnswerReason = QStringLiteral("kolejne procesy zajmowały nazwę i\u00A0kończyły pracę");
            GEMDOS::DebugLog(QStringLiteral("D-Bus: pierwsza kopia nie odpowiada: ") + m_noAnswerReason);
            return Start::NoAnswer;
        }
    }
}

ServicesHost::Forward ServicesHost::askToComeForward(const QVariantMap &platformData)
{
    // The holder is asked by its unique name: should it leave, the bus
    // answers for it at once, and a process that takes the name meanwhile
    // is not mistaken for it.
    const std::optional<QByteArray> holder = holderOfTheName(m_connection, &m_noAnswerReason);
    if (!holder)
        return Forward::NoAnswer;
    if (holder->isEmpty())
        return Forward::Gone;
    const QByteArray owner = *holder;
    const pid_t pid = processOf(m_connection, owner);

    // The call goes out and is answered on the bus's own thread; its end is
    // read here, where the local loop lets the launch speak meanwhile.
    struct Outcome {
        std::mutex lock;
        bool ended = false;
        bool answered = false;
        GError *failure = nullptr;
        ~Outcome()
        {
            if (failure)
                g_error_free(failure);
        }
    };
    const auto outcome = std::make_shared<Outcome>();
    GCancellable *cancellable = g_cancellable_new();
    g_object_ref(cancellable);
    const QByteArray path = kObjectPath.toUtf8();
    m_thread->invoke([connection = m_connection, owner, path, platformData, cancellable, outcome, giveUp = m_giveUpMs] {
        g_dbus_connection_call(
            connection, owner.constData(), path.constData(), kApplicationInterface, "Activate",
            g_variant_new("(@a{sv})", busPlatformData(platformData)), nullptr, G_DBUS_CALL_FLAGS_NONE, giveUp,
            cancellable,
            [](GObject *source, GAsyncResult *result, gpointer data) {
                const std::unique_ptr<std::shared_ptr<Outcome>> kept(static_cast<std::shared_ptr<Outcome> *>(data));
                Outcome &ending = **kept;
                GError *failure = nullptr;
                GVariant *answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
                if (answer)
                    g_variant_unref(answer);
                const std::lock_guard lock(ending.lock);
                ending.ended = true;
                ending.answered = answer != nullptr;
                ending.failure = failure;
            },
            new std::shared_ptr<Outcome>(outcome));
        g_object_unref(cancellable);
    });

    // Read a few times a second: whether it ended, whether the holder's
    // process has been stopped, and when to say that it is busy.
    QEventLoop loop;
    QTimer look;
    look.setInterval(50);
    QElapsedTimer waited, stopped;
    waited.start();
    bool saidBusy = false, givenUp = false;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        {
            const std::lock_guard lock(outcome->lock);
            if (outcome->ended) {
                loop.quit();
                return;
            }
        }
        if (!isStopped(pid))
            stopped.invalidate();
        else if (!stopped.isValid())
            stopped.start();
        if (stopped.isValid() && waited.elapsed() >= m_busyNoticeMs && stopped.elapsed() >= m_busyNoticeMs / 2) {
            givenUp = true;
            loop.quit();
            return;
        }
        if (!saidBusy && waited.elapsed() >= m_busyNoticeMs && !stopped.isValid()) {
            saidBusy = true;
            if (onBusy)
                onBusy();
        }
    });
    look.start();
    loop.exec();
    look.stop();

    Forward forward = Forward::NoAnswer;
    if (givenUp) {
        m_noAnswerReason = QStringLiteral("proces %1 jest zatrzymany").arg(pid);
    } else {
        const std::lock_guard lock(outcome->lock);
        if (outcome->answered)
            forward = Forward::Came;
        else if (g_error_matches(outcome->failure, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            m_noAnswerReason = QStringLiteral("brak odpowiedzi w\u00A0ciągu %1\u00A0s").arg(m_giveUpMs / 1000);
        else if (!stillHoldsTheName(m_connection, owner))
            forward = Forward::Gone;
        else
            m_noAnswerReason = sessionbus::takeMessage(std::exchange(outcome->failure, nullptr));
    }
    // A call still on its way ends on the bus's thread.
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    return forward;
}

void ServicesHost::setServicesProvider(service::TextService *service)
{
    const unsigned handOver = ++m_handOvers;
    if (!service) {
        {
            const std::lock_guard lock(m_serviceLock);
            m_service = nullptr;
        }
        // A request being converted with the service before is done.
        const std::lock_guard converting(m_convertLock);
        return;
    }
    // Handed over from the event loop after the step that set it, once the
    // program has opened (its settings read, its main window open); the
    // requests that waited are then answered on the converting thread,
    // before any that comes later.
    QMetaObject::invokeMethod(
        this,
        [this, service, handOver] {
            if (handOver != m_handOvers)
                return;
            service->update();
            {
                const std::lock_guard lock(m_serviceLock);
                m_service = service;
            }
            if (m_converter)
                m_converter->invoke([this] { serveQueued(); });
        },
        Qt::QueuedConnection);
}

void ServicesHost::endServing()
{
    const std::lock_guard lock(m_endingLock);
    if (m_ending || !m_connection)
        return;
    m_ending = true;
    // Sent before any refusal can be: the bus daemon carries out what one
    // connection sends in order, so a launch told no finds the name free.
    // Nothing waits for its answer.
    g_dbus_connection_call(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", g_variant_new("(s)", busnames::kBusName), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    // The loop carries out none of the activations handed to it from now
    // on: each is refused, and its launch becomes the program.
    for (const auto &[number, invocation] : std::exchange(m_activations, {}))
        refuseAsEnding(invocation);
}

void ServicesHost::takeActivation(GDBusMethodInvocation *invocation, const QVariantMap &platformData)
{
    // Kept or refused under the lock: an activation is either handed over
    // before the loop is told to end, and then refused by endServing if its
    // turn has not come by then, or refused here.
    const std::lock_guard lock(m_endingLock);
    if (m_ending) {
        refuseAsEnding(invocation);
        return;
    }
    const quint64 number = ++m_activationsTaken;
    m_activations.emplace(number, invocation);
    platform::runOn(this, [this, number, platformData] { carryOutActivation(number, platformData); });
}

void ServicesHost::carryOutActivation(quint64 number, const QVariantMap &platformData)
{
    {
        // Refused as the end began: an ending program shows no window.
        const std::lock_guard lock(m_endingLock);
        if (!m_activations.contains(number))
            return;
    }
    const bool carriedOut = activate(platformData);
    GDBusMethodInvocation *invocation = nullptr;
    {
        // The end may have begun while the window came forward (an alert of
        // its own, a failure's report): the launch was refused then.
        const std::lock_guard lock(m_endingLock);
        auto kept = m_activations.extract(number);
        if (kept.empty())
            return;
        invocation = kept.mapped();
    }
    // A window that failed to come (the failure is reported here) is told
    // to the launch, which says why the program did not come forward.
    if (carriedOut)
        g_dbus_method_invocation_return_value(invocation, nullptr);
    else
        g_dbus_method_invocation_return_dbus_error(invocation, kFailedError,
                                                   "pokazanie okna programu nie powiodło się");
}

// Under m_endingLock, once the name has been given up.
void ServicesHost::refuseAsEnding(GDBusMethodInvocation *invocation)
{
    g_dbus_method_invocation_return_dbus_error(invocation, kFailedError, endingMessage().toUtf8().constData());
}

void ServicesHost::takeRequest(const std::shared_ptr<ServiceCall> &call)
{
    {
        const std::lock_guard lock(m_endingLock);
        if (m_ending) {
            call->fail(kFailedError, endingMessage());
            return;
        }
    }
    // The answer is at least as long as the text: told at once.
    if (qsizetype(call->text().size()) > m_largestAnswer) {
        call->fail(kTooLargeError, service::tooLargeMessage());
        return;
    }
    // Inside or not as the request arrives: the focus may have gone to one
    // of our windows by the time its turn comes. One that arrives before
    // there is a service came before the program had any window.
    Request request{call, false};
    {
        const std::lock_guard lock(m_serviceLock);
        if (m_service)
            request.fromInside = m_service->ourWindowHasTheFocus();
    }
    {
        const std::lock_guard lock(m_queueLock);
        m_queue.push_back(std::move(request));
        ++m_pendingCount;
    }
    m_converter->invoke([this] { serveQueued(); });
}

// On the converting thread: the requests that wait, in order, while there
// is a service to answer them.
void ServicesHost::serveQueued()
{
    const std::lock_guard converting(m_convertLock);
    for (;;) {
        service::TextService *service = nullptr;
        {
            const std::lock_guard lock(m_serviceLock);
            service = m_service;
        }
        if (!service)
            return;
        Request request;
        {
            const std::lock_guard lock(m_queueLock);
            if (m_queue.empty())
                return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
            --m_pendingCount;
        }
        serve(request, *service);
        request = {};
        // This thread serves one request at a time: with none waiting, none
        // is being served either.
        if (m_pendingCount == 0)
            service->allServed();
    }
}

// On the converting thread, with m_convertLock held.
void ServicesHost::serve(const Request &request, service::TextService &service)
{
    ServiceCall &call = *request.call;
    const std::size_t requestBytes = call.text().size();
    call.serveAs(std::size_t(m_largestAnswer), request.fromInside, m_answersSending);
    QString error;
    try {
        service.Event_ServiceInvoked(&call, QString(), error);
    } catch (...) {
        if (!call.answered())
            call.fail(kFailedError, QStringLiteral("Nie udało się przekształcić tekstu."));
        reportFailure(std::current_exception(), "ConvertText");
    }
    if (!call.answered()) {
        if (error.isEmpty())
            call.reply(std::make_shared<const std::string>(call.stringForType(service::NSPasteboardTypeString)));
        else
            call.fail(errorNameOf(error), error);
    }
    releaseMemoryWhenIdle(requestBytes + call.answerBytes());
}

// On the converting thread. The allocator keeps what large requests freed for
// later use, spread over the arenas of the threads that converted them;
// once requests of a few megabytes in all have rested for a second and
// their answers have gone out, it is given back to the system. Nothing waits
// for that, and a request that comes meanwhile puts it off.
void ServicesHost::releaseMemoryWhenIdle(std::size_t bytes)
{
    constexpr std::size_t kWorthReleasing = std::size_t{4} << 20;
    const unsigned served = ++m_served;
    m_bytesSinceRelease += bytes;
    if (m_bytesSinceRelease < kWorthReleasing)
        return;
    releaseMemoryAfterRest(served);
}

void ServicesHost::releaseMemoryAfterRest(unsigned served)
{
    constexpr unsigned kRestMs = 1000;
    m_converter->invokeAfter(kRestMs, [this, served] {
        if (served != m_served)
            return;
        // An answer holds its text until the bus has taken it, which after
        // a burst of large requests takes a few seconds more.
        if (m_answersSending.use_count() > 1) {
            releaseMemoryAfterRest(served);
            return;
        }
        m_bytesSinceRelease = 0;
        platform::giveFreedMemoryBack();
    });
}

void ServicesHost::reportFailure(std::exception_ptr failure, const char *entry)
{
    platform::runOn(this, [this, failure, entry] {
        if (onFailure)
            onFailure(failure, entry);
    });
}

bool ServicesHost::activate(const QVariantMap &platformData)
{
    try {
        if (onActivate)
            onActivate(platformData);
        return true;
    } catch (...) {
        if (onFailure)
            onFailure(std::current_exception(), "Activate");
        return false;
    }
}
