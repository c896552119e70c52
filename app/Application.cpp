/*
 * Builds the Qt application object and routes outside events into the desktop framework.
 * Activation changes, palette changes, session data requests, the session's quit event and the
 * termination signals each run inside desktop::guarded, so a failure goes to the
 * unhandled-exception report instead of leaving the event loop. Signals reach the loop through a
 * socket pair: the handler writes one byte, and a socket notifier on the other end calls
 * desktop::requestQuit from the event loop. notify() catches whatever any other handler throws,
 * and the destructor puts the three signals back to their default action.
 */
#include "Application.h"

#include "app/Desktop.h"
#include "app/Pictures.h"
#include "platform/EndRequest.h"
#include "platform/ProgramIdentity.h"
#include "platform/ScaleChange.h"
#include "platform/SessionLink.h"
#include "settings/GEMDOS.h"

#include <QLibraryInfo>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends of the socket pair, -1 until watchSignals() creates it. The signal handler writes to
// end 0 and the event loop reads end 1; when socketpair fails they stay -1 and no handler is
// installed.
int g_signalPipe[2] = {-1, -1};

// Handler for SIGTERM, SIGINT and SIGHUP. The byte's value is never read back; its arrival alone
// wakes the notifier.
void onSignal(int)
{
    platform::requestEnd();
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral(SPINACZ_APP_ID));
    platform::presentProgram(*this, QIcon(ikona()));
    platform::keepSizesAcrossScreens(*this);
    // Closing the last window does not end the program.
    setQuitOnLastWindowClosed(false);

    // Any state other than active counts as deactivation; an empty callback is simply skipped.
    connect(this, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        desktop::guarded("Activated", [this, state] {
            if (state == Qt::ApplicationActive) {
                if (activated)
                    activated();
            } else if (deactivated) {
                deactivated();
            }
        });
    });
    loadToolkitTranslations(*this);
    followSession(*this);
    platform::keepRunningWithoutSessionManager();
    watchSignals();
}

namespace {

// The application's quit event (the session's end, or the platform's quit)
// goes the one quit path, which saves first.
class QuitEventFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Takes only the quit event sent to the application it is parented to. Answering true swallows
    // it, so the toolkit does not quit on its own and requestQuit decides, saving first.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent() || event->type() != QEvent::Quit)
            return false;
        desktop::guarded("session end", [] { desktop::requestQuit(); });
        return true;
    }
};

} // namespace

bool loadToolkitTranslations(QCoreApplication &app)
{
    // Owned by the unique_ptr until installed, so it is deleted here on any failure; release()
    // then leaves it to its QObject parent, the application.
    auto translator = std::make_unique<QTranslator>(&app);
    if (!translator->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !app.installTranslator(translator.get())) {
        GEMDOS::DebugLog(QStringLiteral("brak polskich tekstów Qt (qtbase_pl)"));
        return false;
    }
    translator.release();
    return true;
}

void followSession(QGuiApplication &app)
{
    // A direct connection runs the save at once inside the emission, not queued, so the data is
    // committed before the emitter goes on.
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &app,
        [](QSessionManager &) { desktop::guarded("session save", [] { desktop::commitData(); }); },
        Qt::DirectConnection);
    app.installEventFilter(new QuitEventFilter(&app));
}

Application::~Application()
{
    // After this, a signal ends the process at once instead of writing to a pair whose notifier, a
    // child of the application, is gone.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, SIG_DFL);
}

void Application::watchSignals()
{
    // CLOEXEC keeps both sockets out of programs started later. On failure no handler is installed
    // and the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    m_signals = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(m_signals, &QSocketNotifier::activated, this, [] {
        char byte = 0;
        // Drains the byte so the notifier does not fire again at once; several signals leave
        // several bytes, and each gives one requestQuit call.
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        desktop::guarded("signal", [] { desktop::requestQuit(); });
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // A failure escaping any handler the toolkit calls is reported here; false tells the toolkit
    // the event was not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        desktop::handleFailure(std::current_exception(), "event");
        return false;
    }
}

bool Application::event(QEvent *e)
{
    // A palette change reaches appearanceChanged when one is set, and is still passed on to
    // QApplication as usual.
    if (e->type() == QEvent::ApplicationPaletteChange && appearanceChanged)
        desktop::guarded("AppearanceChanged", appearanceChanged);
    return QApplication::event(e);
}
