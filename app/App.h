#pragma once
// The application object: the handlers of the application's events, the
// eight menu commands, the unhandled-exception report and the state that
// the windows, the settings and the update check share.
#include "app/Desktop.h"
#include "app/MailLink.h"
#include "app/ShellWindows.h"
#include "app/UpdateChecker.h"
#include "engine/Options.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class MyNSServiceProviderMBS;
class ServicesHost;

class App {
public:
    App();
    ~App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    // The registered application object, or nullptr before start-up has
    // registered one.
    static App *instance();
    // Makes this object the one the accessor answers.
    void registerAsApplicationObject();

    // ---- Version data ------------------------------------------------------
    void setVersionData(int major, int minor, int bug, int nonRelease, int stage, const QString &shortVersion,
                        const QString &longVersion, const QString &packageInfo);
    int MajorVersion = 0;
    int MinorVersion = 0;
    int BugVersion = 0;
    int NonReleaseVersion = 0;
    int StageCode = 0;
    QString ShortVersion, LongVersion, PackageInfo;

    // ---- Application events ------------------------------------------------
    void Event_Opening();
    void Event_MenuBarSelected();
    void Event_Activated();
    void Event_Deactivated();
    bool Event_CancelClosing();
    // The session's checkpoint: the settings reach the store as at quit,
    // and the program goes on.
    void saveForSession();
    bool Event_AppleEventReceived(const QString &eventClass, const QString &eventId);
    void Event_AppearanceChanged();
    // Whether the class handles the event of that name itself.
    bool IsEventImplemented(const QString &name) const;

    // ---- Menu commands (bound by item name) --------------------------------
    bool PlikZamknijokno_Action();
    bool PlikOtwórzSpinaczriraza_Action();
    bool PlikSpinaczriraza_Action(); // "PlikSpinaczriraza…"
    bool PomocPomocRovoveririraza_Action();
    bool PlikPreferencje_Action();
    bool PlikWyzerujustawienia_Action(); // "PlikWyzerujustawienia…"
    bool PomocSprawdźczyjestnowawersja_Action();
    bool PomocWyślijuwagioSpinaczuriraza_Action(); // "PomocWyślijuwagio\u00A0Spinaczuriraza"

    // ---- Text engine, on the current settings -------------------------------
    QString zepnijZnaki(const QString &text);
    // zepnijZnaki in three steps, so that a large text is converted away
    // from the UI thread: conversionOf() takes the text and the settings on
    // the UI thread, run() converts on any thread, with an engine state of
    // its own, and decodes the result there, so that a large one costs the
    // UI thread nothing more; keep(), on the UI thread, records the call's
    // joiner and tag record as zepnijZnaki does and gives the result.
    struct Conversion {
        QString text;
        engine::Options options;
        engine::State state;
        std::optional<std::string> result;
        QString resultText;
        void run();
    };
    Conversion conversionOf(const QString &text);
    QString keep(Conversion &&conversion);
    bool isNumber(const QString &character) const;
    bool isVariableBefore(const QString &text, std::int64_t index) const;
    QString prepareStripTags(const QString &text);
    QString prepareUnstripTags(const QString &text);
    // The tag record of the last call made with tag protection: the tag
    // contents in text order, and the 45-letter filler that stood for each
    // (same index). Kept in the engine's form between calls, so a call costs
    // nothing for the tags of the one before; converted here when read.
    QStringList stagi() const;
    QStringList stidy() const;

    // ---- Unhandled-exception report ----------------------------------------
    bool U_E(const desktop::Failure &failure);

    // ---- Shared state ------------------------------------------------------
    ServicesHost *NSApp = nullptr;
    std::unique_ptr<MyNSServiceProviderMBS> ServiceProvider;
    bool okno_otwarte = false;
    std::int64_t kWinHelp = 3;
    bool jestem_aktywny = false;
    QString łącznik;
    QString string_pref_ventura = QStringLiteral("Preferencje");
    bool ancient = false;
    QString nowaWersjaKomunikat;
    bool jestNowaWersjaBeta = false;
    bool trybCiemny = false;
    bool jestemBetą = false;

    // The new-version window in mode 0 with the announcement and the beta
    // warning, as the main window's timer and a reopen request show it.
    void showNewVersionNotice();
    // An automatic check has found a newer version. Before the main
    // window's timer has fired, the timer shows it; after, it is shown at
    // once while a window of ours has the focus, else when the program is
    // next activated.
    void newVersionFound();
    // The main window's one-second timer has fired.
    bool noticeTimerFired = false;
    // A newer version waits for the program's next activation.
    bool noticeWaitsForActivation = false;

    static std::unique_ptr<UpdateChecker> myUpdateChecker;
    static bool jestNowaWersja;
    static QString kURL_versioninfo;
    static QString kURL_versioninfoBeta;

    // ---- What the shell reaches outside itself ------------------------------
    // The windows, as their modules join the program.
    ShellWindows windows;
    // Makes an update check; without one no check starts.
    static UpdateCheckerFactory updateCheckerFactory;
    // Hands a link to the system (the default browser); answers false when
    // nothing could open it.
    std::function<bool(const QUrl &)> showUrl;
    // Hands a mailto: link to the desktop's mail program (mail::open).
    std::function<mail::Outcome(const QUrl &, const mail::LateFailure &)> openMail;
    // Whether the system shows the dark appearance.
    std::function<bool()> isDarkMode;
    // The services host of the session bus, when there is one.
    std::function<ServicesHost *()> sharedApplication;

    // The feedback and crash-report mailbox.
    static QString feedbackMailbox();
    // "2.5.0.38"
    QString versionText() const;

private:
    void startUpdateCheck(bool askedByUser);
    // The alert for a mail link the desktop did not open, ending with then.
    static void tellMailFailed(const mail::Outcome &outcome, const QString &then);
    // The joiner and the tag record of the engine calls kept.
    engine::State engineState;
    QWidget *window(const std::function<QWidget *()> &accessor, const char *name);
};

// The global accessor: the registered application object. Raises
// rt::NilObjectException when there is none.
App &theApp();

// Binds the eight menu commands of the application object to their items by
// name (_ApplicationAddMenuHandlers).
void applicationAddMenuHandlers();

// The item names of the eight commands, in the order they are bound.
QStringList commandItemNames();

// Whether the palette in force is a dark one.
bool paletteIsDark();
