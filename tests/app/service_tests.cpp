#include "AppFixture.h"
#include "LateHolder.h"

#include "app/ServiceProvider.h"
#include "service/ServicesHost.h"
#include "service/SessionBus.h"
#include "client/UslugaClient.h"
#include "platform/LaunchFeedback.h"
#include "tests/support/OwnDisplay.h"
#include "tests/support/PrivateBus.h"

#include "service/Gio.h"
#include "platform/ThreadHandOver.h"
#include "tests/support/BusyPool.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <QThread>
#include <QThreadPool>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <semaphore>
#include <stdexcept>
#include <thread>

namespace {

// A requester's pasteboard: starts with the selection and one more type.
class FakePasteboard : public service::Pasteboard {
public:
    std::string_view stringForType(const QString &type) const override
    {
        const auto it = items.find(type);
        return it == items.end() ? std::string_view() : std::string_view(it->second);
    }
    void clearContents() override { items.clear(); }
    bool setStringForType(service::Text utf8, const QString &type) override
    {
        if (utf8->size() > largestString())
            return false;
        items[type] = *utf8;
        answerGoneOut = std::exchange(afterAnswered, nullptr);
        if (answerGoesOutAtOnce)
            letAnswerGoOut();
        return true;
    }
    void afterAnswer(std::function<void()> step) override { afterAnswered = std::move(step); }
    std::size_t largestString() const override { return largest; }
    bool cameFromInside() const override { return false; }

    // What the bus does once it has written the answer out.
    void letAnswerGoOut()
    {
        if (answerGoneOut)
            std::exchange(answerGoneOut, nullptr)();
    }

    std::map<QString, std::string> items;
    std::size_t largest = 1000;
    bool answerGoesOutAtOnce = true;
    std::function<void()> afterAnswered, answerGoneOut;
};

// One of our windows holding the keyboard focus.
std::unique_ptr<QWidget> focusedWindow()
{
    auto w = std::make_unique<QWidget>();
    w->show();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == w->windowHandle(); }, 5000));
    return w;
}

// The program's service, with the quiet time after the refusal's alert
// chosen by the test.
class TestedProvider : public MyNSServiceProviderMBS {
public:
    using MyNSServiceProviderMBS::setQuietAfterAlert;
};

class Service : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        windows->installAll();
        prefs::g.addNonBreakingSpaces = true;
        prefs::g.spinajZnaki = true;
        provider.hideApplication = [this] { order.push_back("hide"); };
        // The main window a request opens leaves the focus where it is, as
        // on a desktop (the offscreen platform gives any other new window
        // the focus).
        app->windows.winMain = [this]() -> QWidget * {
            // A closed window counts as gone at once.
            if (!mainWindow || !mainWindow->isVisible()) {
                mainWindow = new QWidget(nullptr, Qt::ToolTip);
                mainWindow->setAttribute(Qt::WA_DeleteOnClose);
                mainWindow->show();
                ++mainWindowsOpened;
            }
            return mainWindow;
        };
        app->windows.setMainText = [this](QWidget *, const QString &text) {
            order.push_back("text");
            mainText = text;
        };
        pboard.items = {{service::NSPasteboardTypeString, "w domu"}, {QStringLiteral("text/html"), "<b>w domu</b>"}};
    }

    // A request as the serving thread makes it, with the settings the event
    // loop would have taken by then, and none after it.
    void invoke()
    {
        provider.update();
        QString error;
        provider.Event_ServiceInvoked(&pboard, QStringLiteral("user data"), error);
        provider.allServed();
        EXPECT_TRUE(error.isEmpty());
    }

    void TearDown() override
    {
        delete mainWindow.data();
        AppFixture::TearDown();
    }

    TestedProvider provider;
    FakePasteboard pboard;
    std::vector<std::string> order;
    QString mainText;
    QPointer<QWidget> mainWindow;
    int mainWindowsOpened = 0;
};

const QString kConverted = QStringLiteral("w\u00A0domu");
const std::string kConvertedUtf8 = "w\u00A0domu";

TEST_F(Service, HandsBackOnlyTheResultThenShowsIt)
{
    invoke();
    EXPECT_EQ(pboard.items, (std::map<QString, std::string>{{service::NSPasteboardTypeString, kConvertedUtf8}}));
    EXPECT_EQ(journalLines(),
              (QStringList{QStringLiteral("Usługa: tak?"), QStringLiteral("Usługa: próbuję tekstu\u2026"),
                           QStringLiteral("Usługa: jest tekst!"), QStringLiteral("Usługa: oddajemy\u2026")}));
    EXPECT_TRUE(order.empty()) << "the requester is answered before the main window changes";
    EXPECT_EQ(mainWindowsOpened, 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !order.empty(); }, 20000));
    EXPECT_EQ(mainText, kConverted);
    EXPECT_EQ(mainWindowsOpened, 1) << "a closed main window opens with the result";
    EXPECT_EQ(order, std::vector<std::string>{"text"});

    // A main window closed between the answer and its turn opens again:
    // the result is not lost.
    pboard.items = {{service::NSPasteboardTypeString, "a kot"}};
    invoke();
    mainWindow->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainText == QStringLiteral("a\u00A0kot"); }, 20000));
    EXPECT_EQ(mainWindowsOpened, 2);
}

// The main window takes a result only once its answer has gone out in full:
// nothing of it competes with the answer on its way to the requester.
TEST_F(Service, TheMainWindowWaitsForTheAnswerToGoOut)
{
    pboard.answerGoesOutAtOnce = false;
    invoke();
    ASSERT_TRUE(pboard.answerGoneOut) << "the step waits for the answer";
    // Whatever was handed on would have reached the event loop by now.
    ASSERT_TRUE(platform::workPool()->waitForDone(20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.empty()) << "taken before its answer went out";

    pboard.letAnswerGoOut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainText == kConverted; }, 20000));
    EXPECT_EQ(order, std::vector<std::string>{"text"});
}

// A service that goes hands nothing more to the main window: neither a
// result whose answer goes out after it has gone, nor one it was reading.
TEST_F(Service, NothingReachesTheMainWindowAfterTheServiceHasGone)
{
    const std::vector<std::pair<const char *, bool>> cases = {
        {"the answer goes out after the service has gone", false},
        {"the service goes while the result is read", true},
    };
    for (const auto &[name, answerGoesOutAtOnce] : cases) {
        SCOPED_TRACE(name);
        order.clear();
        pboard.items = {{service::NSPasteboardTypeString, "w domu"}};
        pboard.answerGoesOutAtOnce = answerGoesOutAtOnce;
        {
            MyNSServiceProviderMBS gone;
            QString error;
            gone.Event_ServiceInvoked(&pboard, QStringLiteral("user data"), error);
            gone.allServed();
            EXPECT_TRUE(error.isEmpty());
        }
        pboard.letAnswerGoOut();
        // Whatever was handed on would have reached the event loop by now.
        ASSERT_TRUE(platform::workPool()->waitForDone(20000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(order.empty());
        EXPECT_EQ(mainWindowsOpened, 0);
    }

    // The service that is still there shows its results as before.
    pboard.answerGoesOutAtOnce = true;
    invoke();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainText == kConverted; }, 20000));
}

