#include "ServiceProvider.h"
#include "platform/EventQuery.h"

#include "app/App.h"
#include "app/AppEngine.h"
#include "app/Desktop.h"
#include "app/EngineSettings.h"
#include "engine/Utf8.h"
#include "platform/EndRequest.h"
#include "platform/PoolJob.h"
#include "platform/ThreadHandOver.h"
#include "platform/LaunchFeedback.h"
#include "settings/AESAlert.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace {

const QString kInsideAlert = QStringLiteral(
    "[1][Usługa systemowa przeznaczona jest do użycia w\u00A0innych aplikacjach||Nie używaj usługi "
    "systemowej z\u00A0wnętrza Rovoveri riraza, to nie tak działa. Otwórz swój ulubiony edytor tekstu, "
    "zaznacz w\u00A0nim tekst, a\u00A0następnie użyj usługi.\u00A0Spinacz riraza uruchomi się w\u00A0tle "
    "i\u00A0zrobi\u00A0swoje.][OK]");

const QString kUncarriableResult = QStringLiteral(
    "Przekształcony tekst zawiera znak, którego magistrala sesji nie przeniesie.");

void minimiseOurWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow())
            w->showMinimized();
}

// Whether one of our windows had the focus when the UI thread last looked.
std::atomic<bool> g_ourWindowHasTheFocus = false;

bool onTheUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Whether the text can travel on the bus: valid UTF-8 without U+0000.
bool busCarries(std::string_view text)
{
    return text.find('\0') == std::string_view::npos && engine::utf8::isValid(text);
}

// What a conversion reads of the settings.
struct TakenSettings {
    engine::Options options;
    bool hideWindow = false;
    // Every text of the lists can travel on the bus, and so can then any
    // result made of them and of a request's text.
    bool busCarriesTheLists = true;
};

// The request's text converted, made once and shared by the answer and the
// main window; the request's own bytes are read in place. Nothing when the
// result would be longer than largest bytes, told as soon as that is
// certain. Runaway replacement pairs leave the text as it was.
service::Text convertedText(std::string_view utf8, const TakenSettings &settings, std::size_t largest)
{
    engine::State state;
    std::optional<std::string> result;
    try {
        result = appengine::converted(utf8, settings.options, state, largest);
    } catch (const engine::ResultTooLarge &) {
        return nullptr;
    }
    return std::make_shared<const std::string>(result ? std::move(*result) : std::string(utf8));
}

} // namespace

bool aWindowOfOursHasTheFocus()
{
    const QWindow *focus = QGuiApplication::focusWindow();
    const bool ours = focus && focus->isVisible() && !(focus->windowStates() & Qt::WindowMinimized);
    g_ourWindowHasTheFocus.store(ours);
    return ours;
}

const QString MyNSServiceProviderMBS::kUsedInsideError = service::usedFromInsideMessage();
const QString MyNSServiceProviderMBS::kTooLargeError = service::tooLargeMessage();

// The settings the service converts with: taken on the UI thread, read by
// requests on any thread.
class MyNSServiceProviderMBS::ConversionSettings {
public:
    // On the UI thread: the settings as they are now; nothing is copied
    // when what a conversion reads has not changed.
    void takeCurrent()
    {
        const prefs::Model &now = prefs::g;
        const auto same = [&](const prefs::Model &taken) {
            for (const auto &b : engine_settings::kSwitches)
                if (taken.*b.setting != now.*b.setting)
                    return false;
            // Lists not changed share their data: no character is compared.
            for (const auto &b : engine_settings::kLists)
                if (taken.*b.setting != now.*b.setting)
                    return false;
            return taken.hideWindow == now.hideWindow;
        };
        if (m_takenFrom && same(*m_takenFrom))
            return;
        m_takenFrom = std::make_unique<prefs::Model>(now);
        auto settings = std::make_shared<TakenSettings>();
        settings->options = appengine::optionsOf(now);
        settings->hideWindow = now.hideWindow;
        for (const auto &b : engine_settings::kLists)
            for (const std::string &entry : settings->options.*b.option)
                settings->busCarriesTheLists = settings->busCarriesTheLists && busCarries(entry);
        const std::lock_guard lock(m_lock);
        m_current = std::move(settings);
    }

