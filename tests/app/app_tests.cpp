/*
 * Tests the application object against the fixture's fakes: its version and start state, the menu
 * bar's bindings and enable rules, the reset question, the reopen and appearance events, opening
 * with its settings load and update check, the save at quit, and the unhandled-exception report.
 * Each TEST_F gets its own fixture. The fixture provides a fake window set (windows) that counts
 * created windows and keeps a log, and a scripted alert presenter (alerts) whose answers are
 * consumed in order. It also provides a store that counts commits and can fail chosen ones, and
 * lists of opened URLs and exit codes. Tests that open windows through commands or accessors first
 * call windows->installAll().
 */
#include "AppFixture.h"

#include "app/Application.h"
#include "platform/SystemLog.h"
#include "platform/WindowKit.h"

#include <QDialogButtonBox>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest/QTest>

#include <set>

namespace {

using AppObject = AppFixture;

// Pins the version fields and the start state. versionText joins the major, minor, bug and
// non-release numbers with dots, so 2, 5, 0 and 38 give 2.5.0.38. Every flag, list and checker
// stays false, empty or null until Event_Opening runs.
TEST_F(AppObject, StartsWithItsVersionAndInitialState)
{
    // Both the static accessor and the free function must return the fixture's app, so code that
    // reaches the app either way sees one object.
    EXPECT_EQ(App::instance(), app.get());
    EXPECT_EQ(&theApp(), app.get());
    EXPECT_EQ(app->MajorVersion, 2);
    EXPECT_EQ(app->MinorVersion, 5);
    EXPECT_EQ(app->BugVersion, 0);
    EXPECT_EQ(app->NonReleaseVersion, 38);
    EXPECT_EQ(app->StageCode, 0);
    EXPECT_TRUE(app->ShortVersion.isEmpty());
    EXPECT_EQ(app->versionText(), QStringLiteral("2.5.0.38"));

    EXPECT_EQ(app->kWinHelp, 3);
    EXPECT_EQ(app->string_pref_ventura, QStringLiteral("Preferencje"));
    EXPECT_TRUE(app->stagi().isEmpty() && app->stidy().isEmpty() && app->łącznik.isEmpty());
    EXPECT_FALSE(app->okno_otwarte || app->jestem_aktywny || app->ancient || app->trybCiemny ||
                 app->jestNowaWersjaBeta || app->jestemBetą || App::jestNowaWersja);
    EXPECT_EQ(App::myUpdateChecker, nullptr);
    // The URLs are joined at compile time from the host macro and a fixed page name.
    EXPECT_EQ(App::kURL_versioninfo, QStringLiteral("https://" SPINACZ_WEB_HOST "/spinacz_versioninfo.html"));
    EXPECT_EQ(App::kURL_versioninfoBeta, QStringLiteral("https://" SPINACZ_WEB_HOST "/spinacz_versioninfo_beta.html"));
}

TEST_F(AppObject, EveryCommandIsBoundOnceToAnItemOfTheBar)
{
    // menuHandlerNames lists the commands bound by the desktop layer. It must equal the fixture's
    // commandItemNames, order included.
    const QStringList bound = desktop::menuHandlerNames();
    EXPECT_EQ(bound, commandItemNames());
    // The bound names are exactly the items that are neither titles,
    // separators, the quit item nor Edit items: a typo on either side shows.
    std::set<QString> expected;
    for (MenuItem *item : MainMenuBar::instance()->allItems())
        if (!item->menu() && !item->isSeparator() && item->kind() != MenuItem::Kind::Quit &&
            !item->Name().startsWith(u"Edit"))
            expected.insert(item->Name());
    // The set comparison ignores order. Together with the count of 8 below it also catches a name
    // bound twice, since a duplicate would either shrink the set or lengthen the list.
    EXPECT_EQ(std::set<QString>(bound.begin(), bound.end()), expected);
    EXPECT_EQ(bound.size(), 8);
}

TEST_F(AppObject, ItemsRunTheirCommands)
{
    windows->installAll();
    MainMenuBar *bar = MainMenuBar::instance();
    // The help item creates the help window once and logs the page it showed.
    bar->Lookup(QStringLiteral("PomocPomocRovoveririraza"))->trigger();
    EXPECT_EQ(windows->created["winHelp"], 1);
    EXPECT_EQ(windows->log, std::vector<std::string>{"page Hello"});

    // The lookup key carries the ellipsis character, as the item's name does.
    bar->Lookup(QStringLiteral("PlikSpinaczriraza\u2026"))->trigger();
    bar->Lookup(QStringLiteral("PlikPreferencje"))->trigger();
    bar->Lookup(QStringLiteral("PlikOtwórzSpinaczriraza"))->trigger();
    EXPECT_EQ(windows->created["winAbout"], 1);
    EXPECT_EQ(windows->created["winPrefs"], 1);
    EXPECT_EQ(windows->created["winMain"], 1);
    // The main window open: the item is disabled and runs nothing more.
    bar->Lookup(QStringLiteral("PlikOtwórzSpinaczriraza"))->trigger();
    EXPECT_EQ(windows->created["winMain"], 1);

    // The feedback item opens a mail URL, not a window. Its path is the feedback address, its
    // decoded subject is fixed, and no body item is added. The key holds a no-break space, as the
    // item's name does.
    bar->Lookup(QStringLiteral("PomocWyślijuwagio\u00A0Spinaczuriraza"))->trigger();
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].path(), QStringLiteral(SPINACZ_FEEDBACK_MAIL));
    EXPECT_EQ(QUrlQuery(urls[0]).queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded),
              QStringLiteral("Spinacz riraza"));
    EXPECT_FALSE(QUrlQuery(urls[0]).hasQueryItem(QStringLiteral("body")));
}