TEST_F(Service, HidesBeforeConvertingWhenAsked)
{
    prefs::g.hideWindow = true;
    invoke();
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 20000));
    EXPECT_EQ(order, (std::vector<std::string>{"hide", "text"}));
    EXPECT_TRUE(journalLines().contains(QStringLiteral("Usługa: ukrywam apkę")));
    EXPECT_EQ(mainText, kConverted);
}

TEST_F(Service, RunawayReplacementPairsAnswerTheTextUnchanged)
{
    prefs::g.modifyPhrases = true;
    for (int k = 0; k < 40; ++k) {
        prefs::g.modifySource << QStringLiteral("a");
        prefs::g.modifyTarget << QStringLiteral("aa");
    }
    pboard.items = {{service::NSPasteboardTypeString, "a"}};
    invoke();
    EXPECT_EQ(pboard.items, (std::map<QString, std::string>{{service::NSPasteboardTypeString, "a"}}));
    EXPECT_TRUE(alerts->shown.empty()) << "told only once the answer is out";
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainText == QStringLiteral("a"); }, 20000));
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_TRUE(alerts->shown[0].message.contains(QStringLiteral("rośnie bez końca")));
    EXPECT_TRUE(alerts->shown[0].explanation.contains(QStringLiteral("nr\u00A021: „a” → „aa”")))
        << alerts->shown[0].explanation.toStdString();
    EXPECT_TRUE(exits.empty()) << "no failure report, no quit";

    // Characters of an alert definition's syntax show as they are.
    prefs::g.modifySource.fill(QStringLiteral("[|]"));
    prefs::g.modifyTarget.fill(QStringLiteral("[|][|]"));
    pboard.items = {{service::NSPasteboardTypeString, "[|]"}};
    invoke();
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_TRUE(alerts->shown[1].explanation.contains(QStringLiteral("„[|]” → „[|][|]”")))
        << alerts->shown[1].explanation.toStdString();
    EXPECT_EQ(alerts->shown[1].captions, QStringList{QStringLiteral("OK")});
}

// A result of some megabytes, served on a thread of its own as the bus
// serves it, reaches the main window to the character: the byte-order mark
// at its start, the line ends and the characters outside the BMP.
TEST_F(Service, ALargeResultReachesTheMainWindowWhole)
{
    const std::string line = "dom w lesie, żółć \U0001F600 kot\n";
    constexpr int kLines = 100000;
    std::string text = "\uFEFF";
    for (int i = 0; i < kLines; ++i)
        text += line;
    // Built apart from the program's reading: the mark stays a character.
    const QString expected = QChar(0xFEFF) + QStringLiteral("dom w\u00A0lesie, żółć \U0001F600 kot\n").repeated(kLines);
    pboard.items = {{service::NSPasteboardTypeString, text}};
    pboard.largest = 2 * text.size();
    provider.update();
    QString error;
    std::thread serving([&] {
        provider.Event_ServiceInvoked(&pboard, QString(), error);
        provider.allServed();
    });
    serving.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(order.empty()) << "shown from the event loop";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !order.empty(); }, 20000));
    EXPECT_EQ(order, std::vector<std::string>{"text"});
    EXPECT_EQ(mainText.size(), expected.size());
    const auto [differs, _] = std::mismatch(mainText.begin(), mainText.end(), expected.begin(), expected.end());
    EXPECT_EQ(differs, mainText.end()) << "differs at " << (differs - mainText.begin()) << ": "
                                       << mainText.mid(differs - mainText.begin(), 40).toStdString();
}

TEST_F(Service, WithoutASessionBusTheProgramGoesOn)
{
    ServicesHost host(QStringLiteral("unix:path=/nonexistent/bus"));
    EXPECT_EQ(host.start(), ServicesHost::Start::NoBus);
    EXPECT_EQ(journalLines().size(), 1);
    host.setServicesProvider(&provider);
    EXPECT_EQ(host.pendingRequests(), 0);
}

// ---- On the session bus ------------------------------------------------------

// The answer to a call, or the error with its name and message.
// How a ConvertText call ended: its answer's UTF-8, or the error's remote
// name (empty when it has none) and its message.
struct CallEnd {
    bool failed = false;
    QByteArray text;
    QString name, message;
};

CallEnd callEnd(GObject *source, GAsyncResult *result)
{
    CallEnd end;
    GError *error = nullptr;
    GVariant *answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (answer) {
        const gchar *text = nullptr;
        g_variant_get(answer, "(&s)", &text);
        end.text = text;
        g_variant_unref(answer);
    } else {
        end.failed = true;
        gchar *name = g_dbus_error_get_remote_error(error);
        g_dbus_error_strip_remote_error(error);
        end.name = QString::fromUtf8(name ? name : "");
        end.message = QString::fromUtf8(error->message);
        g_free(name);
        g_error_free(error);
    }
    return end;
}

struct Reply {
    bool done = false;
    bool failed = false;
    QString out; // the converted text
    QString err; // the error's name and message
};

// One ConvertText call from a connection of its own, as another program
// makes it. Its answer comes in on a context of its own, run while reply()
// runs the test's event loop too.
class PendingCall {
public:
    PendingCall(const QString &address, const QString &text) : m_context(g_main_context_new())
    {
        g_main_context_push_thread_default(m_context);
        m_connection = g_dbus_connection_new_for_address_sync(
            address.toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (m_connection)
            g_dbus_connection_call(m_connection, "pl.riraza.Spinacz", "/pl/riraza/Spinacz",
                                   "pl.riraza.Spinacz.Services", "ConvertText",
                                   g_variant_new("(s)", text.toUtf8().constData()), G_VARIANT_TYPE("(s)"),
                                   G_DBUS_CALL_FLAGS_NONE, 60000, m_cancel, &PendingCall::answered, &m_reply);
        else
            m_reply = {true, true, {}, QStringLiteral("no connection")};
        g_main_context_pop_thread_default(m_context);
    }
    ~PendingCall()
    {
        g_cancellable_cancel(m_cancel);
        while (!m_reply.done)
            g_main_context_iteration(m_context, TRUE);
        if (m_connection) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_object_unref(m_cancel);
        g_main_context_unref(m_context);
    }
    PendingCall(const PendingCall &) = delete;
    PendingCall &operator=(const PendingCall &) = delete;

    // Waits for the answer while the event loop runs.
    Reply reply()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                while (g_main_context_iteration(m_context, FALSE)) {
                }
                return m_reply.done;
            },
            20000));
        return m_reply;
    }

private:
    static void answered(GObject *source, GAsyncResult *result, gpointer data)
    {
        auto *reply = static_cast<Reply *>(data);
        const CallEnd end = callEnd(source, result);
        reply->failed = end.failed;
        if (end.failed)
            reply->err = end.name + u' ' + end.message;
        else
            // Every character as it came, a leading U+FEFF too.
            reply->out = sessionbus::fromBus(end.text);
        reply->done = true;
    }

    GMainContext *m_context;
    GCancellable *m_cancel = g_cancellable_new();
    GDBusConnection *m_connection = nullptr;
    Reply m_reply;
};

class Bus : public Service {
protected:
    void SetUp() override
    {
        Service::SetUp();
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon missing";
    }

    // Starts a ConvertText call to the program's name.
    std::unique_ptr<PendingCall> startCall(const QString &text)
    {
        return std::make_unique<PendingCall>(bus.address(), text);
    }
    // Calls and waits for the answer while the event loop runs.
    Reply call(const QString &text) { return startCall(text)->reply(); }
    // The converted text.
    QString answer(const QString &text) { return call(text).out; }

