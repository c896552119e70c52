#include "App.h"
#include "platform/EventQuery.h"

#include "platform/SystemFacts.h"
#include "platform/SystemLog.h"

#include "app/CrashReport.h"
#include "app/MainMenuBar.h"
#include "app/ServiceProvider.h"
#include "service/ServicesHost.h"
#include "platform/Exceptions.h"
#include "settings/AES.h"
#include "settings/AESAlert.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSysInfo>
#include <QWidget>

#include <cstdio>
#include <optional>

#ifndef SPINACZ_FEEDBACK_MAIL
#error "SPINACZ_FEEDBACK_MAIL must be defined by the build"
#endif
#ifndef SPINACZ_WEB_HOST
#error "SPINACZ_WEB_HOST must be defined by the build"
#endif

namespace {

App *g_app = nullptr;

const QString kResetAlert = QStringLiteral(
    "[3][Czy na pewno chcesz wyzerować ustawienia Rovoveri riraza? || Wyzerowanie ustawień Rovoveri "
    "riraza oznacza przywrócenie domyślnych ustawień aplikacji oraz domyślnych pozycji wszystkich "
    "okien. ][Wyzeruj|Anuluj]");

const QString kCrashAlert = QStringLiteral(
    "[1][Wystąpił błąd. Spinacz riraza nie umie się po nim odnaleźć i\u00A0musi teraz zakończyć "
    "pracę. ||Zostanie wygenerowany raport, który możesz wysłać do autora aplikacji.][OK]");

QString cpuBrand()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return crash::cpuBrandFrom(QString::fromUtf8(f.readAll()));
}

MenuItem &existing(MenuItem *item, const char *name)
{
    if (!item)
        throw rt::NilObjectException(std::string("menu item ") + name + " is missing");
    return *item;
}

} // namespace

std::unique_ptr<UpdateChecker> App::myUpdateChecker;
bool App::jestNowaWersja = false;
QString App::kURL_versioninfo = QStringLiteral("https://") + QStringLiteral(SPINACZ_WEB_HOST) +
                                QStringLiteral("/spinacz_versioninfo.html");
QString App::kURL_versioninfoBeta = QStringLiteral("https://") + QStringLiteral(SPINACZ_WEB_HOST) +
                                    QStringLiteral("/spinacz_versioninfo_beta.html");
UpdateCheckerFactory App::updateCheckerFactory;

App::App()
    : showUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      openMail([](const QUrl &link, const mail::LateFailure &failedLater) { return mail::open(link, failedLater); }),
      isDarkMode(&paletteIsDark), sharedApplication(&ServicesHost::instance)
{
}

App::~App()
{
    if (g_app == this) {
        g_app = nullptr;
        // The shared check belongs to the program's one application object.
        myUpdateChecker.reset();
    }
    if (NSApp)
        NSApp->setServicesProvider(nullptr);
}

App *App::instance()
{
    return g_app;
}

void App::registerAsApplicationObject()
{
    g_app = this;
}

App &theApp()
{
    if (!g_app)
        throw rt::NilObjectException("no application object");
    return *g_app;
}

void App::setVersionData(int major, int minor, int bug, int nonRelease, int stage, const QString &shortVersion,
                         const QString &longVersion, const QString &packageInfo)
{
    MajorVersion = major;
    MinorVersion = minor;
    BugVersion = bug;
    NonReleaseVersion = nonRelease;
    StageCode = stage;
    ShortVersion = shortVersion;
    LongVersion = longVersion;
    PackageInfo = packageInfo;
}

QString App::feedbackMailbox()
{
    return QStringLiteral(SPINACZ_FEEDBACK_MAIL);
}

QString App::versionText() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(MajorVersion).arg(MinorVersion).arg(BugVersion).arg(NonReleaseVersion);
}

QWidget *App::window(const std::function<QWidget *()> &accessor, const char *name)
{
    return seamWindow(accessor, name);
}

// ---- Opening ----------------------------------------------------------------

