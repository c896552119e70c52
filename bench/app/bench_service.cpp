// The text service of the running program (on a display of its own without
// a window manager, so its main window never takes the focus from the
// caller) on a private session bus, beside a bare echo server on the same bus:
// - a ConvertText round trip of 2 MB of Polish text, with a 2 MB echo timed
//   next to it in each iteration (goal: ratio within 1.3);
// - the program's resident memory after 30 requests of 5 MB each (goal:
//   rss_MB at most 200);
// - a burst of 200 and one of 1,000 callers at once, texts of 10 B to 1 MB,
//   each in a fresh program, and the two one after the other in the same
//   program, also after a request of 20 MB: every answer the same as the
//   text's answer alone (exact = 1), a small call right after the burst
//   (goal: small_call_ms within 500), how long the program still works
//   after it (its processor time last grew busy_after_s later; goal: the
//   window quiet within 10 s, so under 10) and the resident memory 10 s
//   later (goal: rss_MB_10s at most 150, whatever came before);
// - a request of 125,000,000 bytes whose answer would not fit in a message of
//   the bus: how soon it is refused and the program's peak memory meanwhile,
//   in copies of the request (goal: peak_copies within about 3);
// - a termination signal right after requests of 30, 10 and 30 MB: the time
//   from the signal to the program's end, its settings saved (goal: end_ms
//   within 1000);
// - a result of 30 MB of short lines in the main window, then the window
//   closed by Ctrl+W: the resident memory with the text shown, and 3 s and
//   10 s after the close (goal: rss_MB_10s at most 80), beside a fresh
//   program's.
// The main window takes each result after the answer; an iteration waits for
// the program to go quiet outside the timing. The round trips follow one
// another within a second, as a script's calls would, before the program
// gives the memory they freed back to the system.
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
#include <thread>
#include <vector>