    PrivateBus bus;
};

// A host whose answers may be at most a few bytes long.
class SmallAnswerHost : public ServicesHost {
public:
    SmallAnswerHost(const QString &address, qsizetype bytes) : ServicesHost(address) { setLargestAnswer(bytes); }
};

// An alert that stays open while something else happens.
class LingeringAlert : public AES::AlertPresenter {
public:
    std::int64_t present(const AES::AlertDefinition &, QWidget *) override
    {
        ++shown;
        if (whileShown)
            whileShown();
        return 1;
    }
    std::function<void()> whileShown;
    int shown = 0;
};

TEST_F(Bus, RoundTripAndSecondInstance)
{
    auto host = std::make_unique<ServicesHost>(bus.address());
    int activations = 0;
    QVariantMap launch;
    host->onActivate = [&](const QVariantMap &platformData) {
        ++activations;
        launch = platformData;
    };
    ASSERT_EQ(host->start(), ServicesHost::Start::Owner);

    // Sent before the provider is set: it waits, then gets its answer, even
    // with one of our windows focused by then (it came before any window).
    const std::unique_ptr<PendingCall> early = startCall(QStringLiteral("z nami"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->pendingRequests() == 1; }, 20000));
    {
        std::unique_ptr<QWidget> ours = focusedWindow();
        host->setServicesProvider(&provider);
        EXPECT_EQ(early->reply().out, QStringLiteral("z\u00A0nami"));
    }

    EXPECT_EQ(answer(QStringLiteral("w domu")), kConverted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainText == kConverted; }, 5000));
    // The command-line client takes the same road.
    EXPECT_EQ(usluga::convert(bus.address(), QStringLiteral("a kot")),
              std::optional<QString>(QStringLiteral("a\u00A0kot")));
    // Every character travels as it is, a leading byte-order mark included,
    // both ways.
    EXPECT_EQ(usluga::convert(bus.address(), QStringLiteral("\uFEFFdom w lesie \U0001F600")),
              std::optional<QString>(QStringLiteral("\uFEFFdom w\u00A0lesie \U0001F600")));
    EXPECT_EQ(answer(QStringLiteral("\uFEFFdom w lesie")), QStringLiteral("\uFEFFdom w\u00A0lesie"));
    // A text the bus cannot carry is refused by the client, not mangled.
    usluga::Failure why;
    EXPECT_EQ(usluga::convert(bus.address(), QStringLiteral("a") + QChar(0xD800), &why), std::nullopt);
    EXPECT_EQ(why.code, usluga::Exit::UnusableText);
    host->setServicesProvider(nullptr);

    // The second launch hands over its startup id and activation token.
    ServicesHost second(bus.address());
    EXPECT_EQ(second.start(platform::launchPlatformData("spinacz-1_TIME42", "token 7")),
              ServicesHost::Start::Forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, 5000));
    EXPECT_EQ(launch, QVariantMap({{QStringLiteral("desktop-startup-id"), QStringLiteral("spinacz-1_TIME42")},
                                   {QStringLiteral("activation-token"), QStringLiteral("token 7")}}));
    // Started by the bus, a launch leaves the instance it finds alone.
    ServicesHost third(bus.address());
    EXPECT_EQ(third.start({}, false), ServicesHost::Start::Forwarded);
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);

    // A request still waiting when the program ends is told so at once.
    const std::unique_ptr<PendingCall> last = startCall(QStringLiteral("z nami"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->pendingRequests() == 1; }, 20000));
    host.reset();
    const Reply told = last->reply();
    EXPECT_TRUE(told.failed);
    EXPECT_TRUE(told.err.contains(QStringLiteral("org.freedesktop.DBus.Error.Failed"))) << told.err.toStdString();
}

// While one of our windows has the focus every request is refused at once
// with an error, and one alert at a time says why; once the user has
// closed it, requests from inside bring no other for the quiet time, so
// the keys reach our window again, and then the next one does.
TEST_F(Bus, RequestsFromInsideAreRefusedUnderOneAlert)
{
    constexpr auto kQuiet = std::chrono::milliseconds(5000);
    provider.setQuietAfterAlert(kQuiet);
    ServicesHost host(bus.address());
    ASSERT_EQ(host.start(), ServicesHost::Start::Owner);
    host.setServicesProvider(&provider);
    auto alert = std::make_shared<LingeringAlert>();
    AES::setAlertPresenter(alert);

    std::vector<Reply> whileShown;
    QElapsedTimer sinceClosed;
    alert->whileShown = [&] {
        std::vector<std::unique_ptr<PendingCall>> calls;
        for (int i = 0; i < 5; ++i)
            calls.push_back(startCall(QStringLiteral("w domu")));
        for (const auto &p : calls)
            whileShown.push_back(p->reply());
        sinceClosed.start();
    };
    std::unique_ptr<QWidget> ours = focusedWindow();
    const Reply first = call(QStringLiteral("w domu"));
    EXPECT_TRUE(first.failed);
    EXPECT_TRUE(first.err.contains(QStringLiteral("pl.riraza.Spinacz.Error.UsedFromInside")))
        << first.err.toStdString();
    EXPECT_TRUE(first.err.contains(QStringLiteral("aktywne jest okno"))) << "said in Polish";

    ASSERT_TRUE(QTest::qWaitFor([&] { return whileShown.size() == 5; }, 20000));
    EXPECT_EQ(alert->shown, 1);
    for (const Reply &r : whileShown)
        EXPECT_TRUE(r.err.contains(QStringLiteral("pl.riraza.Spinacz.Error.UsedFromInside"))) << r.err.toStdString();
    EXPECT_TRUE(mainText.isEmpty());

    // Closed: a program that keeps calling gets its errors, and no alert
    // while the quiet time lasts.
    alert->whileShown = nullptr;
    do {
        const Reply r = call(QStringLiteral("w domu"));
        EXPECT_TRUE(r.err.contains(QStringLiteral("pl.riraza.Spinacz.Error.UsedFromInside"))) << r.err.toStdString();
        QCoreApplication::processEvents();
    } while (sinceClosed.elapsed() < kQuiet.count() / 2);
    EXPECT_EQ(alert->shown, 1) << "no alert within the quiet time";

    // After it, the next request from inside shows it again.
    QTest::qWait(std::max(0, int(kQuiet.count() - sinceClosed.elapsed())) + 100);
    EXPECT_TRUE(call(QStringLiteral("w domu")).failed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert->shown == 2; }, 5000));

    // With the focus gone to another program, requests are served again.
    ours.reset();
    EXPECT_EQ(answer(QStringLiteral("w domu")), kConverted);
}