    // Any thread: the settings last taken.
    std::shared_ptr<const TakenSettings> current() const
    {
        const std::lock_guard lock(m_lock);
        return m_current;
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<const TakenSettings> m_current;
    std::unique_ptr<prefs::Model> m_takenFrom; // on the UI thread only
};

// Keeps the focus state that requests read current: on every change of the
// focus, on every window shown, hidden, closed or minimised, and whenever
// the event loop has nothing more to do (when the settings are taken too).
class MyNSServiceProviderMBS::FocusWatch : public QObject {
public:
    explicit FocusWatch(MyNSServiceProviderMBS &provider)
    {
        if (qGuiApp)
            connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [&provider] { provider.update(); });
        // Whatever an event changed, the loop then waits for the next one,
        // or looks for more without waiting.
        if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance()) {
            connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [&provider] { provider.update(); });
            connect(loop, &QAbstractEventDispatcher::awake, this, [&provider] { provider.update(); });
        }
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

    // Any thread: whether one of our windows had the focus when the UI
    // thread last looked.
    static bool ourWindowHasTheFocus() { return g_ourWindowHasTheFocus.load(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window hidden, closed or minimised takes the focus with it,
        // although the toolkit's focus window may stay what it was.
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::WindowStateChange:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (watched->isWindowType()) {
                aWindowOfOursHasTheFocus();
                // Once more when the event has been carried out.
                if (!m_lookAgain) {
                    m_lookAgain = true;
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            m_lookAgain = false;
                            aWindowOfOursHasTheFocus();
                        },
                        Qt::QueuedConnection);
                }
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool m_lookAgain = false;
};

// The refusal of a request from inside the program: the alert that says
// why, one at a time, shown once the requester has its answer, and only
// while one of our windows still has the focus then, so it never takes the
// focus from another program. Requests refused while it shows, or within
// the quiet time after it was closed, bring no other: a program that keeps
// calling gets its errors, and the keys go to our window again.
class MyNSServiceProviderMBS::InsideRefusal {
public:
    using Clock = std::chrono::steady_clock;

    // On the UI thread; focusIsOurs asks where the focus is now, on the UI
    // thread.
    explicit InsideRefusal(std::function<bool()> focusIsOurs) : m_focusIsOurs(std::move(focusIsOurs)) {}

    // Any thread.
    void refuse()
    {
        if (m_alertShowing.exchange(true))
            return;
        if (Clock::now().time_since_epoch().count() < m_quietUntil.load()) {
            m_alertShowing = false;
            return;
        }
        platform::runOn(&m_uiThread, [this] {
            desktop::guarded("ServiceInvoked", [this] {
                if (!m_focusIsOurs())
                    return;
                AES::form_alert(1, kInsideAlert, nullptr);
                m_quietUntil = (Clock::now() + m_quiet).time_since_epoch().count();
            });
            m_alertShowing = false;
        });
    }

    // On the UI thread: how long after the alert has closed requests from
    // inside bring no other.
    void setQuiet(Clock::duration quiet) { m_quiet = quiet; }

private:
    QObject m_uiThread;
    Clock::duration m_quiet = std::chrono::seconds(10);
    const std::function<bool()> m_focusIsOurs;
    std::atomic<bool> m_alertShowing = false;
    // The end of the quiet time, on the steady clock.
    std::atomic<Clock::rep> m_quietUntil = Clock::rep(0);
};

// Hands results to the main window from the event loop, after their
// requesters have their answers; of results that wait or may still come
// (requests that wait or are being served, answers on their way), only the
// latest is shown. A closed main window opens for it, leaving the focus with the
// requester. Nothing of it starts before a result's answer has gone out to
// the bus, and nothing of it runs on the thread that converts: a result is
// read into the toolkit's text on the pool, so the converting thread keeps
// the memory of one request for the next instead of having the allocator
// give it back to the system, and the UI thread only takes the text over.
class MyNSServiceProviderMBS::MainWindowHandOver {
public:
    // On the UI thread. As it goes, its job is cancelled: a step already
    // under way hands nothing more to the UI thread.
    MainWindowHandOver() = default;
    MainWindowHandOver(const MainWindowHandOver &) = delete;
    MainWindowHandOver &operator=(const MainWindowHandOver &) = delete;