void App::Event_Opening()
{
    GEMDOS::isDebugEnabled = false;

    App &app = theApp();
    desktop::setUnhandledExceptionHandler([&app](const desktop::Failure &f) { return app.U_E(f); });

    AES::webkit_init();
    trybCiemny = isDarkMode();

    ServiceProvider = std::make_unique<MyNSServiceProviderMBS>();
    NSApp = sharedApplication ? sharedApplication() : nullptr;
    // Without a session bus there is no service to offer; start-up has
    // journalled that already.
    if (NSApp)
        NSApp->setServicesProvider(ServiceProvider.get());

    // The older system look and the other name of the settings are facts of
    // the platform, never read off the kernel's version numbers.
    ancient = platform::legacyLook();
    string_pref_ventura = platform::settingsWord();
    if (string_pref_ventura == QLatin1String("Ustawienia")) {
        GEMDOS::DebugLog(QStringLiteral("When in Rome, do as the Venturians do."));
        existing(PlikPreferencje(), "PlikPreferencje").setText(QStringLiteral("Ustawienia\u2026"));
    }

    {
        desktop::SettingsIoScope io;
        prefs::wczytaj();
    }
    if (const auto alert = prefs::loadAlert())
        AES::form_alert(1, *alert);

    // Settings that could not be read are not the user's choice: their
    // defaults start no check.
    if (prefs::g.wczytane && prefs::g.sprawdzajUaktualnienia && MajorVersion != 0)
        startUpdateCheck(false);
}

void App::startUpdateCheck(bool askedByUser)
{
    if (!updateCheckerFactory) {
        GEMDOS::DebugLog(QStringLiteral("*** VERSION_CHECK: not available"));
        return;
    }
    myUpdateChecker = updateCheckerFactory();
    if (!myUpdateChecker)
        throw rt::NilObjectException("no update checker");
    myUpdateChecker->snd = nullptr;
    if (askedByUser)
        myUpdateChecker->ręcznik = true;
    myUpdateChecker->check(true);
}

// ---- Application events -------------------------------------------------------

void App::Event_MenuBarSelected()
{
    existing(PlikOtwórzSpinaczriraza(), "PlikOtwórzSpinaczriraza").setEnabled(!okno_otwarte);
    if (WindowCount() <= 0) {
        existing(PlikZamknijokno(), "PlikZamknijokno").setEnabled(false);
        return;
    }
    if (!Window(0))
        existing(PlikZamknijokno(), "PlikZamknijokno").setEnabled(false);
}

void App::Event_Activated()
{
    jestem_aktywny = true;
    if (noticeWaitsForActivation) {
        noticeWaitsForActivation = false;
        if (jestNowaWersja)
            showNewVersionNotice();
    }
}

void App::Event_Deactivated()
{
    jestem_aktywny = false;
}

bool App::Event_CancelClosing()
{
    // An open sheet ends by its own rules first, so that what is saved is
    // what the user would have had after closing it.
    closeSheets();
    for (;;) {
        std::optional<prefs::SaveProblem> problem;
        {
            desktop::SettingsIoScope io;
            problem = prefs::zapisz();
        }
        if (!problem)
            return false;
        // The session's end or a signal cannot wait for an answer: the
        // failure is in the system log, and the stored file stays as it was.
        if (!desktop::quitMayAskTheUser()) {
            platform::systemLog(QStringLiteral("Kończę bez zapisania ustawień z tej sesji; plik %1 pozostał bez zmian.")
                                    .arg(problem->path));
            return false;
        }
        const bool again = AES::form_alert(1, prefs::saveAlert(*problem), nullptr) == 1;
        // A session's end or a signal that came while the alert was open
        // took it away: one more write, and a failure is logged.
        if (!again && desktop::quitMayAskTheUser())
            return false;
    }
}

void App::saveForSession()
{
    desktop::SettingsIoScope io;
    prefs::zapisz();
}

bool App::Event_AppleEventReceived(const QString &eventClass, const QString &eventId)
{
    GEMDOS::DebugLog(QStringLiteral("event: ") + eventClass + u'/' + eventId);
    if (eventClass == u"aevt" && eventId == u"rapp") {
        GEMDOS::DebugLog(QStringLiteral("AEVT: okno"));
        Show(window(windows.winMain, "winMain"));
    }
    if (jestNowaWersja)
        showNewVersionNotice();
    return false;
}