TEST_F(AppObject, EnableTableOfTheFileMenu)
{
    windows->installAll();
    struct Case {
        const char *what;
        std::vector<std::string> open; // opened in this order, the last in front
        bool openItem, closeItem;
    };
    // The table below shows the rule. The open-main item is enabled only while no main window
    // exists, whatever window is in front. The close-window item is enabled only while some window
    // is open.
    const Case cases[] = {
        {"main open", {"winMain"}, false, true},
        {"main closed, about open", {"winAbout"}, true, true},
        {"no window", {}, true, false},
        {"main open, about in front", {"winMain", "winAbout"}, false, true},
    };
    for (const Case &c : cases) {
        for (const std::string &name : c.open) {
            // accessor(name) gives a function that opens that fake window. Activating each one in
            // turn leaves the last one in front.
            QWidget *w = windows->accessor(name)();
            w->activateWindow();
        }
        // The enabled states are read only after an explicit refresh of the bar.
        MainMenuBar::instance()->refreshEnabled();
        EXPECT_EQ(PlikOtwórzSpinaczriraza()->Enabled(), c.openItem) << c.what;
        EXPECT_EQ(PlikZamknijokno()->Enabled(), c.closeItem) << c.what;
        // Closing every window and then delivering the deferred deletes turns the pointers in
        // windows->open null. That way the next case starts with no window.
        for (auto &[name, w] : windows->open)
            if (w)
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AppObject, CloseCommandClosesTheFrontWindowOnly)
{
    windows->installAll();
    windows->accessor("winMain")();
    QWidget *about = windows->accessor("winAbout")();
    // The about window is made active and Window(0) is asserted to return it, so the close command
    // has a known front window to act on.
    QApplication::setActiveWindow(about);
    ASSERT_EQ(Window(0), about);
    PlikZamknijokno()->trigger();
    EXPECT_EQ(windows->log, std::vector<std::string>{"close winAbout"});
    EXPECT_TRUE(windows->open["winMain"]);
}

TEST_F(AppObject, ResetAsksAndActsOnlyOnTheFirstButton)
{
    windows->installAll();
    // Answers 2, 0 and -1 all count as not pressing the first button. Each must leave the
    // settings, the counter value and the windows untouched.
    for (const std::int64_t answer : {2, 0, -1}) {
        alerts->answers = {answer};
        alerts->shown.clear();
        windows->accessor("winMain")();
        // This is set away from its reset value (a reset makes it true, as checked below), so an
        // unwanted reset would show.
        prefs::g.spinajZnaki = false;
        AES::x(1) = 123;
        // The action returns true whatever the answer.
        EXPECT_TRUE(app->PlikWyzerujustawienia_Action());
        ASSERT_EQ(alerts->shown.size(), 1u);
        // Wyzeruj is the first button, so only answer 1 resets.
        EXPECT_EQ(alerts->shown[0].captions, (QStringList{QStringLiteral("Wyzeruj"), QStringLiteral("Anuluj")}));
        EXPECT_TRUE(windows->log.empty()) << answer;
        EXPECT_FALSE(prefs::g.spinajZnaki);
        EXPECT_EQ(AES::x(1), 123);
    }

    // Answer 1 resets. Every window except the new-version one is closed in the logged order, the
    // settings return to their reset values, and a fresh main window is opened and shown.
    alerts->answers = {1};
    alerts->shown.clear();
    QWidget *oldMain = windows->open["winMain"];
    windows->accessor("winNowaWersja")();
    EXPECT_TRUE(app->PlikWyzerujustawienia_Action());
    // Closed windows are deleted later. Delivering the deferred deletes lets them go before the
    // checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows->log,
              (std::vector<std::string>{"close winMain", "close winHelp", "close winAbout", "close winPrefs"}));
    EXPECT_TRUE(prefs::g.spinajZnaki) << "settings back to their reset values";
    EXPECT_TRUE(prefs::g.wczytane);
    ASSERT_TRUE(windows->open["winMain"]);
    // The main window is a new widget, not the old one shown again.
    EXPECT_NE(windows->open["winMain"].data(), oldMain);
    EXPECT_TRUE(windows->open["winMain"]->isVisible());
    EXPECT_TRUE(windows->open["winNowaWersja"]) << "the new-version window stays";
    EXPECT_EQ(store->commits, 0) << "nothing reaches the store before quit";
}