    // The step for a result whose answer has gone out: it reads the result
    // into the toolkit's text on the pool, from the thread that let the
    // answer go. From now until it is read (or the step is dropped unrun),
    // the result is on its way: the window shows nothing older meanwhile.
    std::function<void()> showOnceAnswered(service::Text result)
    {
        {
            const std::lock_guard lock(m_shared->lock);
            ++m_shared->coming;
        }
        auto ticket = std::make_shared<Ticket>(m_shared);
        return [ticket, result = std::move(result)]() mutable {
            const std::shared_ptr<Shared> &shared = ticket->shared;
            if (platform::endRequested())
                return;
            bool start = false;
            {
                const std::lock_guard lock(shared->lock);
                if (shared->job->cancelled())
                    return;
                ticket->used = true;
                // Results are answered in order: a result not yet read is
                // replaced by the one after it, and never read.
                if (shared->unread)
                    --shared->coming;
                shared->unread = std::move(result);
                start = !std::exchange(shared->reading, true);
            }
            if (start)
                shared->job->start([shared](platform::PoolJob::Link &) { read(shared); });
        };
    }

private:
    struct Shared {
        explicit Shared(std::shared_ptr<platform::PoolJob::Link> job) : job(std::move(job)) {}
        // The hand-over's job: cancelled as the hand-over goes, and what it
        // hands the UI thread runs only while the hand-over lives.
        const std::shared_ptr<platform::PoolJob::Link> job;
        std::mutex lock;
        service::Text unread;          // the latest result not yet read
        bool reading = false;          // a step on the pool reads results
        std::optional<QString> latest; // the latest result read, for the UI thread
        // Results converted and not yet read (nor replaced, nor dropped):
        // while there are any, the latest read waits for them, so that of
        // a run of results only the last is shown.
        int coming = 0;
        bool serving = false; // requests are being served
        bool showing = false; // the UI thread is to look at latest
    };

    // A result's place among those coming, given up when its step is
    // dropped without running (its answer was never put on the bus, or the
    // program ends).
    struct Ticket {
        explicit Ticket(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}
        ~Ticket()
        {
            const std::lock_guard lock(shared->lock);
            if (used || shared->job->cancelled())
                return;
            --shared->coming;
            showWhenNoneComes(shared);
        }
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        const std::shared_ptr<Shared> shared;
        bool used = false; // under shared->lock
    };

public:
    // On the bus side's thread: a request is being served, and the
    // requests after it wait, until allServed(); the latest result read
    // waits for theirs meanwhile.
    void serving()
    {
        const std::lock_guard lock(m_shared->lock);
        m_shared->serving = true;
    }
    void allServed()
    {
        const std::lock_guard lock(m_shared->lock);
        m_shared->serving = false;
        showWhenNoneComes(m_shared);
    }

private:
    // Whether a newer result may still come: one given and not yet read,
    // or a request that waits or is being served.
    static bool moreComing(const Shared &shared) { return shared.coming > 0 || shared.serving; }

    // With shared->lock held: has the UI thread take the latest result read
    // once no other is coming (the last request served, or the last result
    // read, looks again), unless the hand-over has gone.
    static void showWhenNoneComes(const std::shared_ptr<Shared> &shared)
    {
        if (moreComing(*shared) || !shared->latest || shared->showing)
            return;
        shared->showing = shared->job->deliver([shared] { showLatest(*shared); });
    }

    // On the pool: reads the results that come, one after another, into the
    // toolkit's text, the latest replacing any that waits.
    static void read(const std::shared_ptr<Shared> &shared)
    {
        for (;;) {
            service::Text result;
            {
                const std::lock_guard lock(shared->lock);
                result = std::move(shared->unread);
                if (!result || shared->job->cancelled()) {
                    shared->reading = false;
                    return;
                }
            }
            if (platform::endRequested()) {
                const std::lock_guard lock(shared->lock);
                --shared->coming;
                continue;
            }
            QString text = appengine::qtText(*result);
            result.reset();
            {
                const std::lock_guard lock(shared->lock);
                --shared->coming;
                if (shared->job->cancelled())
                    continue;
                if (!shared->latest)
                    shared->latest.emplace();
                shared->latest->swap(text);
                showWhenNoneComes(shared);
            }
            // The one replaced goes here, not on the UI thread.
            text.clear();
        }
    }

    // On the UI thread, while the hand-over lives.
    static void showLatest(Shared &shared)
    {
        std::optional<QString> latest;
        {
            const std::lock_guard lock(shared.lock);
            shared.showing = false;
            // A newer result on its way is shown in its place, once read.
            if (moreComing(shared))
                return;
            latest = std::exchange(shared.latest, std::nullopt);
        }
        // The program is about to end: the requester has its answer, and the
        // main window would only hold the end up.
        if (!latest || platform::endRequested())
            return;
        const QString result = *std::move(latest);
        latest.reset();
        desktop::guarded("ServiceInvoked", [&result] {
            const ShellWindows &windows = theApp().windows;
            if (!windows.winMain || !windows.setMainText) {
                GEMDOS::DebugLog(QStringLiteral("brak okna: winMain"));
                return;
            }
            QWidget *main = nullptr;
            {
                platform::QuietOpening quietly;
                main = windows.winMain();
            }
            windows.setMainText(main, result);
        });
    }

