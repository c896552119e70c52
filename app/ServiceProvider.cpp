#include "ServiceProvider.h"
#include "platform/EventQuery.h"

#include "app/App.h"
#include "app/AppEngine.h"
#include "app/Desktop.h"
#include "app/EngineSettings.h"
#include "engine/Utf8.h"
#include "platform/EndRequest.h"
#include "platform/Exceptions.h"
#include "platform/LaunchFeedback.h"
#include "settings/AESAlert.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace {

const QString kInsideAlert = QStringLiteral(
    "[1][Usługa systemowa przeznaczona jest do użycia w\u00A0innych aplikacjach||Nie używaj usługi "
    "systemowej z\u00A0wnętrza Rovoveri riraza, to nie tak działa. Otwórz swój ulubiony edytor tekstu, "
    "zaznacz w\u00A0nim tekst, a\u00A0następnie użyj usługi.\u00A0Spinacz riraza uruchomi się w\u00A0tle "
    "i\u00A0zrobi\u00A0swoje.][OK]");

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

// What a conversion reads of the settings.
struct MyNSServiceProviderMBS::Settings {
    engine::Options options;
    bool hideWindow = false;
    // Every text of the lists can travel on the bus, and so can then any
    // result made of them and of a request's text.
    bool busCarriesTheLists = true;
};

// Keeps the focus state and the settings current from the event loop, and
// carries the steps that run there.
class MyNSServiceProviderMBS::Hooks : public QObject {
public:
    explicit Hooks(MyNSServiceProviderMBS &provider) : m_provider(provider)
    {
        if (qGuiApp)
            connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { m_provider.update(); });
        // Whatever an event changed, the loop then waits for the next one,
        // or looks for more without waiting.
        if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance()) {
            connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_provider.update(); });
            connect(loop, &QAbstractEventDispatcher::awake, this, [this] { m_provider.update(); });
        }
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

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
    MyNSServiceProviderMBS &m_provider;
    bool m_lookAgain = false;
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
    : hideApplication(&minimiseOurWindows), beep(&QApplication::beep), m_hooks(std::make_unique<Hooks>(*this))
{
    update();
}

MyNSServiceProviderMBS::~MyNSServiceProviderMBS() = default;

void MyNSServiceProviderMBS::update()
{
    aWindowOfOursHasTheFocus();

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
    if (m_taken && same(*m_taken))
        return;
    m_taken = std::make_unique<prefs::Model>(now);
    auto settings = std::make_shared<Settings>();
    settings->options = appengine::optionsOf(now);
    settings->hideWindow = now.hideWindow;
    for (const auto &b : engine_settings::kLists)
        for (const std::string &entry : settings->options.*b.option)
            settings->busCarriesTheLists = settings->busCarriesTheLists && busCarries(entry);
    const std::lock_guard lock(m_settingsLock);
    m_settings = std::move(settings);
}

void MyNSServiceProviderMBS::onUiThread(std::function<void()> fn)
{
    if (onTheUiThread())
        fn();
    else
        QMetaObject::invokeMethod(m_hooks.get(), std::move(fn), Qt::QueuedConnection);
}

void MyNSServiceProviderMBS::Event_ServiceInvoked(Pasteboard *pboard, const QString & /*userData*/, QString &error)
{
    serveOnUiThread(pboard, error, false);
}

void MyNSServiceProviderMBS::serveEarlyRequest(Pasteboard *pboard, QString &error)
{
    serveOnUiThread(pboard, error, true);
}

service::Answer MyNSServiceProviderMBS::convert(std::string_view utf8, std::size_t largest, bool early)
{
    Journal journal(*this);
    journal(QStringLiteral("Usługa: tak?"));
    if (!early && g_ourWindowHasTheFocus.load()) {
        refuseFromInside();
        return {service::Answer::Kind::FromInside, {}, kUsedInsideError};
    }
    journal(QStringLiteral("Usługa: próbuję tekstu\u2026"));
    if (utf8.empty())
        return {service::Answer::Kind::Converted, std::make_shared<const std::string>(), {}};
    return serve(utf8, largest, true, journal);
}

void MyNSServiceProviderMBS::answered(const service::Answer &answer)
{
    if (answer.kind == service::Answer::Kind::Converted && !answer.text->empty())
        show(answer.text);
}