// The reset question as the user sees it: Return right after it opens
// presses Anuluj, and every setting and window stays as it was.
TEST_F(AppObject, ReturnOnTheResetQuestionKeepsEverySetting)
{
    windows->installAll();
    windows->accessor("winMain")();
    prefs::g.spinajZnaki = false;
    prefs::g.frazy = {QStringLiteral("fraza")};
    AES::x(1) = 123;
    // With no presenter the real QMessageBox is shown. The scripted presenter returned here is put
    // back once the action returns.
    const auto scripted = AES::setAlertPresenter(nullptr);
    QStringList pressed;
    QTimer returnOnTheQuestion;
    // The timer keeps firing while the modal box runs its own event loop. The handler acts once,
    // on the first tick where the box is visible and active, and then does nothing because pressed
    // is no longer empty.
    QObject::connect(&returnOnTheQuestion, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Keys go to the question once it is the active window.
        if (!box || !box->isVisible() || QApplication::activeWindow() != box || !pressed.isEmpty())
            return;
        QWidget *focused = QApplication::focusWidget();
        // The focused button's text records which button Return pressed. The test expects Anuluj,
        // so the question must put focus on the cancel button, not on Wyzeruj.
        pressed << (focused ? focused->property("text").toString() : QString());
        QTest::keyClick(focused ? focused : box, Qt::Key_Return);
        // Should Return have closed nothing, the test still ends.
        if (box->isVisible())
            box->reject();
    });
    returnOnTheQuestion.start(10);
    // This blocks inside the modal question until the timer's key press or reject closes it.
    EXPECT_TRUE(app->PlikWyzerujustawienia_Action());
    AES::setAlertPresenter(scripted);
    EXPECT_EQ(pressed, QStringList({QStringLiteral("Anuluj")}));
    EXPECT_TRUE(windows->log.empty());
    EXPECT_FALSE(prefs::g.spinajZnaki);
    EXPECT_EQ(prefs::g.frazy, QStringList({QStringLiteral("fraza")}));
    EXPECT_EQ(AES::x(1), 123);
}

TEST_F(AppObject, ReopenShowsTheMainWindowAndAnyEventAWaitingNotice)
{
    windows->installAll();
    // An aevt/rapp event opens the main window and writes two journal lines, the event and an okno
    // line. The method returns false.
    EXPECT_FALSE(app->Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("rapp")));
    EXPECT_EQ(journalLines(), (QStringList{QStringLiteral("event: aevt/rapp"), QStringLiteral("AEVT: okno")}));
    QWidget *main = windows->open["winMain"];
    ASSERT_TRUE(main);
    // A second reopen finds the main window already open and creates no other.
    app->Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("rapp"));
    EXPECT_EQ(windows->open["winMain"].data(), main) << "no second main window";

    // A misc/dosc event with a new version pending shows one notice in mode 0. The notice carries
    // the stored message and the beta flag as set, and the journal gets only the event line.
    for (const bool beta : {false, true}) {
        // The journal is cleared so that journalLines holds only this event's lines.
        GEMDOS::clearJournalForTesting();
        windows->notices.clear();
        App::jestNowaWersja = true;
        app->nowaWersjaKomunikat = QStringLiteral("Jest nowa wersja");
        app->jestNowaWersjaBeta = beta;
        app->Event_AppleEventReceived(QStringLiteral("misc"), QStringLiteral("dosc"));
        EXPECT_EQ(journalLines(), QStringList{QStringLiteral("event: misc/dosc")});
        ASSERT_EQ(windows->notices.size(), 1u);
        EXPECT_EQ(windows->notices[0].mode, 0);
        EXPECT_EQ(windows->notices[0].info, QStringLiteral("Jest nowa wersja"));
        EXPECT_EQ(windows->notices[0].beta, beta);
    }
    // With no new version flagged, the same event shows no notice.
    App::jestNowaWersja = false;
    windows->notices.clear();
    app->Event_AppleEventReceived(QStringLiteral("misc"), QStringLiteral("dosc"));
    EXPECT_TRUE(windows->notices.empty());
}