// An answer larger than one message of the bus is never sent: the caller is
// told at once, and the program stays on the bus.
TEST_F(Bus, AnAnswerTooLargeForTheBusIsRefused)
{
    SmallAnswerHost host(bus.address(), 12);
    ASSERT_EQ(host.start(), ServicesHost::Start::Owner);
    host.setServicesProvider(&provider);
    prefs::g.modifyPhrases = true;
    prefs::g.modifySource = {QStringLiteral("x")};
    prefs::g.modifyTarget = {QStringLiteral("xxxxxx")};
    provider.update();

    const struct {
        const char *text;
        const char *why;
    } tooLarge[] = {
        {"w domu i w lesie", "the text alone is too long"},
        {"w domu x", "the converted text grows too long"},
    };
    for (const auto &c : tooLarge) {
        const Reply r = call(QString::fromUtf8(c.text));
        EXPECT_TRUE(r.err.contains(QStringLiteral("pl.riraza.Spinacz.Error.TooLarge"))) << c.why << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("za duży"))) << c.why;
    }
    // The growing text was refused while it was converted, before any
    // answer was made of it.
    QCoreApplication::processEvents();
    EXPECT_EQ(journalLines().filter(QStringLiteral("Usługa: wynik za duży")).size(), 1);
    EXPECT_FALSE(journalLines().contains(QStringLiteral("Usługa: oddajemy\u2026")));
    EXPECT_EQ(answer(QStringLiteral("w domu")), kConverted);
    // Multi-byte characters count as the bus carries them: 12 bytes in all.
    EXPECT_EQ(answer(QStringLiteral("żółć ę")), QStringLiteral("żółć ę"));
    EXPECT_TRUE(call(QStringLiteral("żółć ęx")).failed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainText == QStringLiteral("żółć ę"); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(mainText, QStringLiteral("żółć ę")) << "a refused answer never reaches the main window";
}

// Calls sent at once, each on a connection of its own as separate programs
// would, waited for on a context of their own: the test's event loop, the
// program's UI thread, does not run meanwhile.
class Callers {
public:
    explicit Callers(const QString &address) : m_context(g_main_context_new())
    {
        g_main_context_push_thread_default(m_context);
        m_address = address.toUtf8();
    }
    ~Callers()
    {
        for (GDBusConnection *c : m_connections) {
            g_dbus_connection_close_sync(c, nullptr, nullptr);
            g_object_unref(c);
        }
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    struct Answer {
        bool done = false;
        QByteArray text; // the answer's UTF-8
        QString error;   // the error's name, when it failed
    };

    // Sends each text from a connection of its own; the answers come in as
    // wait() runs the context.
    std::vector<Answer> &send(const std::vector<QByteArray> &texts)
    {
        m_answers.assign(texts.size(), Answer{});
        for (std::size_t i = 0; i < texts.size(); ++i) {
            GDBusConnection *c = g_dbus_connection_new_for_address_sync(
                m_address.constData(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (!c) {
                ADD_FAILURE() << "no connection";
                break;
            }
            m_connections.push_back(c);
            g_dbus_connection_call(
                c, "pl.riraza.Spinacz", "/pl/riraza/Spinacz", "pl.riraza.Spinacz.Services", "ConvertText",
                g_variant_new("(s)", texts[i].constData()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 60000,
                nullptr,
                [](GObject *source, GAsyncResult *result, gpointer data) {
                    auto *answer = static_cast<Answer *>(data);
                    const CallEnd end = callEnd(source, result);
                    if (end.failed)
                        answer->error = end.name.isEmpty() ? end.message : end.name;
                    else
                        answer->text = end.text;
                    answer->done = true;
                },
                &m_answers[i]);
        }
        return m_answers;
    }

    const std::vector<Answer> &answers() const { return m_answers; }

    // Runs the context until every answer is in, for at most ms; false when
    // some are missing then.
    bool wait(int ms)
    {
        QDeadlineTimer deadline(ms);
        const auto allDone = [&] {
            return std::all_of(m_answers.begin(), m_answers.end(), [](const Answer &a) { return a.done; });
        };
        while (!allDone() && !deadline.hasExpired())
            g_main_context_iteration(m_context, FALSE) || (QThread::msleep(1), true);
        return allDone();
    }

private:
    GMainContext *m_context;
    QByteArray m_address;
    std::vector<GDBusConnection *> m_connections;
    std::vector<Answer> m_answers;
};

// Many callers at once are answered exactly on the bus side's own thread,
// while the UI thread does nothing; a small call after them is answered at
// once; the main window then shows only the latest result.
TEST_F(Bus, ABurstOfCallersIsAnsweredWithoutTheUiThread)
{
    ServicesHost host(bus.address());
    ASSERT_EQ(host.start(), ServicesHost::Start::Owner);
    host.setServicesProvider(&provider);
    QCoreApplication::processEvents(); // the service takes over
    int shown = 0;
    app->windows.setMainText = [&](QWidget *, const QString &text) {
        ++shown;
        mainText = text;
    };

    const QByteArray unit = "w domu i kot ";
    const QByteArray converted = "w\xC2\xA0"
                                 "domu i\xC2\xA0"
                                 "kot ";
    std::vector<QByteArray> texts, expected;
    for (int i = 0; i < 40; ++i) {
        // From one unit to about 256 KB, in no order of size.
        const int units = 1 + (i * 7919) % 40 * 500;
        texts.push_back(unit.repeated(units));
        expected.push_back(converted.repeated(units));
    }
    Callers callers(bus.address());
    std::vector<Callers::Answer> &answers = callers.send(texts);
    ASSERT_TRUE(callers.wait(60000)) << "answered without the UI thread";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(answers[i].error.isEmpty()) << i << ": " << answers[i].error.toStdString();
        EXPECT_TRUE(answers[i].text == expected[i]) << i << ": " << answers[i].text.size() << " bytes";
    }

    QElapsedTimer waited;
    waited.start();
    std::vector<Callers::Answer> &small = callers.send({"a kot"});
    ASSERT_TRUE(callers.wait(5000));
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_EQ(QString::fromUtf8(small[0].text), QStringLiteral("a\u00A0kot"));

    EXPECT_EQ(shown, 0) << "nothing shown while the UI thread was busy";
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainText == QStringLiteral("a\u00A0kot"); }, 20000))
        << "the latest of them";
    // Only the latest is shown, none of those before it, and then the
    // window is quiet.
    QTest::qWait(500);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(mainText, QStringLiteral("a\u00A0kot"));

    // With one of our windows focused, a request is refused at once, the
    // UI thread again doing nothing.
    std::unique_ptr<QWidget> ours = focusedWindow();
    std::vector<Callers::Answer> &inside = callers.send({"w domu"});
    ASSERT_TRUE(callers.wait(5000));
    EXPECT_EQ(inside[0].error, QStringLiteral("pl.riraza.Spinacz.Error.UsedFromInside"));
}

// The bus side waits for no work on the program's pool: with its one thread
// held (by a long run, say), a call is answered, and its result reaches the
// main window once the thread is free.
TEST_F(Bus, ACallIsAnsweredWhileThePoolIsHeld)
{
    ServicesHost host(bus.address());
    ASSERT_EQ(host.start(), ServicesHost::Start::Owner);
    host.setServicesProvider(&provider);
    QCoreApplication::processEvents(); // the service takes over
    app->windows.setMainText = [&](QWidget *, const QString &text) { mainText = text; };
    QThreadPool *pool = platform::workPool();
    const int threads = pool->maxThreadCount();
    const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    pool->setMaxThreadCount(1);
    BusyPool busy;
    ASSERT_TRUE(QTest::qWaitFor([&] { return busy.holdsAll(); }, 20000));
    Callers callers(bus.address());
    std::vector<Callers::Answer> &answers = callers.send({"w domu"});
    ASSERT_TRUE(callers.wait(10000)) << "the answer waited for the pool";
    EXPECT_EQ(QString::fromUtf8(answers[0].text), QStringLiteral("w\u00A0domu"));
    busy.letGo();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainText == QStringLiteral("w\u00A0domu"); }, 20000));
}