    // The receiver of what the job hands the UI thread; it goes after the
    // job is cancelled.
    QObject m_uiThread;
    platform::PoolJob m_job{&m_uiThread};
    const std::shared_ptr<Shared> m_shared = std::make_shared<Shared>(m_job.link());
};

// The journal lines of one request, written on the UI thread in their order.
class MyNSServiceProviderMBS::Journal {
public:
    explicit Journal(MyNSServiceProviderMBS &provider) : m_provider(provider) {}
    ~Journal() { flush(); }
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    void operator()(const QString &line) { m_lines << line; }
    void flush()
    {
        if (m_lines.isEmpty())
            return;
        m_provider.onUiThread([lines = std::exchange(m_lines, {})] {
            for (const QString &line : lines)
                GEMDOS::DebugLog(line);
        });
    }

private:
    MyNSServiceProviderMBS &m_provider;
    QStringList m_lines;
};

MyNSServiceProviderMBS::MyNSServiceProviderMBS()
    : hideApplication(&minimiseOurWindows), m_uiThread(std::make_unique<QObject>()),
      m_settings(std::make_unique<ConversionSettings>()), m_focus(std::make_unique<FocusWatch>(*this)),
      m_insideRefusal(std::make_unique<InsideRefusal>([this] { return ourWindowHasTheFocus(); })),
      m_mainWindow(std::make_unique<MainWindowHandOver>())
{
    update();
}

MyNSServiceProviderMBS::~MyNSServiceProviderMBS() = default;

void MyNSServiceProviderMBS::update()
{
    aWindowOfOursHasTheFocus();
    m_settings->takeCurrent();
}

bool MyNSServiceProviderMBS::ourWindowHasTheFocus() const
{
    if (const std::optional<bool> asked = m_display.ourWindowHasTheFocus())
        return *asked;
    return onTheUiThread() ? aWindowOfOursHasTheFocus() : FocusWatch::ourWindowHasTheFocus();
}

void MyNSServiceProviderMBS::setQuietAfterAlert(std::chrono::milliseconds quiet)
{
    m_insideRefusal->setQuiet(quiet);
}

void MyNSServiceProviderMBS::onUiThread(std::function<void()> step)
{
    if (onTheUiThread())
        step();
    else
        platform::runOn(m_uiThread.get(), std::move(step));
}

void MyNSServiceProviderMBS::Event_ServiceInvoked(service::Pasteboard *pboard, const QString & /*userData*/,
                                                  QString &error)
{
    m_mainWindow->serving();
    Journal journal(*this);
    journal(QStringLiteral("Usługa: tak?"));
    if (pboard->cameFromInside()) {
        m_insideRefusal->refuse();
        error = kUsedInsideError;
        return;
    }
    journal(QStringLiteral("Usługa: próbuję tekstu\u2026"));
    const std::string_view text = pboard->stringForType(service::NSPasteboardTypeString);
    if (text.empty())
        return;

    journal(QStringLiteral("Usługa: jest tekst!"));
    const std::shared_ptr<const TakenSettings> settings = m_settings->current();
    if (settings->hideWindow) {
        journal(QStringLiteral("Usługa: ukrywam apkę"));
        onUiThread([this] { hideApplication(); });
    }
    const service::Text result = convertedText(text, *settings, pboard->largestString());
    if (!result) {
        journal(QStringLiteral("Usługa: wynik za duży"));
        error = kTooLargeError;
        return;
    }
    journal(QStringLiteral("Usługa: oddajemy\u2026"));
    if (!settings->busCarriesTheLists && !busCarries(*result)) {
        error = kUncarriableResult;
        return;
    }
    // The journal has the request's lines before the main window takes it.
    journal.flush();
    pboard->clearContents();
    pboard->afterAnswer(m_mainWindow->showOnceAnswered(result));
    if (!pboard->setStringForType(result, service::NSPasteboardTypeString))
        error = kTooLargeError;
}

void MyNSServiceProviderMBS::allServed()
{
    m_mainWindow->allServed();
}

bool MyNSServiceProviderMBS::IsEventImplemented(const QString &name) const
{
    static constexpr platform::HandledEvents events{"MyNSServiceProviderMBS", "ServiceInvoked"};
    return events.contains(name);
}