void MyNSServiceProviderMBS::serveOnUiThread(Pasteboard *pboard, QString &error, bool early)
{
    update();
    Journal journal(*this);
    journal(QStringLiteral("Usługa: tak?"));
    if (!early && g_ourWindowHasTheFocus.load()) {
        refuseFromInside();
        error = kUsedInsideError;
        return;
    }

    QString text;
    try {
        journal(QStringLiteral("Usługa: próbuję tekstu\u2026"));
        if (!pboard)
            throw rt::NilObjectException("no pasteboard");
        text = pboard->stringForType(NSPasteboardTypeString);
    } catch (...) {
        journal(QStringLiteral("Usługa: upsik."));
        beep();
        text.clear();
    }
    if (text.isEmpty())
        return;

    const service::Answer answer = serve(appengine::engineText(text), std::size_t(-1), false, journal);
    pboard->clearContents();
    if (!pboard->setStringForType(appengine::qtText(*answer.text), NSPasteboardTypeString)) {
        // Nothing is handed back, so nothing changes here either.
        journal(QStringLiteral("Usługa: wynik za duży"));
        error = kTooLargeError;
        return;
    }
    show(answer.text);
}

// Converts a text read, on any thread. The result is made once and shared by
// the answer and the main window; the request's own bytes are read in place.
service::Answer MyNSServiceProviderMBS::serve(std::string_view utf8, std::size_t largest, bool forBus, Journal &journal)
{
    using Kind = service::Answer::Kind;
    journal(QStringLiteral("Usługa: jest tekst!"));
    std::shared_ptr<const Settings> settings;
    {
        const std::lock_guard lock(m_settingsLock);
        settings = m_settings;
    }
    if (settings->hideWindow) {
        journal(QStringLiteral("Usługa: ukrywam apkę"));
        onUiThread([this] { hideApplication(); });
    }

    engine::State state;
    std::optional<std::string> result;
    try {
        result = appengine::converted(utf8, settings->options, state, largest);
    } catch (const engine::ResultTooLarge &) {
        journal(QStringLiteral("Usługa: wynik za duży"));
        return {Kind::TooLarge, {}, kTooLargeError};
    }
    journal(QStringLiteral("Usługa: oddajemy\u2026"));
    // Runaway replacement pairs leave the text as it was.
    auto text = std::make_shared<const std::string>(result ? std::move(*result) : std::string(utf8));
    if (forBus && !settings->busCarriesTheLists && !busCarries(*text))
        return {Kind::Failed,
                {},
                QStringLiteral("Przekształcony tekst zawiera znak, którego magistrala sesji nie przeniesie.")};
    return {Kind::Converted, std::move(text), {}};
}

void MyNSServiceProviderMBS::show(service::Text result)
{
    bool waiting = false;
    {
        const std::lock_guard lock(m_latestLock);
        waiting = m_latest != nullptr;
        m_latest = std::move(result);
    }
    // A result that waits is replaced, not shown after the one before.
    if (!waiting)
        QMetaObject::invokeMethod(
            m_hooks.get(), [this] { showLatest(); }, Qt::QueuedConnection);
}

void MyNSServiceProviderMBS::showLatest()
{
    service::Text latest;
    {
        const std::lock_guard lock(m_latestLock);
        latest = std::exchange(m_latest, nullptr);
    }
    // The program is about to end: the requester has its answer, and the
    // main window would only hold the end up.
    if (!latest || platform::endRequested())
        return;
    const QString result = appengine::qtText(*latest);
    latest.reset();
    // A closed main window opens for it, leaving the focus with the
    // requester.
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

void MyNSServiceProviderMBS::refuseFromInside()
{
    if (m_insideAlertShowing.exchange(true))
        return;
    // One alert at a time, shown once the requester has its answer.
    QMetaObject::invokeMethod(
        m_hooks.get(),
        [this] {
            desktop::guarded("ServiceInvoked", [] { AES::form_alert(1, kInsideAlert, nullptr); });
            m_insideAlertShowing = false;
        },
        Qt::QueuedConnection);
}

bool MyNSServiceProviderMBS::IsEventImplemented(const QString &name) const
{
    static constexpr platform::HandledEvents events{"MyNSServiceProviderMBS", "ServiceInvoked"};
    return events.contains(name);
}
