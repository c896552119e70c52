// The text service of the running program (on a display of its own without
// a window manager, so its main window never takes the focus from the
// caller) on a private session bus, beside a bare echo server on the same bus:
// - a ConvertText round trip of 2 MB of Polish text, with a 2 MB echo timed
//   next to it in each iteration (target: ratio within 2);
// - the program's resident memory after 30 requests of 5 MB each (goal:
//   rss_MB at most 200).
// The main window takes each result after the answer; an iteration waits for
// that outside the timing, with a small request that queues behind it.
#include "service/SessionBus.h"
#include "tests/support/PrivateBus.h"

#include "service/Gio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <random>

namespace {

const char kEchoName[] = "pl.riraza.SpinaczBenchEcho";

// Polish prose as another program would send it: plain spaces after the
// one-letter words, hyphens in terms, paragraphs of a few hundred bytes.
QByteArray polishText(qsizetype bytes)
{
    static const char *const words[] = {"tekst", "składu", "spacja", "twarda", "łączy", "wyrazy", "jednoliterowe",
                                        "następnym", "zdania", "książka", "strona", "wiersz", "koniec", "żółty",
                                        "gęś", "źdźbło", "trawy", "między", "pierwszym", "drugim", "Wi-Fi"};
    static const char *const joined[] = {"i", "w", "z", "o", "a", "u", "W", "Z"};
    std::mt19937 random(20261214);
    QByteArray text;
    qsizetype paragraph = 0;
    while (text.size() < bytes) {
        const bool oneLetter = random() % 10 < 3;
        text += oneLetter ? joined[random() % std::size(joined)] : words[random() % std::size(words)];
        paragraph += 8;
        text += paragraph > 400 + qsizetype(random() % 400) ? '\n' : ' ';
        if (text.endsWith('\n'))
            paragraph = 0;
    }
    return text;
}

// A method call that returns its one string; nullptr when it failed.
GVariant *callWithText(GDBusConnection *connection, const char *name, const char *path, const char *interface,
                       const char *method, const QByteArray &text)
{
    return g_dbus_connection_call_sync(connection, name, path, interface, method,
                                       g_variant_new("(s)", text.constData()), G_VARIANT_TYPE("(s)"),
                                       G_DBUS_CALL_FLAGS_NONE, 600000, nullptr, nullptr);
}

bool nameHasOwner(GDBusConnection *connection, const char *name)
{
    GVariant *reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

// The bus, a client connection, the echo server and the program.
class Stage {
public:
    Stage()
    {
        QString why;
        client = sessionbus::connect(bus.address(), &why);
        echo = sessionbus::connect(bus.address(), &why);
        if (!client || !echo)
            return;
        m_echoThread = std::make_unique<sessionbus::ServingThread>([this] {
            static const char xml[] = "<node><interface name='pl.riraza.SpinaczBenchEcho'><method name='Echo'>"
                                      "<arg type='s' direction='in'/><arg type='s' direction='out'/>"
                                      "</method></interface></node>";
            GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(xml, nullptr);
            static const GDBusInterfaceVTable vtable = {
                [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                   GVariant *parameters, GDBusMethodInvocation *invocation, gpointer) {
                    g_dbus_method_invocation_return_value(invocation, parameters);
                },
                nullptr, nullptr, {}};
            g_dbus_connection_register_object(echo, "/echo", node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
            g_dbus_node_info_unref(node);
        });
        GVariant *owned = g_dbus_connection_call_sync(
            echo, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", kEchoName, 0x4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        if (owned)
            g_variant_unref(owned);
    }
    ~Stage()
    {
        stopProgram();
        m_echoThread.reset();
        for (GDBusConnection *c : {client, echo}) {
            if (c) {
                g_dbus_connection_close_sync(c, nullptr, nullptr);
                g_object_unref(c);
            }
        }
    }

    // A fresh instance of the program on the bus; false when it did not come.
    bool startProgram()
    {
        stopProgram();
        QDir(m_config.path()).mkpath(QStringLiteral("pl.riraza.Spinacz"));
        QFile store(m_config.filePath(QStringLiteral("pl.riraza.Spinacz/preferences.json")));
        if (!store.open(QIODevice::WriteOnly))
            return false;
        store.write(R"({"checkForUpdates": "0"})");
        store.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral("xvfb-run"),
                        {QStringLiteral("-a"), QStringLiteral(SPINACZ_PROGRAM), QStringLiteral("--bus-activated")});
        for (int i = 0; i < 800 && m_program.state() != QProcess::NotRunning; ++i) {
            if (nameHasOwner(client, "pl.riraza.Spinacz")) {
                m_pid = ownerPid();
                return m_pid > 0 && waitForProgram();
            }
            QThread::msleep(25);
        }
        return false;
    }
    void stopProgram()
    {
        if (m_program.state() == QProcess::NotRunning)
            return;
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
        if (!m_program.waitForFinished(30000))
            m_program.kill();
        m_program.waitForFinished(5000);
        m_pid = 0;
    }

    GVariant *convert(const QByteArray &text)
    {
        return callWithText(client, "pl.riraza.Spinacz", "/pl/riraza/Spinacz", "pl.riraza.Spinacz.Services",
                            "ConvertText", text);
    }
    GVariant *echoed(const QByteArray &text)
    {
        return callWithText(client, kEchoName, "/echo", kEchoName, "Echo", text);
    }
    // Returns once the program has carried out everything queued before.
    bool waitForProgram()
    {
        GVariant *reply = convert("a");
        if (reply)
            g_variant_unref(reply);
        return reply;
    }
    // The program's resident memory in megabytes.
    double residentMegabytes() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        return -1;
    }

    PrivateBus bus;
    GDBusConnection *client = nullptr;
    GDBusConnection *echo = nullptr;

private:
    // The process that owns the program's name.
    qint64 ownerPid()
    {
        GVariant *reply = g_dbus_connection_call_sync(
            client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", "pl.riraza.Spinacz"), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        guint32 pid = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &pid);
            g_variant_unref(reply);
        }
        return pid;
    }

    std::unique_ptr<sessionbus::ServingThread> m_echoThread;
    qint64 m_pid = 0;
    QTemporaryDir m_config;
    QProcess m_program;
};

std::unique_ptr<Stage> g_stage;

double secondsOf(const std::function<GVariant *()> &call, bool &ok)
{
    const auto start = std::chrono::steady_clock::now();
    GVariant *reply = call();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ok = reply != nullptr;
    if (reply)
        g_variant_unref(reply);
    return took.count();
}

void BM_ConvertTextRoundTrip2MB(benchmark::State &state)
{
    if (!g_stage->client || !g_stage->startProgram()) {
        state.SkipWithError("no bus or no program");
        return;
    }
    const QByteArray text = polishText(2 << 20);
    double echoTotal = 0, convertTotal = 0;
    for (auto _ : state) {
        bool ok = false;
        echoTotal += secondsOf([&] { return g_stage->echoed(text); }, ok);
        const double convert = secondsOf([&] { return g_stage->convert(text); }, ok);
        if (!ok || !g_stage->waitForProgram()) {
            state.SkipWithError("a call failed");
            return;
        }
        convertTotal += convert;
        state.SetIterationTime(convert);
    }
    state.counters["echo_ms"] = benchmark::Counter(echoTotal * 1000 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(convertTotal / echoTotal);
    g_stage->stopProgram();
}
BENCHMARK(BM_ConvertTextRoundTrip2MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ResidentMemoryAfter30Requests5MB(benchmark::State &state)
{
    if (!g_stage->client || !g_stage->startProgram()) {
        state.SkipWithError("no bus or no program");
        return;
    }
    const QByteArray text = polishText(5 << 20);
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            GVariant *reply = g_stage->convert(text);
            if (!reply) {
                state.SkipWithError("a call failed");
                return;
            }
            g_variant_unref(reply);
        }
        g_stage->waitForProgram();
    }
    state.counters["rss_MB"] = benchmark::Counter(g_stage->residentMegabytes());
    g_stage->stopProgram();
}
BENCHMARK(BM_ResidentMemoryAfter30Requests5MB)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_stage = std::make_unique<Stage>();
    benchmark::RunSpecifiedBenchmarks();
    g_stage.reset();
    benchmark::Shutdown();
    return 0;
}