void App::showNewVersionNotice()
{
    // Each step takes the window afresh: the first builds it when none is
    // open, and its own opening clears the flag.
    Show(window(windows.winNowaWersja, "winNowaWersja"));
    QWidget *notice = window(windows.winNowaWersja, "winNowaWersja");
    if (notice && windows.setNotice)
        windows.setNotice(notice, 0, nowaWersjaKomunikat, jestNowaWersjaBeta);
}

void App::newVersionFound()
{
    if (!noticeTimerFired)
        return;
    // The focus as it is now, not a flag kept from the last activation:
    // that one stays set once the focused window has closed.
    if (aWindowOfOursHasTheFocus())
        showNewVersionNotice();
    else
        noticeWaitsForActivation = true;
}

void App::Event_AppearanceChanged()
{
    trybCiemny = isDarkMode();
    if (okno_otwarte && windows.odswiezWyglad) {
        if (QWidget *main = window(windows.winMain, "winMain"))
            windows.odswiezWyglad(main);
    }
}

// ---- Menu commands ------------------------------------------------------------

bool App::PlikZamknijokno_Action()
{
    QWidget *front = Window(0);
    if (!front)
        throw rt::NilObjectException("no window to close");
    Close(front);
    return true;
}

bool App::PlikOtwórzSpinaczriraza_Action()
{
    Show(window(windows.winMain, "winMain"));
    return true;
}

bool App::PlikSpinaczriraza_Action()
{
    Show(window(windows.winAbout, "winAbout"));
    return true;
}

bool App::PomocPomocRovoveririraza_Action()
{
    QWidget *help = window(windows.winHelp, "winHelp");
    if (help && windows.showPage)
        windows.showPage(help, QStringLiteral("Hello"));
    Show(help);
    return true;
}

bool App::PlikPreferencje_Action()
{
    Show(window(windows.winPrefs, "winPrefs"));
    return true;
}

bool App::PlikWyzerujustawienia_Action()
{
    // Anuluj is the default button and has the focus when the question
    // opens, so Return cancels; Return presses whichever button has the
    // focus, Wyzeruj after Tab.
    std::optional<AES::AlertDefinition> question = AES::parseAlert(kResetAlert).alert;
    if (!question)
        return true;
    question->defaultButton = 2;
    if (AES::form_alert(0, *question, nullptr) != 1)
        return true;
    // The text in the main window is the user's work, not a setting: the
    // main window opened afresh takes it over (without its Undo history).
    std::optional<QString> text;
    if (okno_otwarte && windows.mainText && windows.restoreMainText)
        if (QWidget *main = window(windows.winMain, "winMain"))
            text = windows.mainText(main);
    Close(window(windows.winMain, "winMain"));
    Close(window(windows.winHelp, "winHelp"));
    Close(window(windows.winAbout, "winAbout"));
    Close(window(windows.winPrefs, "winPrefs"));
    prefs::wyzeruj();
    QWidget *main = window(windows.winMain, "winMain");
    Show(main);
    if (text && main)
        windows.restoreMainText(main, *text);
    return true;
}

bool App::PomocSprawdźczyjestnowawersja_Action()
{
    startUpdateCheck(true);
    return true;
}

bool App::PomocWyślijuwagioSpinaczuriraza_Action()
{
    const auto failed = [](const mail::Outcome &outcome) {
        tellMailFailed(outcome, QStringLiteral("Uwagi o Spinaczu riraza wyślij na adres:\n") + feedbackMailbox());
    };
    const mail::Outcome outcome = openMail(crash::feedbackLink(feedbackMailbox()), failed);
    if (outcome.kind != mail::Outcome::Opened)
        failed(outcome);
    return true;
}

void App::tellMailFailed(const mail::Outcome &outcome, const QString &then)
{
    // The desktop's own account goes to the journal and the system log; the
    // alert tells it in Polish.
    const QString logLine = mail::failureLogLine(outcome);
    GEMDOS::DebugLog(logLine);
    if (!GEMDOS::isDebugEnabled)
        platform::systemLog(logLine);
    AES::AlertDefinition alert;
    alert.icon = 1;
    alert.message = mail::failureMessage();
    alert.explanation = mail::failureExplanation(outcome, then);
    alert.captions = {QStringLiteral("OK")};
    alert.selectable = true;
    AES::form_alert(1, alert, nullptr);
}