// Inside the program means: one of our windows has the keyboard focus when
// the request comes. The toolkit's activation state is no guide: it stays
// "active" after the focused window is gone. The requester is told before
// the alert shows.
TEST_F(Bus, RefusesOnlyWhileOneOfOurWindowsHasTheFocus)
{
    // Each round's request from inside brings its alert.
    provider.setQuietAfterAlert(std::chrono::milliseconds(0));
    ServicesHost host(bus.address());
    ASSERT_EQ(host.start(), ServicesHost::Start::Owner);
    host.setServicesProvider(&provider);
    QCoreApplication::processEvents(); // the service takes over
    Callers callers(bus.address());

    using Window = std::unique_ptr<QWidget>;
    const std::vector<std::pair<const char *, std::function<void(Window &)>>> leavings = {
        {"closed", [](Window &w) { w->close(); }},
        {"hidden", [](Window &w) { w->hide(); }},
        {"minimised", [](Window &w) { w->showMinimized(); }},
        {"deleted", [](Window &w) { w.reset(); }},
    };
    for (const auto &[how, leave] : leavings) {
        SCOPED_TRACE(how);
        alerts->shown.clear();
        order.clear();
        Window ours = focusedWindow();

        callers.send({"w domu"});
        ASSERT_TRUE(callers.wait(20000));
        EXPECT_EQ(callers.answers()[0].error, QStringLiteral("pl.riraza.Spinacz.Error.UsedFromInside"));
        EXPECT_TRUE(alerts->shown.empty()) << "the requester is told first";
        QCoreApplication::processEvents();
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(alerts->shown[0].captions, QStringList{QStringLiteral("OK")});
        EXPECT_EQ((alerts->shown[0].message + alerts->shown[0].explanation).count(QChar(0x00A0)), 8);
        EXPECT_TRUE(order.empty());

        leave(ours);
        QCoreApplication::processEvents();
        callers.send({"w domu"});
        ASSERT_TRUE(callers.wait(20000));
        EXPECT_EQ(QString::fromUtf8(callers.answers()[0].text), kConverted);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !order.empty(); }, 20000));
        EXPECT_EQ(order, std::vector<std::string>{"text"});
    }
}

// An empty text is answered as it came: nothing is converted, the journal
// ends where the text was looked for, and the main window is not touched.
TEST_F(Bus, AnEmptyTextIsAnsweredEmpty)
{
    ServicesHost host(bus.address());
    ASSERT_EQ(host.start(), ServicesHost::Start::Owner);
    host.setServicesProvider(&provider);
    QCoreApplication::processEvents();
    GEMDOS::clearJournalForTesting();

    Callers callers(bus.address());
    callers.send({""});
    ASSERT_TRUE(callers.wait(20000));
    EXPECT_TRUE(callers.answers()[0].error.isEmpty()) << callers.answers()[0].error.toStdString();
    EXPECT_TRUE(callers.answers()[0].text.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(journalLines(),
              (QStringList{QStringLiteral("Usługa: tak?"), QStringLiteral("Usługa: próbuję tekstu\u2026")}));
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(mainWindowsOpened, 0);
}

// The settings and the focus reach the service from the event loop: what
// changed there holds for the next request, converted without the UI thread.
TEST_F(Bus, TheServiceConvertsWithWhatTheEventLoopLastSaw)
{
    ServicesHost host(bus.address());
    ASSERT_EQ(host.start(), ServicesHost::Start::Owner);
    host.setServicesProvider(&provider);
    Callers callers(bus.address());
    const auto answer = [&](const QByteArray &text) {
        QCoreApplication::processEvents();
        std::vector<Callers::Answer> &answers = callers.send({text});
        EXPECT_TRUE(callers.wait(20000));
        return answers[0].error.isEmpty() ? QString::fromUtf8(answers[0].text) : answers[0].error;
    };

    EXPECT_EQ(answer("w domu"), QStringLiteral("w\u00A0domu"));
    prefs::g.spinajZnaki = false;
    EXPECT_EQ(answer("w domu"), QStringLiteral("w domu"));
    prefs::g.spinajZnaki = true;
    prefs::g.nonbreakingHyphen = true;
    prefs::g.wifi = {QStringLiteral("Wi-Fi")};
    EXPECT_EQ(answer("w Wi-Fi"), QStringLiteral("w\u00A0Wi\u2011Fi"));

    std::unique_ptr<QWidget> ours = focusedWindow();
    EXPECT_EQ(answer("w domu"), QStringLiteral("pl.riraza.Spinacz.Error.UsedFromInside"));
    ours->hide();
    EXPECT_EQ(answer("w domu"), QStringLiteral("w\u00A0domu"));
}

// A second launch, which is a process of its own: its waiting does not run
// the test's event loop. Here it starts on a thread of its own.
class Launch {
public:
    explicit Launch(const QString &address) : m_host(address)
    {
        m_thread = std::thread([this] {
            m_start = m_host.start();
            m_ended = true;
        });
    }
    ~Launch()
    {
        outcome();
        m_thread.join();
    }
    Launch(const Launch &) = delete;
    Launch &operator=(const Launch &) = delete;

    bool ended() const { return m_ended; }
    // Why the instance found did not come forward, once it has ended.
    QString noAnswerReason() const { return m_host.noAnswerReason(); }
    // How it ended, once it has; the test's event loop runs meanwhile.
    ServicesHost::Start outcome()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return ended(); }, 60000));
        return m_start;
    }

private:
    ServicesHost m_host;
    std::atomic<bool> m_ended = false;
    ServicesHost::Start m_start = ServicesHost::Start::NoBus;
    std::thread m_thread;
};

// The program's service with a gate before each conversion: a conversion
// takes as long as the test wants.
class GatedService : public service::TextService {
public:
    explicit GatedService(service::TextService &inner) : m_inner(inner) {}

    void update() override { m_inner.update(); }
    bool ourWindowHasTheFocus() const override { return m_inner.ourWindowHasTheFocus(); }
    void Event_ServiceInvoked(service::Pasteboard *pboard, const QString &userData, QString &error) override
    {
        ++m_reached;
        m_permits.acquire();
        m_inner.Event_ServiceInvoked(pboard, userData, error);
    }
    void allServed() override { m_inner.allServed(); }

    // Conversions that reached the gate, and letting that many through.
    int reached() const { return m_reached; }
    void letThrough(int conversions) { m_permits.release(conversions); }

private:
    service::TextService &m_inner;
    std::atomic<int> m_reached = 0;
    std::counting_semaphore<1 << 20> m_permits{0};
};

// A host on the test's bus that converts through a gate, the activations
// it is given counted. At its end it lets through whatever waits at the
// gate: a test that fails on the way leaves no conversion waiting there for
// the host to wait for as it goes.
struct GatedHost {
    GatedHost(service::TextService &provider, const QString &address) : gated(provider), host(address)
    {
        host.onActivate = [this](const QVariantMap &) { ++activations; };
    }
    ~GatedHost() { gated.letThrough(1000); }
    GatedHost(const GatedHost &) = delete;
    GatedHost &operator=(const GatedHost &) = delete;

    // Whether it took the program's name; the service has taken over then.
    bool start()
    {
        if (host.start() != ServicesHost::Start::Owner)
            return false;
        host.setServicesProvider(&gated);
        QCoreApplication::processEvents();
        return true;
    }

    GatedService gated;
    ServicesHost host;
    int activations = 0;
};