TEST_F(AppObject, ActivationAndAppearance)
{
    windows->installAll();
    app->Event_Activated();
    EXPECT_TRUE(app->jestem_aktywny);
    app->Event_Deactivated();
    EXPECT_FALSE(app->jestem_aktywny);

    bool dark = true;
    // isDarkMode is a replaceable function, so the test decides what the appearance event reads.
    app->isDarkMode = [&dark] { return dark; };
    app->Event_AppearanceChanged();
    EXPECT_TRUE(app->trybCiemny);
    EXPECT_TRUE(windows->log.empty()) << "main window closed: nothing to repaint";
    windows->accessor("winMain")();
    dark = false;
    app->Event_AppearanceChanged();
    EXPECT_FALSE(app->trybCiemny);
    // With the main window open, each appearance change logs one refresh.
    EXPECT_EQ(windows->log, std::vector<std::string>{"refresh"});
}

TEST_F(AppObject, OpeningLoadsTheSettingsThenStartsTheCheck)
{
    // Opening loads the settings. It sets the preferences item's text from string_pref_ventura
    // plus an ellipsis, installs the unhandled-exception handler and starts one automatic check.
    app->Event_Opening();
    EXPECT_TRUE(prefs::g.wczytane);
    EXPECT_FALSE(app->ancient);
    EXPECT_EQ(app->string_pref_ventura, QStringLiteral("Preferencje"));
    EXPECT_EQ(PlikPreferencje()->Text(), QStringLiteral("Preferencje\u2026"));
    EXPECT_TRUE(desktop::hasUnhandledExceptionHandler());
    ASSERT_EQ(checkers.size(), 1u);
    EXPECT_EQ(App::myUpdateChecker.get(), checkers[0]);
    EXPECT_EQ(checkers[0]->checks, 1);
    // The fake checker records what its check saw. loadedAtCheck shows the settings were loaded
    // before the request went out. ręcznik is false here and true for the Help menu check below,
    // and snd stays null.
    EXPECT_TRUE(checkers[0]->checkedWith);
    EXPECT_TRUE(checkers[0]->loadedAtCheck) << "the request carries the loaded settings";
    EXPECT_FALSE(checkers[0]->ręcznik);
    EXPECT_EQ(checkers[0]->snd, nullptr);

    // A check asked for from the Help menu replaces the first one.
    MainMenuBar::instance()->Lookup(QStringLiteral("PomocSprawdźczyjestnowawersja"))->trigger();
    ASSERT_EQ(checkers.size(), 2u);
    // checkers keeps what the fixture recorded of each checker created. The first entry reads null
    // once App::myUpdateChecker has dropped that checker for the new one.
    EXPECT_EQ(checkers[0], nullptr) << "the first check was dropped";
    EXPECT_TRUE(checkers[1]->ręcznik);
    EXPECT_EQ(checkers[1]->checks, 1);
}

TEST_F(AppObject, NoAutomaticCheckWhenSwitchedOff)
{
    // Store values are strings. checkForUpdates "0" stops the automatic check, yet the settings
    // still load.
    store->put(QStringLiteral("checkForUpdates"), QStringLiteral("0"));
    app->Event_Opening();
    EXPECT_TRUE(prefs::g.wczytane);
    EXPECT_TRUE(checkers.empty());
    EXPECT_EQ(App::myUpdateChecker, nullptr);
}