// ---- Unhandled-exception report -------------------------------------------------

bool App::U_E(const desktop::Failure &failure)
{
    AES::form_alert(1, kCrashAlert, nullptr);

    crash::ReportFacts facts;
    facts.stack = failure.stack;
    facts.errorNumber = failure.errorNumber;
    facts.osVersionText = QSysInfo::prettyProductName() + QStringLiteral(", ") + QSysInfo::kernelType() + u' ' +
                          QSysInfo::kernelVersion();
    facts.ver1 = GEMDOS::ver_1();
    facts.ver2 = GEMDOS::ver_2();
    facts.ver3 = GEMDOS::ver_3();
    facts.appKitVersion = GEMDOS::appKitVersionNumber();
    facts.cpuBrand = cpuBrand();
    facts.journalTail = GEMDOS::journalTail(crash::kJournalTail);

    // The whole report is kept in a file as well, whatever becomes of the mail.
    QString saveError;
    const QString saved = crash::saveReport(feedbackMailbox(), versionText(), crash::reportText(facts), saveError);
    if (saved.isEmpty())
        std::fprintf(stderr, "spinacz: the crash report could not be written (%s):\n%s\n", qPrintable(saveError),
                     qPrintable(crash::reportText(facts)));
    else
        std::fprintf(stderr, "spinacz: crash report written to %s\n", qPrintable(saved));

    const QUrl link = crash::boundedCrashLink(feedbackMailbox(), versionText(), facts);
    // The program ends right after: a mail program that fails later is not
    // waited for.
    const mail::Outcome outcome = openMail(link, {});
    if (outcome.kind != mail::Outcome::Opened) {
        // No mail program: told, not a new failure.
        std::fprintf(stderr, "spinacz: no mail program for the crash report\n");
        const QString where =
            saved.isEmpty()
                ? QStringLiteral(
                      "Raportu o błędzie nie udało się zapisać (%1); jego treść jest na standardowym wyjściu "
                      "błędów programu.")
                      .arg(saveError)
                : QStringLiteral("Raport o błędzie zapisano w pliku:\n") + saved;
        tellMailFailed(outcome, where + QStringLiteral("\n\nWyślij go na adres:\n") + feedbackMailbox());
    }

    // Every quit saves the settings, unless the failure came from their own
    // load or save: then the store keeps its last good state.
    desktop::quitAfterFailure(desktop::kFailureExitCode, !failure.duringSettingsIo);
    return false;
}

// ---- Binding ---------------------------------------------------------------------

QStringList commandItemNames()
{
    return {
        QStringLiteral("PlikZamknijokno"),
        QStringLiteral("PlikOtwórzSpinaczriraza"),
        QStringLiteral("PlikSpinaczriraza\u2026"),
        QStringLiteral("PomocPomocRovoveririraza"),
        QStringLiteral("PlikPreferencje"),
        QStringLiteral("PlikWyzerujustawienia\u2026"),
        QStringLiteral("PomocSprawdźczyjestnowawersja"),
        QStringLiteral("PomocWyślijuwagio\u00A0Spinaczuriraza"),
    };
}

void applicationAddMenuHandlers()
{
    using Command = bool (App::*)();
    static constexpr Command commands[] = {
        &App::PlikZamknijokno_Action,
        &App::PlikOtwórzSpinaczriraza_Action,
        &App::PlikSpinaczriraza_Action,
        &App::PomocPomocRovoveririraza_Action,
        &App::PlikPreferencje_Action,
        &App::PlikWyzerujustawienia_Action,
        &App::PomocSprawdźczyjestnowawersja_Action,
        &App::PomocWyślijuwagioSpinaczuriraza_Action,
    };
    const QStringList names = commandItemNames();
    for (int i = 0; i < names.size(); ++i) {
        App &app = theApp();
        const Command command = commands[i];
        desktop::AddMenuHandler(names[i], [&app, command] { return (app.*command)(); });
    }
}

bool paletteIsDark()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool App::IsEventImplemented(const QString &name) const
{
    static constexpr platform::HandledEvents events{
        "App", "Opening MenuBarSelected Activated Deactivated CancelClosing AppleEventReceived AppearanceChanged"};
    return events.contains(name);
}