// Requests that wait their turn while the event loop is free: the main
// window shows none of the results before the last, even when a result is
// answered and read while the others still wait, so only the latest is put
// in once, and the window is quiet after it.
TEST_F(Bus, OfResultsThatComeWhileOthersWaitOnlyTheLastIsShown)
{
    GatedHost gatedHost(provider, bus.address());
    ASSERT_TRUE(gatedHost.start());
    GatedService &gated = gatedHost.gated;
    ServicesHost &host = gatedHost.host;
    QStringList shown;
    app->windows.setMainText = [&](QWidget *, const QString &text) { shown << text; };

    std::vector<std::unique_ptr<PendingCall>> calls;
    const QStringList texts = {QStringLiteral("w domu"), QStringLiteral("a kot"), QStringLiteral("i pies")};
    for (const QString &text : texts)
        calls.push_back(startCall(text));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.reached() == 1 && host.pendingRequests() == 2; }, 20000));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        gated.letThrough(1);
        EXPECT_FALSE(calls[i]->reply().failed) << i;
        // Time for the result to be read and the window to take it.
        QTest::qWait(300);
        if (i + 1 < calls.size()) {
            EXPECT_TRUE(shown.isEmpty()) << i << ": " << shown.join(u'|').toStdString();
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 20000));
    QTest::qWait(300);
    EXPECT_EQ(shown, QStringList{QStringLiteral("i\u00A0pies")});
}

// While a long conversion goes on, each request that arrives is judged by
// the focus as it arrives, not as it is when its turn comes; a second launch
// does not wait for the conversion: the window comes forward in the event
// loop, and the launch is answered then.
TEST_F(Bus, DuringAConversionRequestsAreJudgedAsTheyArriveAndALaunchIsAnswered)
{
    GatedHost gatedHost(provider, bus.address());
    ASSERT_TRUE(gatedHost.start());
    GatedService &gated = gatedHost.gated;
    ServicesHost &host = gatedHost.host;
    int &activations = gatedHost.activations;

    const std::unique_ptr<PendingCall> first = startCall(QStringLiteral("w domu"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.reached() == 1; }, 20000));
    // Sent while another program has the focus.
    const std::unique_ptr<PendingCall> outside = startCall(QStringLiteral("a kot"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.pendingRequests() == 1; }, 20000));
    // Sent while one of ours has it.
    std::unique_ptr<QWidget> ours = focusedWindow();
    const std::unique_ptr<PendingCall> inside = startCall(QStringLiteral("i pies"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.pendingRequests() == 2; }, 20000));

    // A second launch is a process of its own, whose waiting does not run
    // this event loop: here it starts on a thread of its own.
    {
        Launch second(bus.address());
        EXPECT_EQ(second.outcome(), ServicesHost::Start::Forwarded) << "answered while the first request converts";
        EXPECT_EQ(activations, 1) << "carried out in the event loop";
    }

    // The request from outside is served while our window has the focus.
    gated.letThrough(2);
    EXPECT_EQ(first->reply().out, kConverted);
    const Reply outsideReply = outside->reply();
    EXPECT_EQ(outsideReply.out, QStringLiteral("a\u00A0kot")) << outsideReply.err.toStdString();
    // The one from inside is refused after the focus has gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.reached() == 3; }, 20000));
    ours.reset();
    QCoreApplication::processEvents();
    gated.letThrough(1);
    const Reply insideReply = inside->reply();
    EXPECT_TRUE(insideReply.err.contains(QStringLiteral("pl.riraza.Spinacz.Error.UsedFromInside")))
        << insideReply.out.toStdString() << insideReply.err.toStdString();
}

// A call on the bus from a connection of the test's own, to the given
// destination; waits for its end without the test's event loop.
CallEnd callOnBus(GDBusConnection *caller, const char *destination, const char *interfaceName, const char *method,
                  GVariant *parameters)
{
    CallEnd end;
    GError *error = nullptr;
    GVariant *answer = g_dbus_connection_call_sync(caller, destination, "/pl/riraza/Spinacz", interfaceName, method,
                                                   parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
    if (answer) {
        g_variant_unref(answer);
        return end;
    }
    end.failed = true;
    gchar *name = g_dbus_error_get_remote_error(error);
    g_dbus_error_strip_remote_error(error);
    end.name = QString::fromUtf8(name ? name : "");
    end.message = QString::fromUtf8(error->message);
    g_free(name);
    g_error_free(error);
    return end;
}

// The unique name of the connection that holds the program's name; empty
// when none does.
QByteArray holderOfTheName(GDBusConnection *caller)
{
    GVariant *reply = g_dbus_connection_call_sync(caller, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner",
                                                  g_variant_new("(s)", "pl.riraza.Spinacz"), G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr);
    if (!reply)
        return {};
    const gchar *owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    const QByteArray holder(owner);
    g_variant_unref(reply);
    return holder;
}

// Once the program's end has begun, its name is free at once and a launch
// becomes the program. An activation or a request that still reaches the
// ending instance is refused with an error, never answered as carried out,
// while the request that was being converted as the end began is answered
// as before.
TEST_F(Bus, OnceTheEndHasBegunALaunchTakesTheNameAndLateCallsAreRefused)
{
    GatedHost gatedHost(provider, bus.address());
    ASSERT_TRUE(gatedHost.start());
    GatedService &gated = gatedHost.gated;
    ServicesHost &host = gatedHost.host;
    int &activations = gatedHost.activations;
    const std::unique_ptr<PendingCall> converting = startCall(QStringLiteral("w domu"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.reached() == 1; }, 20000));

    QString why;
    const std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> caller(sessionbus::connect(bus.address(), &why),
                                                                             &g_object_unref);
    ASSERT_TRUE(caller) << why.toStdString();
    const QByteArray ending = holderOfTheName(caller.get());
    ASSERT_FALSE(ending.isEmpty());
    host.endServing();
    host.endServing();

    // Still reached by the name of its own connection.
    const struct {
        const char *interfaceName, *method;
        GVariant *parameters;
    } late[] = {
        {"org.freedesktop.Application", "Activate",
         g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0))},
        {"pl.riraza.Spinacz.Services", "ConvertText", g_variant_new("(s)", "a kot")},
    };
    for (const auto &call : late) {
        SCOPED_TRACE(call.method);
        const CallEnd end = callOnBus(caller.get(), ending.constData(), call.interfaceName, call.method,
                                      call.parameters);
        EXPECT_TRUE(end.failed);
        EXPECT_EQ(end.name, QStringLiteral("org.freedesktop.DBus.Error.Failed"));
        EXPECT_TRUE(end.message.contains(QStringLiteral("kończy pracę"))) << end.message.toStdString();
        EXPECT_TRUE(holderOfTheName(caller.get()).isEmpty()) << "the name was free before the refusal came";
    }
    ServicesHost next(bus.address());
    EXPECT_EQ(next.start(), ServicesHost::Start::Owner);
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 0);

    gated.letThrough(1);
    const Reply served = converting->reply();
    EXPECT_EQ(served.out, kConverted) << served.err.toStdString();
}