TEST_F(AppObject, SettingsTroubleIsToldOnceAtOpeningAndUnreadSettingsAreNeverSaved)
{
    using Kind = store::OpenProblem::Kind;
    const QString file = QStringLiteral("/home/ktos/.config/" SPINACZ_APP_ID "/preferences.json");
    const QString aside = file + QStringLiteral(".corrupt-20261214-103000");
    // There are two ways the store can fail to open. An unreadable file leaves the settings
    // unloaded, and the alert names that file. A file moved aside loads defaults, and the alert
    // names the moved copy. In both cases the name is quoted with „ and ”.
    const struct {
        const char *name;
        store::OpenProblem problem;
        bool loaded;
        QString named;
    } cases[] = {
        {"unreadable", {Kind::Unreadable, file, QString()}, false, file},
        {"moved aside", {Kind::MovedAside, file, aside}, true, aside},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown then SetUp gives each case a fresh fixture within one test. exits and checkers
        // are cleared by hand, so the counts below cover one case.
        TearDown();
        exits.clear();
        checkers.clear();
        SetUp();
        // Checks are switched on, so a lack of checkers can only come from the unread settings.
        store->put(QStringLiteral("checkForUpdates"), QStringLiteral("1"));
        store->problem = c.problem;
        app->Event_Opening();
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(alerts->shown[0].message, QStringLiteral("Nie udało się odczytać ustawień."));
        EXPECT_TRUE(alerts->shown[0].explanation.contains(u'\u201E' + c.named + u'\u201D'))
            << alerts->shown[0].explanation.toStdString();
        EXPECT_EQ(alerts->shown[0].captions, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(prefs::g.wczytane, c.loaded);
        EXPECT_EQ(checkers.size(), c.loaded ? 1u : 0u) << "defaults in place of unread settings start no check";

        // The quit commits only when settings were loaded, so an unread file is never overwritten
        // with defaults. It shows no second alert and still exits 0.
        desktop::requestQuit();
        EXPECT_EQ(store->commits, c.loaded ? 1 : 0);
        EXPECT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(exits, std::vector<int>{0});
    }
}

TEST_F(AppObject, AFailureWhileASheetClosesAtQuitKeepsTheFailingExit)
{
    app->Event_Opening();
    QWidget main;
    main.show();
    FakeWindow sheet;
    // A window-modal sheet sits over a shown main window. Quitting has to close it, and its close
    // handler throws inside desktop::guarded.
    sheet.setParent(&main, Qt::Sheet);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.onClose = [] { desktop::guarded("sheet closing", [] { throw rt::NilObjectException("gone"); }); };
    sheet.show();

    // The failure during quit brings one alert and turns the exit code into kFailureExitCode
    // instead of 0. The sheet is still closed.
    desktop::requestQuit();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(exits, std::vector<int>{desktop::kFailureExitCode});
}

TEST_F(AppObject, QuitSavesOnce)
{
    app->Event_Opening();
    desktop::requestQuit();
    // A second quit request after the first adds no commit and no exit.
    desktop::requestQuit();
    EXPECT_EQ(store->commits, 1);
    EXPECT_EQ(exits, std::vector<int>{0});
}

// A save at quit that the store refuses: the quit the user asked for says
// why and offers to try again or to quit without saving; a quit by the
// session or a signal, which cannot ask, logs it. Either way the stored
// settings stay as they were until a write succeeds.
TEST_F(AppObject, FailedSaveAtQuitAsksWhenTheUserQuitsAndLogsOtherwise)
{
    MenuItem *quitItem = MainMenuBar::instance()->Lookup(QStringLiteral("PlikZakończSpinaczriraza"));
    ASSERT_NE(quitItem, nullptr);
    const QJsonObject before = store->committed;
    const struct {
        const char *what;
        bool byUser;
        std::vector<std::int64_t> answers;
        int alerts;
        bool saved;
    } cases[] = {
        {"the user tries again, and the second write succeeds", true, {1}, 1, true},
        {"the user tries again twice", true, {1, 1}, 2, true},
        {"the user quits without saving", true, {2}, 1, false},
        {"the alert could not be shown", true, {0}, 1, false},
        {"a signal or the session's end", false, {}, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // This resets the desktop layer's quit state and reconnects the app's events, so each case
        // can quit again from a fresh start.
        desktop::resetForTesting();
        startup::connectEvents(*app, nullptr);
        exits.clear();
        alerts->shown.clear();
        alerts->answers = c.answers;
        store->committed = before;
        store->commits = 0;
        // Each alert follows a failed write; the write after the last
        // "try again" succeeds.
        store->failCommits = {1, 2, 3};
        // In a case that saves, the write numbered one past the answers succeeds. With answers {1,
        // 1} the failing set becomes {1, 2}: writes 1 and 2 fail with an alert each, and write 3
        // succeeds.
        if (c.saved)
            store->failCommits.erase(int(c.answers.size()) + 1);
        store->failure = store::CommitFailure::NoSpace;
        store->error = QStringLiteral("write: No space left on device");
        app->Event_Opening();
        // Changing a setting means a successful write shows up as fontSize "15" in the committed
        // object.
        prefs::g.fontSize = 15;
        // A recording sink catches system-log lines during the quit. The previous sink returned
        // here is restored afterwards.
        auto log = std::make_shared<platform::RecordingSystemLog>();
        const auto previousLog = platform::setSystemLogSink(log);

        if (c.byUser)
            quitItem->trigger();
        else
            desktop::requestQuit();
        platform::setSystemLogSink(previousLog);

        // Every case exits 0. A save that fails at quit is not a failure exit.
        EXPECT_EQ(exits, std::vector<int>{0});
        ASSERT_EQ(int(alerts->shown.size()), c.alerts);
        for (const AES::AlertDefinition &shown : alerts->shown) {
            EXPECT_EQ(shown.message, QStringLiteral("Nie udało się zapisać ustawień."));
            EXPECT_TRUE(shown.explanation.contains(QStringLiteral("nie ma wolnego miejsca")))
                << shown.explanation.toStdString();
            EXPECT_EQ(shown.captions,
                      (QStringList{QStringLiteral("Spróbuj ponownie"), QStringLiteral("Zakończ bez zapisywania")}));
        }
        if (c.saved) {
            EXPECT_EQ(store->committed.value(QStringLiteral("fontSize")).toString(), QStringLiteral("15"));
        } else {
            EXPECT_EQ(store->committed, before) << "the stored settings stay as they were";
        }
        // A quit not made by the user writes once, asks nothing and logs the quit without saved
        // settings.
        if (!c.byUser) {
            EXPECT_EQ(store->commits, 1);
            EXPECT_TRUE(std::any_of(log->lines.begin(), log->lines.end(), [](const QString &line) {
                return line.contains(QStringLiteral("bez zapisania ustawień"));
            }));
        }
    }
}

// The session's end (or a signal) while the alert of a failed save is open:
// nobody is left to answer it, so the quit ends as a system quit does, with
// one more write and, when that fails too, a line in the system log.
TEST_F(AppObject, SessionEndWhileTheSaveAlertIsOpenEndsTheQuit)
{
    // This presenter requests a quit from inside the alert and then returns 0, as when the session
    // ends while the save alert is open.
    class SessionEndsDuringAlert : public AES::AlertPresenter {
    public:
        std::int64_t present(const AES::AlertDefinition &, QWidget *) override
        {
            ++shown;
            desktop::requestQuit(); // the session's end, from the alert's event loop
            return 0;               // the alert taken away
        }
        int shown = 0;
    };
    auto presenter = std::make_shared<SessionEndsDuringAlert>();
    AES::setAlertPresenter(presenter);
    app->Event_Opening();
    // Writes 1 to 3 fail. The user's quit writes once and shows the alert. The quit requested
    // inside the alert writes a second time, which fails and is logged, and no further alert
    // follows.
    store->failCommits = {1, 2, 3};
    const QJsonObject before = store->committed;
    auto log = std::make_shared<platform::RecordingSystemLog>();
    const auto previousLog = platform::setSystemLogSink(log);
    MainMenuBar::instance()->Lookup(QStringLiteral("PlikZakończSpinaczriraza"))->trigger();
    platform::setSystemLogSink(previousLog);

    EXPECT_EQ(presenter->shown, 1);
    EXPECT_EQ(store->commits, 2);
    EXPECT_EQ(store->committed, before);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(std::any_of(log->lines.begin(), log->lines.end(), [](const QString &line) {
        return line.contains(QStringLiteral("bez zapisania ustawień"));
    }));
}

// The reason the alert gives follows the store's failure.
TEST(SaveAlert, SaysWhyTheSaveFailed)
{
    using store::CommitFailure;
    // Each failure kind has its own wording. Other quotes the store's error text in brackets.
    const std::pair<CommitFailure, const char *> cases[] = {
        {CommitFailure::NoSpace, "nie ma wolnego miejsca"},  {CommitFailure::NoPermission, "Brak uprawnień do zapisu"},
        {CommitFailure::ReadOnly, "tylko do odczytu"},       {CommitFailure::NotAFolder, "jest plik"},
        {CommitFailure::NoFolder, "nie da się go utworzyć"}, {CommitFailure::Other, "(rename: Input/output error)"},
    };
    for (const auto &[failure, words] : cases) {
        // saveAlert takes the failure, the file path and the store's error text. The explanation
        // must also name the folder, checked here by the application ID.
        const AES::AlertDefinition alert = prefs::saveAlert(
            {failure, QStringLiteral("/home/ala/.config/pl.riraza.Spinacz/preferences.json"),
             QStringLiteral("rename: Input/output error")});
        EXPECT_TRUE(alert.explanation.contains(QString::fromUtf8(words))) << alert.explanation.toStdString();
        EXPECT_TRUE(alert.explanation.contains(QStringLiteral("pl.riraza.Spinacz"))) << "where";
    }
}

// The session manager asks to commit data for a checkpoint and before a
// logout that may still be cancelled; only the session's end, which reaches
// the application as its quit event, ends the program.
TEST_F(AppObject, SessionCheckpointSavesAndOnlyTheSessionEndQuits)
{
    // followSession ties the app to the session manager once per process. The static keeps a later
    // run of this test from tying it again.
    static const bool following = (followSession(*qApp), true);
    ASSERT_TRUE(following);
    auto *session = qApp->findChild<QSessionManager *>();
    ASSERT_NE(session, nullptr);
    app->Event_Opening();

    prefs::g.fontSize = 17;
    // A commit request saves the current settings (fontSize 17) and leaves the program running,
    // each time it is asked.
    emit qApp->commitDataRequest(*session);
    EXPECT_EQ(store->commits, 1);
    EXPECT_EQ(store->committed.value(QStringLiteral("fontSize")).toString(), QStringLiteral("17"));
    EXPECT_TRUE(exits.empty()) << "a checkpoint does not end the program";
    emit qApp->commitDataRequest(*session);
    EXPECT_EQ(store->commits, 2);

    // A QEvent::Quit sent to the application stands for the session's end. It saves once more and
    // exits 0.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(store->commits, 3) << "the real end saves once";
    // After the end, neither a second quit event nor a commit request writes or exits again.
    QCoreApplication::sendEvent(qApp, &quit);
    emit qApp->commitDataRequest(*session);
    EXPECT_EQ(store->commits, 3);
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST(ToolkitTexts, ArePolish)
{
    // This installs the translations for Qt's own widgets, so the standard context menu and button
    // box below show Polish texts.
    ASSERT_TRUE(loadToolkitTranslations(*qApp));
    QPlainTextEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    // "&Cofnij", then a tab and its shortcut.
    EXPECT_EQ(menu->actions().first()->text().section(u'\t', 0, 0).remove(u'&'), QStringLiteral("Cofnij"));
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Anuluj"));
}

TEST_F(AppObject, MainWindowOpensOnceAfterTheOpeningSequence)
{
    windows->installAll();
    bool loadedFirst = false;
    const auto open = app->windows.winMain;
    // The main-window opener is wrapped to record whether the settings were already loaded when it
    // ran.
    app->windows.winMain = [&] {
        loadedFirst = prefs::g.wczytane;
        return open();
    };
    // queueOpening only posts the opening. sendPostedEvents then runs it, as the event loop's
    // start would.
    startup::queueOpening(*app);
    EXPECT_EQ(windows->created["winMain"], 0) << "nothing runs before the event loop";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(windows->created["winMain"], 1);
    EXPECT_TRUE(loadedFirst);
}

TEST_F(AppObject, FailedLoadIsReportedWithoutWindowOrSave)
{
    windows->installAll();
    // A factory that returns an empty pointer makes the load fail. The result is no window, no
    // check, one alert, one URL opened and a failure exit, with nothing committed.
    PREF::setStoreFactoryForTesting([] { return std::shared_ptr<store::Backend>(); });
    startup::queueOpening(*app);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(windows->created["winMain"], 0);
    EXPECT_FALSE(prefs::g.wczytane);
    EXPECT_TRUE(checkers.empty());
    EXPECT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(urls.size(), 1u);
    EXPECT_EQ(exits, std::vector<int>{desktop::kFailureExitCode});
    EXPECT_EQ(store->commits, 0);
}

// ---- The unhandled-exception report ----------------------------------------

TEST_F(AppObject, FailureEndsInAlertMailAndFailingExitAfterSaving)
{
    app->Event_Opening();
    // This is the last journal entry, which the report must end with.
    GEMDOS::DebugLog(QStringLiteral("ostatni wpis"));
    // guarded runs the lambda and reports what it throws, giving "test" as the place.
    desktop::guarded("test", [] { throw rt::OutOfBoundsException("slot 200", 7); });

    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].captions, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(alerts->shown[0].message.contains(QStringLiteral("i\u00A0musi")));
    ASSERT_EQ(urls.size(), 1u);
    const QUrlQuery query(urls[0]);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded),
              QStringLiteral("Spinacz riraza 2.5.0.38 \u2014 problem"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    // The body is base64 broken into CRLF lines. Removing the breaks and decoding gives the
    // report: the exception's name and message, the "in:" place, the number 7 given to the
    // exception, a blank line, the system section, and the journal ending with its latest entry.
    const QString report = QString::fromUtf8(QByteArray::fromBase64(body.toLatin1().replace("\r\n", "")));
    EXPECT_TRUE(report.startsWith(QStringLiteral("OutOfBoundsException: slot 200\nin: test\n7\n\nSystem: ")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("ostatni wpis\n")));
    // The failure quits through the normal quit, which commits the settings once before the
    // failing exit.
    EXPECT_EQ(store->commits, 1) << "the quit saved the settings";
    EXPECT_EQ(exits, std::vector<int>{desktop::kFailureExitCode});
}

TEST_F(AppObject, AFailedWindowEventGoesToTheSameReport)
{
    // Start-up hands the window kit the report: a window's failure is told
    // like any other, by the window event it left.
    static const platform::HandledEvents kEvents{"winFailing", "Closing"};
    // This window's handled-events list names the window and its Closing event. The report's
    // place, winFailing.Closing, comes from it.
    class winFailing : public platform::ProgramWindow {
    public:
        winFailing() : ProgramWindow(kEvents) {}

    protected:
        void Event_Closing() override { throw rt::OutOfBoundsException("slot 200", 7); }
    };
    app->Event_Opening();
    winFailing window;
    // close runs Event_Closing, which throws. The window kit passes the failure to the same report
    // as desktop::guarded.
    window.close();

    ASSERT_EQ(alerts->shown.size(), 1u);
    ASSERT_EQ(urls.size(), 1u);
    const QString body = QUrlQuery(urls[0]).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    const QString report = QString::fromUtf8(QByteArray::fromBase64(body.toLatin1().replace("\r\n", "")));
    EXPECT_TRUE(report.startsWith(QStringLiteral("OutOfBoundsException: slot 200\nin: winFailing.Closing\n7\n")))
        << qPrintable(report);
    EXPECT_EQ(exits, std::vector<int>{desktop::kFailureExitCode});
}

TEST_F(AppObject, FailureInsideTheReportDoesNotLoop)
{
    app->Event_Opening();
    // The alert raises: nothing more is reported, the program still ends.
    class ThrowingPresenter : public AES::AlertPresenter {
    public:
        std::int64_t present(const AES::AlertDefinition &, QWidget *) override
        {
            ++shown;
            desktop::guarded("timer during the alert", [] { throw rt::NilObjectException("second"); });
            throw rt::NilObjectException("inside the alert");
        }
        int shown = 0;
    };
    auto presenter = std::make_shared<ThrowingPresenter>();
    AES::setAlertPresenter(presenter);
    desktop::guarded("test", [] { throw rt::NilObjectException("first"); });
    EXPECT_EQ(presenter->shown, 1);
    EXPECT_TRUE(urls.empty());
    EXPECT_EQ(exits, std::vector<int>{desktop::kFailureExitCode});
}

TEST_F(AppObject, FailureOfTheSettingsSaveIsNotSavedAgain)
{
    app->Event_Opening();
    // Commits 1 and 2 fail.
    store->failCommits = {1, 2};
    int saves = 0;
    // The handler run at quit throws inside a SettingsIoScope. That failure goes to the report
    // without another save being tried, so the handler runs once and one mail URL opens.
    desktop::setCancelClosingHandler([&] {
        ++saves;
        desktop::SettingsIoScope io;
        throw rt::RuntimeException("disk gone");
        return false;
    });
    desktop::requestQuit();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(urls.size(), 1u);
    EXPECT_EQ(exits, std::vector<int>{desktop::kFailureExitCode});
}

} // namespace