namespace {

const char kEchoName[] = "pl.riraza.SpinaczBenchEcho";

// Polish prose as another program would send it: plain spaces after the
// one-letter words, hyphens in terms, paragraphs of a few hundred bytes.
QByteArray polishText(qsizetype bytes)
{
    static const char *const words[] = {"tekst",         "składu",    "spacja", "twarda",  "łączy",  "wyrazy",
                                        "jednoliterowe", "następnym", "zdania", "książka", "strona", "wiersz",
                                        "koniec",        "żółty",     "gęś",    "źdźbło",  "trawy",  "między",
                                        "pierwszym",     "drugim",    "Wi-Fi"};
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

// Short lines of a few words, as a converted list or a log: the most
// paragraphs for their size.
QByteArray shortLines(qsizetype bytes)
{
    static const char *const words[] = {"tekst",  "składu", "spacja", "twarda", "łączy", "wyrazy", "zdania",
                                        "strona", "wiersz", "koniec", "żółty",  "gęś",   "trawy",  "autor"};
    std::mt19937 random(20261215);
    QByteArray text;
    while (text.size() < bytes) {
        const int count = 2 + int(random() % 6);
        for (int i = 0; i < count; ++i) {
            if (i)
                text += ' ';
            text += words[random() % std::size(words)];
        }
        text += '\n';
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
    GVariant *reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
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
                [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *parameters,
                   GDBusMethodInvocation *invocation,
                   gpointer) { g_dbus_method_invocation_return_value(invocation, parameters); },
                nullptr,
                nullptr,
                {}};
            g_dbus_connection_register_object(echo, "/echo", node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
            g_dbus_node_info_unref(node);
        });
        GVariant *owned = g_dbus_connection_call_sync(echo, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", kEchoName, 0x4u), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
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
    // Returns once the program has used no processor time for a while (at
    // most a minute): it has carried out what the last answers left it, such
    // as putting a result into the main window.
    void waitForQuiet() const
    {
        long long before = processorTicks();
        int quiet = 0;
        for (int i = 0; i < 1200 && quiet < 4; ++i) {
            QThread::msleep(50);
            const long long now = processorTicks();
            quiet = now == before ? quiet + 1 : 0;
            before = now;
        }
    }
    // Sends the program a termination signal; the seconds until it has
    // ended, or a negative number when it did not end within a minute.
    double secondsToEndBySignal()
    {
        const auto start = std::chrono::steady_clock::now();
        if (m_pid <= 0 || ::kill(pid_t(m_pid), SIGTERM) != 0)
            return -1;
        // Ended once it is gone or a zombie for xvfb-run to reap.
        const auto ended = [this] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            const QByteArray line = stat.readAll();
            return line.isEmpty() || line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
        };
        while (!ended()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::minutes(1))
                return -1;
            QThread::usleep(500);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        m_program.waitForFinished(30000);
        m_pid = 0;
        return took.count();
    }
    // Closes the program's main window by Ctrl+W on its display, the
    // window given the focus first (there is no window manager); true once
    // the window has gone, within 10 s.
    bool closeMainWindow() const
    {
        QFile environment(QStringLiteral("/proc/%1/environ").arg(m_pid));
        if (!environment.open(QIODevice::ReadOnly))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QByteArray &entry : environment.readAll().split('\0'))
            for (const char *name : {"DISPLAY=", "XAUTHORITY="})
                if (entry.startsWith(name))
                    env.insert(QString::fromUtf8(entry.left(entry.indexOf('='))),
                               QString::fromUtf8(entry.mid(entry.indexOf('=') + 1)));
        const auto xdotool = [&](const QStringList &arguments) {
            QProcess run;
            run.setProcessEnvironment(env);
            run.start(QStringLiteral("xdotool"), arguments);
            if (!run.waitForFinished(10000)) {
                run.kill();
                run.waitForFinished();
                return QByteArray();
            }
            return run.exitCode() == 0 ? run.readAllStandardOutput().trimmed() : QByteArray();
        };
        const QStringList search = {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"),  QString::number(m_pid),
                                    QStringLiteral("--name"), QStringLiteral("^Spinacz riraza$")};
        const QByteArray window = xdotool(search).split('\n').value(0);
        if (window.isEmpty())
            return false;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+w")});
        for (int i = 0; i < 100; ++i) {
            if (xdotool(search).isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    // The program's resident memory in megabytes, and the most it has held.
    double residentMegabytes() const { return statusMegabytes("VmRSS:"); }
    // The processor time the program has used, all its threads, in ticks.
    long long processorTicks() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray line = stat.readAll();
        // After the name in parentheses: state is field 3, utime 14, stime 15.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.value(11).toLongLong() + fields.value(12).toLongLong();
    }
    double peakMegabytes() const { return statusMegabytes("VmHWM:"); }

    PrivateBus bus;
    GDBusConnection *client = nullptr;
    GDBusConnection *echo = nullptr;

private:
    double statusMegabytes(const QByteArray &field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024;
        return -1;
    }

    // The process that owns the program's name.
    qint64 ownerPid()
    {
        GVariant *reply = g_dbus_connection_call_sync(client, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                      g_variant_new("(s)", "pl.riraza.Spinacz"), G_VARIANT_TYPE("(u)"),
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
        if (!ok) {
            state.SkipWithError("a call failed");
            return;
        }
        g_stage->waitForQuiet();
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
        g_stage->waitForQuiet();
    }
    state.counters["rss_MB"] = benchmark::Counter(g_stage->residentMegabytes());
    g_stage->stopProgram();
}
BENCHMARK(BM_ResidentMemoryAfter30Requests5MB)->Unit(benchmark::kSecond)->Iterations(1);

// Calls sent at once, each on a connection of its own as separate programs
// would, answered in any order.
class Burst {
public:
    explicit Burst(const QString &address) : m_context(g_main_context_new()), m_address(address.toUtf8()) {}
    ~Burst()
    {
        for (GDBusConnection *c : m_connections) {
            g_dbus_connection_close_sync(c, nullptr, nullptr);
            g_object_unref(c);
        }
        g_main_context_unref(m_context);
    }

    // Answers (empty where the call failed), in the order of texts.
    std::vector<QByteArray> send(const std::vector<QByteArray> &texts)
    {
        g_main_context_push_thread_default(m_context);
        while (m_connections.size() < texts.size()) {
            GDBusConnection *c = g_dbus_connection_new_for_address_sync(
                m_address.constData(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (!c)
                break;
            m_connections.push_back(c);
        }
        std::vector<QByteArray> answers(texts.size());
        std::size_t left = std::min(texts.size(), m_connections.size());
        struct Pending {
            QByteArray *answer;
            std::size_t *left;
        };
        for (std::size_t i = 0; i < left; ++i) {
            g_dbus_connection_call(
                m_connections[i], "pl.riraza.Spinacz", "/pl/riraza/Spinacz", "pl.riraza.Spinacz.Services",
                "ConvertText", g_variant_new("(s)", texts[i].constData()), G_VARIANT_TYPE("(s)"),
                G_DBUS_CALL_FLAGS_NONE, 600000, nullptr,
                [](GObject *source, GAsyncResult *result, gpointer data) {
                    auto *pending = static_cast<Pending *>(data);
                    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                    if (reply) {
                        const gchar *text = nullptr;
                        g_variant_get(reply, "(&s)", &text);
                        *pending->answer = QByteArray(text);
                        g_variant_unref(reply);
                    }
                    --*pending->left;
                    delete pending;
                },
                new Pending{&answers[i], &left});
        }
        while (left > 0)
            g_main_context_iteration(m_context, TRUE);
        g_main_context_pop_thread_default(m_context);
        return answers;
    }

private:
    GMainContext *m_context;
    QByteArray m_address;
    std::vector<GDBusConnection *> m_connections;
};

// Texts of sizes spread evenly from 10 B to 1 MB, in a shuffled order: the
// same for every burst of that many callers.
std::vector<QByteArray> burstTexts(int callers)
{
    std::mt19937 random(25);
    std::vector<QByteArray> texts;
    for (int i = 0; i < callers; ++i)
        texts.push_back(polishText(10 + qsizetype(random() % (1 << 20))));
    return texts;
}

// One burst and what the program does after it.
struct BurstOutcome {
    std::vector<QByteArray> answers;
    double burst = 0, small = 0, resident = 0, busyAfter = 0;
    bool smallAnswered = false;
};

BurstOutcome burstOf(const std::vector<QByteArray> &texts)
{
    BurstOutcome outcome;
    Burst callers(g_stage->bus.address());
    const auto start = std::chrono::steady_clock::now();
    outcome.answers = callers.send(texts);
    outcome.burst = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.small = secondsOf([&] { return g_stage->convert("a kot"); }, outcome.smallAnswered);
    // The program's work after the last answer: the last moment within
    // the next 10 s at which its processor time still grew.
    const auto answered = std::chrono::steady_clock::now();
    auto lastBusy = answered;
    for (long long ticks = g_stage->processorTicks();
         std::chrono::steady_clock::now() - answered < std::chrono::seconds(10);) {
        QThread::msleep(50);
        const long long now = g_stage->processorTicks();
        if (now != ticks)
            lastBusy = std::chrono::steady_clock::now();
        ticks = now;
    }
    outcome.busyAfter = std::chrono::duration<double>(lastBusy - answered).count();
    outcome.resident = g_stage->residentMegabytes();
    return outcome;
}

// Whether each answer is what the text alone gets.
bool answersExact(const std::vector<QByteArray> &texts, const std::vector<QByteArray> &answers)
{
    bool exact = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        GVariant *alone = g_stage->convert(texts[i]);
        const gchar *text = nullptr;
        if (alone)
            g_variant_get(alone, "(&s)", &text);
        exact = exact && alone && answers[i] == QByteArray(text);
        if (alone)
            g_variant_unref(alone);
    }
    return exact;
}

// A burst of as many callers as the first argument says, and one of as many
// as the second after it in the same program (none when 0), after a request
// of as many megabytes as the third (none when 0), whose text the main
// window keeps in its Undo history; the counters tell of the last burst, and
// rss_MB_10s_before of the one before it. Answers are checked once all
// bursts are done, so the program holds nothing of the checks before a
// burst.
void BM_BurstOfCallers(benchmark::State &state)
{
    if (!g_stage->client || !g_stage->startProgram()) {
        state.SkipWithError("no bus or no program");
        return;
    }
    std::vector<std::vector<QByteArray>> texts;
    for (const int i : {0, 1})
        if (state.range(i) > 0)
            texts.push_back(burstTexts(int(state.range(i))));
    std::vector<BurstOutcome> outcomes;
    bool exact = true;
    for (auto _ : state) {
        if (const qsizetype large = qsizetype(state.range(2)) << 20) {
            GVariant *reply = g_stage->convert(polishText(large));
            if (!reply) {
                state.SkipWithError("the large call failed");
                return;
            }
            g_variant_unref(reply);
            g_stage->waitForQuiet();
        }
        for (const std::vector<QByteArray> &burst : texts) {
            outcomes.push_back(burstOf(burst));
            if (!outcomes.back().smallAnswered) {
                state.SkipWithError("the small call failed");
                return;
            }
        }
        for (std::size_t i = 0; i < texts.size(); ++i)
            exact = exact && answersExact(texts[i], outcomes[i].answers);
    }
    const BurstOutcome &last = outcomes.back();
    state.counters["burst_s"] = benchmark::Counter(last.burst);
    state.counters["small_call_ms"] = benchmark::Counter(last.small * 1000);
    state.counters["rss_MB_10s"] = benchmark::Counter(last.resident);
    if (outcomes.size() > 1)
        state.counters["rss_MB_10s_before"] = benchmark::Counter(outcomes[outcomes.size() - 2].resident);
    state.counters["busy_after_s"] = benchmark::Counter(last.busyAfter);
    state.counters["exact"] = benchmark::Counter(exact ? 1 : 0);
    g_stage->stopProgram();
}
BENCHMARK(BM_BurstOfCallers)
    ->ArgNames({"callers", "then", "first_MB"})
    ->Args({200, 0, 0})
    ->Args({1000, 0, 0})
    ->Args({200, 1000, 0})
    ->Args({200, 1000, 20})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_RefusedTooLarge125MB(benchmark::State &state)
{
    if (!g_stage->client || !g_stage->startProgram()) {
        state.SkipWithError("no bus or no program");
        return;
    }
    // Within the largest message, but every unit gains two hard spaces:
    // the answer would be 137.5 MB.
    const QByteArray unit = "w domu i w ogrodzie ";
    const QByteArray text = unit.repeated(125000000 / unit.size());
    g_stage->waitForQuiet();
    const double before = g_stage->residentMegabytes();
    double refused = 0;
    for (auto _ : state) {
        GError *error = nullptr;
        const auto start = std::chrono::steady_clock::now();
        GVariant *reply = g_dbus_connection_call_sync(g_stage->client, "pl.riraza.Spinacz", "/pl/riraza/Spinacz",
                                                      "pl.riraza.Spinacz.Services", "ConvertText",
                                                      g_variant_new("(s)", text.constData()), G_VARIANT_TYPE("(s)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 600000, nullptr, &error);
        refused = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gchar *name = error ? g_dbus_error_get_remote_error(error) : nullptr;
        const bool tooLarge = name && g_str_equal(name, "pl.riraza.Spinacz.Error.TooLarge");
        g_free(name);
        if (error)
            g_error_free(error);
        if (reply)
            g_variant_unref(reply);
        if (!tooLarge) {
            state.SkipWithError("not refused as too large");
            return;
        }
    }
    const double peak = g_stage->peakMegabytes() - before;
    state.counters["refused_s"] = benchmark::Counter(refused);
    state.counters["peak_MB"] = benchmark::Counter(peak);
    state.counters["peak_copies"] = benchmark::Counter(peak * 1024 * 1024 / double(text.size()));
    g_stage->stopProgram();
}
BENCHMARK(BM_RefusedTooLarge125MB)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EndBySignalAfterLargeRequests(benchmark::State &state)
{
    if (!g_stage->client) {
        state.SkipWithError("no bus");
        return;
    }
    const QByteArray unit = "w domu i kot ";
    double ended = 0;
    for (auto _ : state) {
        if (!g_stage->startProgram()) {
            state.SkipWithError("no program");
            return;
        }
        for (const int megabytes : {30, 10, 30}) {
            GVariant *reply = g_stage->convert(unit.repeated((qsizetype(megabytes) << 20) / unit.size()));
            if (!reply) {
                state.SkipWithError("a call failed");
                return;
            }
            g_variant_unref(reply);
        }
        ended = g_stage->secondsToEndBySignal();
        if (ended < 0) {
            state.SkipWithError("the program did not end within a minute");
            return;
        }
        state.SetIterationTime(ended);
    }
    state.counters["end_ms"] = benchmark::Counter(ended * 1000);
}
BENCHMARK(BM_EndBySignalAfterLargeRequests)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The program stays for other programs once its main window is closed: the
// text the window held, and what its documents took, go back to the system.
void BM_MemoryAfterWindowClosed30MB(benchmark::State &state)
{
    if (!g_stage->client || !g_stage->startProgram()) {
        state.SkipWithError("no bus or no program");
        return;
    }
    g_stage->waitForQuiet();
    const double fresh = g_stage->residentMegabytes();
    const QByteArray text = shortLines(30 << 20);
    double shown = 0, afterAMoment = 0, later = 0;
    for (auto _ : state) {
        GVariant *reply = g_stage->convert(text);
        if (!reply) {
            state.SkipWithError("the call failed");
            return;
        }
        g_variant_unref(reply);
        // The window has taken the result once the program is quiet.
        g_stage->waitForQuiet();
        shown = g_stage->residentMegabytes();
        if (!g_stage->closeMainWindow()) {
            state.SkipWithError("the main window did not close");
            return;
        }
        QThread::sleep(3);
        afterAMoment = g_stage->residentMegabytes();
        QThread::sleep(7);
        later = g_stage->residentMegabytes();
    }
    state.counters["rss_fresh_MB"] = benchmark::Counter(fresh);
    state.counters["rss_shown_MB"] = benchmark::Counter(shown);
    state.counters["rss_MB_3s"] = benchmark::Counter(afterAMoment);
    state.counters["rss_MB_10s"] = benchmark::Counter(later);
    g_stage->stopProgram();
}
BENCHMARK(BM_MemoryAfterWindowClosed30MB)->Unit(benchmark::kSecond)->Iterations(1);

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