// Waits without running the event loop, as a program busy with something
// else does; whether it came before the milliseconds passed.
bool waitOutsideTheLoop(const std::function<bool()> &done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// An activation is answered once the window has come forward in the event
// loop, never before, and a window that failed to come is told as such;
// one that waits for its turn there as the end begins (or as the host goes)
// is never carried out, but refused, and its launch takes the name and
// becomes the program.
TEST_F(Bus, ALaunchIsAnsweredOnceTheWindowCameForwardOrRefusedAsTheEndBegins)
{
    auto host = std::make_unique<ServicesHost>(bus.address());
    ASSERT_EQ(host->start(), ServicesHost::Start::Owner);
    int activations = 0;
    bool answeredBefore = false;
    std::unique_ptr<Launch> launch;
    host->onActivate = [&](const QVariantMap &) {
        ++activations;
        // A while for an early answer to reach the launch.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        answeredBefore = launch->ended();
    };

    launch = std::make_unique<Launch>(bus.address());
    ASSERT_TRUE(waitOutsideTheLoop([&] { return host->pendingActivations() == 1; }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(launch->ended()) << "not answered before its turn";
    EXPECT_EQ(launch->outcome(), ServicesHost::Start::Forwarded);
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(answeredBefore) << "answered only once the window came forward";
    EXPECT_EQ(host->pendingActivations(), 0);
    launch.reset();

    // A window that fails to come is reported here, and the launch says
    // why the program did not come forward.
    int failures = 0;
    host->onFailure = [&failures](std::exception_ptr, const char *) { ++failures; };
    host->onActivate = [](const QVariantMap &) { throw std::runtime_error("no window"); };
    launch = std::make_unique<Launch>(bus.address());
    EXPECT_EQ(launch->outcome(), ServicesHost::Start::NoAnswer);
    EXPECT_EQ(launch->noAnswerReason(), QStringLiteral("pokazanie okna programu nie powiodło się"));
    EXPECT_EQ(failures, 1);
    launch.reset();

    // The end begins, or the host goes, between the activation's arrival
    // and its turn in the loop.
    const std::pair<const char *, std::function<void()>> ends[] = {
        {"the end begins", [&host] { host->endServing(); }},
        {"the host goes", [&host] { host.reset(); }},
    };
    for (const auto &[name, end] : ends) {
        SCOPED_TRACE(name);
        if (!host) {
            host = std::make_unique<ServicesHost>(bus.address());
            ASSERT_EQ(host->start(), ServicesHost::Start::Owner);
        }
        activations = 0;
        host->onActivate = [&activations](const QVariantMap &) { ++activations; };
        launch = std::make_unique<Launch>(bus.address());
        ASSERT_TRUE(waitOutsideTheLoop([&] { return host->pendingActivations() == 1; }, 20000));
        end();
        EXPECT_EQ(launch->outcome(), ServicesHost::Start::Owner) << "the launch becomes the program";
        QCoreApplication::processEvents();
        EXPECT_EQ(activations, 0) << "an ending program shows no window";
        if (host) {
            EXPECT_EQ(host->pendingActivations(), 0);
        }
        launch.reset();
        host.reset();
    }
}

// A process that holds the name but does not bring a window forward is
// reported, not taken for the first instance.
TEST_F(Bus, AHolderOfTheNameThatDoesNotComeForward)
{
    QString why;
    GDBusConnection *holder = sessionbus::connect(bus.address(), &why);
    ASSERT_TRUE(holder) << why.toStdString();
    GVariant *owned = g_dbus_connection_call_sync(holder, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "pl.riraza.Spinacz", 0x4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_TRUE(owned);
    g_variant_unref(owned);

    ServicesHost second(bus.address());
    EXPECT_EQ(second.start(platform::launchPlatformData("spinacz-1_TIME42", {})), ServicesHost::Start::NoAnswer);
    EXPECT_FALSE(second.noAnswerReason().isEmpty());
    g_dbus_connection_close_sync(holder, nullptr, nullptr);
    g_object_unref(holder);
}

// A host that says it is busy and gives up when told.
class PatientHost : public ServicesHost {
public:
    PatientHost(const QString &address, int busyNoticeMs, int giveUpMs) : ServicesHost(address)
    {
        setPatience(busyNoticeMs, giveUpMs);
    }
};

// A first instance that answers later than a launch waits quietly is waited
// for while its connection lives, and the launch says meanwhile that it is
// busy; one that leaves the bus meanwhile, or gives the name up and refuses
// as its end begins, leaves the name to the launch; only one that never
// answers is reported as not answering.
TEST_F(Bus, ASecondLaunchWaitsForABusyFirstInstance)
{
    using Start = ServicesHost::Start;
    struct Case {
        const char *name;
        int busyNoticeMs, giveUpMs;
        std::function<void(LateHolder &)> whenBusy;
        Start expected;
        QString reason;
    };
    const Case cases[] = {
        {"answers after the quiet wait", ServicesHost::kBusyNoticeMs, ServicesHost::kGiveUpMs,
         [](LateHolder &holder) { QTimer::singleShot(1000, [&holder] { holder.answerAll(); }); }, Start::Forwarded,
         QString()},
        {"leaves the bus unanswered", ServicesHost::kBusyNoticeMs, ServicesHost::kGiveUpMs,
         [](LateHolder &holder) { holder.leave(); }, Start::Owner, QString()},
        {"gives the name up and refuses as its end begins", 500, ServicesHost::kGiveUpMs,
         [](LateHolder &holder) { holder.giveUpTheNameAndRefuseAll(); }, Start::Owner, QString()},
        {"never answers", 500, 3000, [](LateHolder &) {}, Start::NoAnswer,
         QStringLiteral("brak odpowiedzi w\u00A0ciągu 3\u00A0s")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LateHolder holder(bus.address());
        ASSERT_TRUE(holder.holdsTheName());
        PatientHost second(bus.address(), c.busyNoticeMs, c.giveUpMs);
        QElapsedTimer clock;
        clock.start();
        int saidBusy = 0;
        qint64 busyAfter = -1;
        second.onBusy = [&] {
            ++saidBusy;
            busyAfter = clock.elapsed();
            EXPECT_TRUE(QTest::qWaitFor([&holder] { return holder.waiting() == 1; }, 30000))
                << "the request went out and waits";
            c.whenBusy(holder);
        };
        EXPECT_EQ(second.start(), c.expected);
        EXPECT_EQ(saidBusy, 1);
        EXPECT_GE(busyAfter, c.busyNoticeMs) << "quiet at first";
        EXPECT_EQ(second.noAnswerReason().toStdString(), c.reason.toStdString());
    }
}

// ---- On an X display under a window manager ---------------------------------

const char *kOnX11 = "SPINACZ_SERVICE_TEST_ON_X11";

bool underOpenbox()
{
    return qEnvironmentVariable(kOnX11) == QLatin1String("1");
}

// Runs the named test again, alone, on an X server of its own under openbox.
void runUnderOpenbox(const char *test)
{
    if (const QString tool = testenv::missingTool({"Xvfb", "openbox", "xdotool"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " missing";
    testenv::runAgainOnOwnDisplay(kOnX11, QString::fromLatin1(test), QStringLiteral("1280x1024x24"), true);
}

// Another program's window, as the window manager shows it: made on a
// connection of its own, so the server counts it as another client's. It
// takes the keyboard when the window manager gives it.
class OtherProgramWindow {
public:
    OtherProgramWindow() : m_x11(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_x11)).data;
        m_window = xcb_generate_id(m_x11);
        const std::uint32_t background = screen->white_pixel;
        xcb_create_window(m_x11, XCB_COPY_FROM_PARENT, m_window, screen->root, 700, 500, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        const std::uint32_t hints[9] = {1 /* the input field is set */, 1 /* it takes input */};
        xcb_change_property(m_x11, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        const char title[] = "Inny program";
        xcb_change_property(m_x11, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(std::strlen(title)), title);
        xcb_map_window(m_x11, m_window);
        xcb_flush(m_x11);
    }
    ~OtherProgramWindow() { xcb_disconnect(m_x11); }
    OtherProgramWindow(const OtherProgramWindow &) = delete;
    OtherProgramWindow &operator=(const OtherProgramWindow &) = delete;

    xcb_window_t id() const { return m_window; }

private:
    xcb_connection_t *m_x11;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

// The service on the bus, a window of ours and another program's, under
// openbox. The window manager activates a window as a pager or a script
// asks it to (xdotool windowactivate --sync), while this process, the
// program, runs no events: its UI thread stands still, as under a heavy
// load, and has not heard of the change when the call comes.
class BusUnderOpenbox : public Bus {
protected:
    void openDesktop()
    {
        xcb_connection_t *x11 = platform::x11Connection();
        ASSERT_TRUE(x11);
        ASSERT_TRUE(testenv::waitForWindowManager(x11));
        host = std::make_unique<ServicesHost>(bus.address());
        ASSERT_EQ(host->start(), ServicesHost::Start::Owner);
        host->setServicesProvider(&provider);
        ours.setWindowTitle(QStringLiteral("Nasze okno"));
        ours.setGeometry(100, 100, 400, 300);
        ASSERT_TRUE(shown(ours)) << "our window never showed";
        other = std::make_unique<OtherProgramWindow>();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
        ASSERT_TRUE(testenv::waitFor(
            [&] {
                const std::vector<std::uint32_t> shown = platform::propertyValues(
                    x11, root, platform::internAtom(x11, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
                return std::find(shown.begin(), shown.end(), other->id()) != shown.end();
            },
            30000))
            << "the window manager shows the other program's window";
    }

    // Shows the window. A loaded machine may take more than the toolkit's
    // 5 s to show it, and a window mapped while the window manager is still
    // starting may never be framed: it is shown again after a while.
    static bool shown(QWidget &window)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            window.hide();
            window.show();
            if (QTest::qWaitForWindowExposed(&window, 15000))
                return true;
        }
        return false;
    }

    // Has the window manager activate the window; no event of this process
    // runs meanwhile. Started with posix_spawn, not QProcess, which the
    // thread sanitizer cannot follow (as for the private bus).
    static bool activate(WId window)
    {
        QByteArray id = QByteArray::number(window);
        char program[] = "xdotool", activate[] = "windowactivate", sync[] = "--sync";
        char *argv[] = {program, activate, sync, id.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
            return false;
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Activates our window and lets the toolkit hear of it: what the UI
    // thread last saw is then our window holding the focus.
    void activateOurs(QWidget &window)
    {
        ASSERT_TRUE(activate(window.winId()));
        ASSERT_TRUE(testenv::waitFor(
            [&] { return QGuiApplication::focusWindow() == window.windowHandle() && provider.ourWindowHasTheFocus(); },
            30000));
        QCoreApplication::processEvents();
    }

    // One call, answered without this process running any event: the
    // converted text, or the error's name.
    std::string callAtOnce()
    {
        Callers callers(bus.address());
        std::vector<Callers::Answer> &answers = callers.send({"w domu"});
        EXPECT_TRUE(callers.wait(30000));
        return answers[0].error.isEmpty() ? answers[0].text.toStdString() : answers[0].error.toStdString();
    }

    void TearDown() override
    {
        if (host)
            host->setServicesProvider(nullptr);
        host.reset();
        Bus::TearDown();
    }

    std::unique_ptr<ServicesHost> host;
    QWidget ours;
    std::unique_ptr<OtherProgramWindow> other;
};

const std::string kUsedInside = "pl.riraza.Spinacz.Error.UsedFromInside";

// Whether a request comes from inside is asked of the X server as it
// arrives: a call made the moment another program's window has been
// activated is served, though the UI thread has not heard of the change,
// twenty times over; one made the moment a window of ours (the main window,
// a dialog over it) has been activated is refused.
TEST_F(BusUnderOpenbox, ACallIsJudgedByWhereTheServerHasTheFocusAsItArrives)
{
    if (!underOpenbox())
        return runUnderOpenbox("BusUnderOpenbox.ACallIsJudgedByWhereTheServerHasTheFocusAsItArrives");
    ASSERT_NO_FATAL_FAILURE(openDesktop());

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(activateOurs(ours));
        ASSERT_TRUE(activate(other->id()));
        EXPECT_EQ(callAtOnce(), kConvertedUtf8);
    }

    QDialog dialog(&ours);
    dialog.setWindowTitle(QStringLiteral("Nasze okno dialogowe"));
    ASSERT_TRUE(shown(dialog));
    for (QWidget *window : {&ours, static_cast<QWidget *>(&dialog)}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        ASSERT_TRUE(activate(other->id()));
        // The toolkit hears that the other program has the focus.
        ASSERT_TRUE(testenv::waitFor([] { return QGuiApplication::focusWindow() == nullptr; }, 30000));
        QCoreApplication::processEvents();
        ASSERT_TRUE(activate(window->winId()));
        EXPECT_EQ(callAtOnce(), kUsedInside);
    }
}

// The alert that says why a request was refused shows only while one of
// our windows still has the focus when its turn comes: it never takes the
// focus from another program the user went to meanwhile.
TEST_F(BusUnderOpenbox, TheRefusalsAlertNeverTakesTheFocusFromAnotherProgram)
{
    if (!underOpenbox())
        return runUnderOpenbox("BusUnderOpenbox.TheRefusalsAlertNeverTakesTheFocusFromAnotherProgram");
    ASSERT_NO_FATAL_FAILURE(openDesktop());

    ASSERT_NO_FATAL_FAILURE(activateOurs(ours));
    EXPECT_EQ(callAtOnce(), kUsedInside);
    ASSERT_TRUE(activate(other->id()));
    // The alert's turn comes.
    QTest::qWait(300);
    EXPECT_TRUE(alerts->shown.empty()) << "the user went to another program before it could show";

    // While our window has the focus, it shows.
    ASSERT_NO_FATAL_FAILURE(activateOurs(ours));
    EXPECT_EQ(callAtOnce(), kUsedInside);
    EXPECT_TRUE(testenv::waitFor([&] { return alerts->shown.size() == 1; }, 20000));
}

} // namespace

// A step put off on the serving thread runs there once its time has come;
// one whose time has not come when the thread stops is dropped unrun.
TEST(ServingThread, RunsADelayedStepOnItsOwnThreadOrDropsIt)
{
    std::atomic<bool> ran = false, late = false;
    std::atomic<std::thread::id> where;
    auto lateStep = std::make_shared<int>(0);
    {
        sessionbus::ServingThread thread([] {});
        QElapsedTimer clock;
        clock.start();
        thread.invokeAfter(100, [&] {
            where = std::this_thread::get_id();
            ran = true;
        });
        thread.invokeAfter(60000, [&, lateStep] { late = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
        EXPECT_GE(clock.elapsed(), 90);
        EXPECT_NE(where.load(), std::this_thread::get_id());
    }
    EXPECT_FALSE(late);
    EXPECT_EQ(lateStep.use_count(), 1) << "the step dropped unrun is freed";
}
