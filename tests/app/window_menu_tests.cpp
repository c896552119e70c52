// The program's menu bar in each of its real windows: shown in every
// ordinary window, never in a sheet, and its shortcuts reach the commands
// from whichever window is active.
#include "AppFixture.h"

#include "app/Pictures.h"
#include "editors/EditorsModule.h"
#include "help/HelpModule.h"
#include "help/winHelp.h"
#include "help/winHelp_p.h"
#include "main_window/MainWindowModule.h"
#include "platform/Controls.h"
#include "platform/Screens.h"
#include "platform/X11Connection.h"
#include "settings_windows/SettingsWindowsModule.h"
#include "tests/support/MenuText.h"
#include "tests/support/OwnDisplay.h"
#include "tests/support/TestEnv.h"
#include "update/UpdateModule.h"

#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>
#include <QtTest/QTest>

#include <map>
#include <string>

namespace {

// The window modules join the program as in main().
const bool g_modulesJoined = [] {
    startup::addWindowModule(mainwindow::join);
    startup::addWindowModule(editors::join);
    startup::addWindowModule(settingswindows::join);
    startup::addWindowModule(update::join);
    startup::addWindowModule(helpwin::join);
    return true;
}();

class WindowMenus : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        platform::setScreensForTesting([] {
            return std::vector<platform::ScreenInfo>{{0, 0, 1440, 900, 0, 0, 1440, 900}};
        });
        pictures::setFolderForTesting(QStringLiteral(SPINACZ_TEST_RESOURCES));
        helpwin::resourcesFolder = [] { return QStringLiteral(SPINACZ_TEST_RESOURCES); };
    }
    void TearDown() override
    {
        closeAll();
        pictures::setFolderForTesting(QString());
        platform::setScreensForTesting({});
        AppFixture::TearDown();
    }

    // Every window closed, and gone.
    static void closeAll()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QMenu *openMenu() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }

    // Keys reach the open menu, or else the widget that has the focus.
    static void key(QWidget *window, Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        QWidget *to = openMenu();
        if (!to)
            to = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(to, k, mods);
        QCoreApplication::processEvents();
    }

    static void press(QWidget *window, int key)
    {
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, static_cast<Qt::Key>(key), Qt::ControlModifier);
    }

    QWidget *mainWindow() const { return app->windows.winMain(); }

    // The main window shown and active, with the keyboard in its text area
    // and the text typed there; the area, none when the window has none.
    QPlainTextEdit *typedInTheMainWindow(const QString &typed) const
    {
        QWidget *main = mainWindow();
        Show(main);
        QApplication::setActiveWindow(main);
        EXPECT_TRUE(QTest::qWaitForWindowActive(main));
        auto *area = main->findChild<QPlainTextEdit *>();
        if (area) {
            area->setFocus();
            QTest::keyClicks(area, typed);
        }
        return area;
    }
};

TEST_F(WindowMenus, EveryOrdinaryWindowShowsTheBarAndTakesItsShortcuts)
{
    ASSERT_TRUE(g_modulesJoined);
    const struct {
        const char *name;
        std::function<QWidget *(App &)> open;
        QSize content;
    } cases[] = {
        {"winMain", [](App &a) { return a.windows.winMain(); }, {928, 442}},
        {"winHelp", [](App &a) { return a.windows.winHelp(); }, {600, 520}},
        {"winAbout", [](App &a) { return a.windows.winAbout(); }, {284, 172}},
        {"winPrefs", [](App &a) { return a.windows.winPrefs(); }, {517, 136}},
        {"winNowaWersja", [](App &a) { return a.windows.winNowaWersja(); }, {636, 210}},
    };
    const QList<QAction *> menus = [] {
        QList<QAction *> titles;
        for (MenuItem *title : MainMenuBar::instance()->menus())
            titles << title->menu()->menuAction();
        return titles;
    }();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case quits once.
        desktop::resetForTesting();
        applicationAddMenuHandlers();
        startup::connectEvents(*app, nullptr);
        exits.clear();

        // Only this window is open; the main window is not.
        QWidget *shown = c.open(*app);
        Show(shown);
        auto *window = dynamic_cast<platform::Window *>(shown);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->menuBarWidget(), nullptr);
        EXPECT_EQ(window->menuBarWidget()->actions(), menus);
        // The bar comes on top: the content area keeps its designed size.
        EXPECT_EQ(window->contentSize(), c.content);
        EXPECT_EQ(window->height(), c.content.height() + window->content()->y());
        EXPECT_GE(window->content()->y(), window->menuBarWidget()->height());

        // Ctrl+1 shows the main window, once.
        press(window, Qt::Key_1);
        QWidget *main = app->okno_otwarte ? mainWindow() : nullptr;
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(main->isVisible());
        const bool isMain = std::string(c.name) == "winMain";
        if (isMain) {
            EXPECT_EQ(main, shown) << "no second main window";
        }

        // Ctrl+Q quits from here.
        press(window, Qt::Key_Q);
        EXPECT_EQ(exits, std::vector<int>{0});

        // Ctrl+W closes this window, the active one, and no other.
        press(window, Qt::Key_W);
        EXPECT_FALSE(window->isVisible());
        if (!isMain) {
            EXPECT_TRUE(main->isVisible());
        }

        closeAll();
    }
}

// The menus by keyboard in every window with a bar: F10 opens the first
// menu, the arrow keys go to the next ones and through the items, Return
// chooses an item; Alt with a menu's first letter opens that menu and
// types nothing where the focus is.
TEST_F(WindowMenus, MenusAreReachedByKeyboardInEveryWindow)
{
    ASSERT_TRUE(g_modulesJoined);
    const std::pair<const char *, std::function<QWidget *(App &)>> cases[] = {
        {"winMain", [](App &a) { return a.windows.winMain(); }},
        {"winHelp", [](App &a) { return a.windows.winHelp(); }},
        {"winAbout", [](App &a) { return a.windows.winAbout(); }},
        {"winPrefs", [](App &a) { return a.windows.winPrefs(); }},
        {"winNowaWersja", [](App &a) { return a.windows.winNowaWersja(); }},
    };
    const auto menu = [](const char *name) {
        return MainMenuBar::instance()->Child(QString::fromLatin1(name))->menu();
    };
    for (const auto &[name, open] : cases) {
        SCOPED_TRACE(name);
        desktop::resetForTesting();
        applicationAddMenuHandlers();
        startup::connectEvents(*app, nullptr);
        QWidget *window = open(*app);
        Show(window);
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));

        QWidget *hadTheKeyboard = QApplication::focusWidget();
        key(window, Qt::Key_F10);
        EXPECT_EQ(openMenu(), menu("FileMenu")) << "F10 opens Plik";
        EXPECT_EQ(openMenu()->activeAction(),
                  MainMenuBar::instance()->Lookup(QStringLiteral("PlikSpinaczriraza\u2026")))
            << "with its first item chosen";
        key(window, Qt::Key_Right);
        EXPECT_EQ(openMenu(), menu("EditMenu"));
        key(window, Qt::Key_Right);
        EXPECT_EQ(openMenu(), menu("PomocMenu"));
        key(window, Qt::Key_Left);
        key(window, Qt::Key_Left);
        EXPECT_EQ(openMenu(), menu("FileMenu")) << "and back";
        key(window, Qt::Key_Escape);
        EXPECT_EQ(openMenu(), nullptr) << "one Escape closes the menu";
        EXPECT_EQ(QApplication::focusWidget(), hadTheKeyboard) << "and gives the keyboard back";
        EXPECT_EQ(qobject_cast<QMenuBar *>(QApplication::focusWidget()), nullptr);

        // Pomoc › Pomoc Rovoveri riraza by keys alone: F10, Left (round to
        // the last menu, its first item chosen), Return.
        key(window, Qt::Key_F10);
        key(window, Qt::Key_Left);
        ASSERT_EQ(openMenu(), menu("PomocMenu"));
        ASSERT_EQ(openMenu()->activeAction(),
                  MainMenuBar::instance()->Lookup(QStringLiteral("PomocPomocRovoveririraza")));
        key(window, Qt::Key_Return);
        EXPECT_EQ(openMenu(), nullptr);
        QWidget *help = app->windows.winHelp();
        EXPECT_TRUE(help && help->isVisible()) << "the help window opened";

        closeAll();
    }

    // Alt+E in the main window's text area opens Edycja and types nothing.
    ASSERT_NE(typedInTheMainWindow(QStringLiteral("tekst")), nullptr);
    QWidget *main = mainWindow();
    key(main, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(openMenu(), menu("EditMenu"));
    key(main, Qt::Key_Escape);
    key(main, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(openMenu(), menu("FileMenu"));
    key(main, Qt::Key_Escape);
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(app->windows.mainText(main), QStringLiteral("tekst"));
}

// A menu opened from the keyboard (F10, Alt and a letter) has its first
// enabled item chosen, as the toolkit's own bar does: Return acts on it, Down
// goes to the next enabled one, Up from it round to the last. Quit is the
// last item of Plik, which Down and Up together never reach. A click on a
// title chooses none.
TEST_F(WindowMenus, AMenuOpenedFromTheKeyboardHasItsFirstEnabledItemChosen)
{
    ASSERT_TRUE(g_modulesJoined);
    // The main window with the keyboard in its text, holding that text.
    const auto mainWithText = [this](const QString &text) {
        return [this, text] {
            QWidget *main = mainWindow();
            auto *area = main->findChild<QPlainTextEdit *>();
            area->setFocus();
            QTest::keyClicks(area, text);
            return main;
        };
    };
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const Keys f10{{Qt::Key_F10, {}}};
    const Keys altE{{Qt::Key_E, Qt::AltModifier}};
    const struct {
        const char *name;
        std::function<QWidget *()> window;
        Keys keys;
        const char *chosen;
        // What Return on the chosen item did; none: the menu is closed by Escape.
        std::function<bool()> returnActs;
    } cases[] = {
        {"F10 in the main window", mainWithText({}), f10, "PlikSpinaczriraza\u2026",
         [this] { return app->windows.winAbout()->isVisible() && exits.empty(); }},
        {"Alt+P", mainWithText({}), {{Qt::Key_P, Qt::AltModifier}}, "PlikSpinaczriraza\u2026", nullptr},
        {"F10, Down: Otwórz Spinacz riraza is off while the main window is open",
         mainWithText({}),
         {{Qt::Key_F10, {}}, {Qt::Key_Down, {}}},
         "PlikZamknijokno",
         [this] { return !app->okno_otwarte; }},
        {"F10, Down, Up",
         mainWithText({}),
         {{Qt::Key_F10, {}}, {Qt::Key_Down, {}}, {Qt::Key_Up, {}}},
         "PlikSpinaczriraza\u2026",
         [this] { return app->windows.winAbout()->isVisible() && exits.empty(); }},
        {"F10, Up: round to the last",
         mainWithText({}),
         {{Qt::Key_F10, {}}, {Qt::Key_Up, {}}},
         "PlikZakończSpinaczriraza",
         [this] { return exits == std::vector<int>{0}; }},
        {"F10, Down in the About window, the main window closed",
         [this] { return app->windows.winAbout(); },
         {{Qt::Key_F10, {}}, {Qt::Key_Down, {}}},
         "PlikOtwórzSpinaczriraza",
         [this] { return app->okno_otwarte && mainWindow()->isVisible(); }},
        {"Alt+E in an empty text: Wklej", mainWithText({}), altE, "EditPaste", nullptr},
        {"Alt+E in a text typed in: Cofnij", mainWithText(QStringLiteral("tekst")), altE, "EditUndo", nullptr},
        {"Alt+E in the help page, which is only read: Zaznacz wszystko", [this] { return app->windows.winHelp(); },
         altE, "EditSelectAll", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        closeAll();
        desktop::resetForTesting();
        applicationAddMenuHandlers();
        startup::connectEvents(*app, nullptr);
        exits.clear();
        QWidget *window = c.window();
        ASSERT_NE(window, nullptr);
        Show(window);
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        for (const auto &[k, mods] : c.keys)
            key(window, k, mods);
        ASSERT_NE(openMenu(), nullptr);
        EXPECT_EQ(openMenu()->activeAction(), MainMenuBar::instance()->Lookup(QString::fromUtf8(c.chosen)));
        if (c.returnActs) {
            key(window, Qt::Key_Return);
            EXPECT_EQ(openMenu(), nullptr);
            EXPECT_TRUE(c.returnActs()) << "Return acted on the chosen item";
        } else {
            key(window, Qt::Key_Escape);
        }
    }

    // A click on a title opens its menu with no item chosen.
    closeAll();
    QWidget *main = mainWindow();
    Show(main);
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QMenuBar *bar = dynamic_cast<platform::Window *>(main)->menuBarWidget();
    ASSERT_NE(bar, nullptr);
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().at(0)).center());
    ASSERT_NE(openMenu(), nullptr);
    EXPECT_EQ(openMenu()->activeAction(), nullptr);
    key(main, Qt::Key_Escape);
}

// Wyzeruj wszystkie ustawienia… opens the main window afresh with the
// settings' reset values; the text typed in it stays, with nothing to undo.
TEST_F(WindowMenus, ResetKeepsTheMainWindowsText)
{
    QWidget *before = mainWindow();
    Show(before);
    auto *area = before->findChild<QPlainTextEdit *>();
    ASSERT_NE(area, nullptr);
    area->setFocus();
    QTest::keyClicks(area, QStringLiteral("Wpisany tekst"));
    ASSERT_EQ(app->windows.mainText(before), QStringLiteral("Wpisany tekst"));
    prefs::g.spinajZnaki = false;

    alerts->answers = {1};
    EXPECT_TRUE(app->PlikWyzerujustawienia_Action());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QWidget *after = mainWindow();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->isVisible());
    EXPECT_TRUE(prefs::g.spinajZnaki) << "the settings were reset";
    EXPECT_EQ(app->windows.mainText(after), QStringLiteral("Wpisany tekst"));
    EXPECT_FALSE(after->findChild<QPlainTextEdit *>()->document()->isUndoAvailable());
}

// Chosen while a large paste is being built, Wyzeruj keeps the text the
// paste leaves, not the one shown until it is in.
TEST_F(WindowMenus, ResetDuringALargePasteKeepsThePastedText)
{
    QWidget *before = mainWindow();
    Show(before);
    auto *area = before->findChild<QPlainTextEdit *>();
    ASSERT_NE(area, nullptr);
    area->setFocus();
    QString pasted;
    for (int line = 0; line < 4200; ++line)
        pasted += QStringLiteral("wklejony %1 w domu\n").arg(line);
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(area->property("busy").toBool()) << "the paste is being built";

    alerts->answers = {1};
    EXPECT_TRUE(app->PlikWyzerujustawienia_Action());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QWidget *after = mainWindow();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(app->windows.mainText(after) == pasted);
}

// Keys and clicks as a user gives them, through the X server.
void xdotool(const QStringList &args)
{
    QProcess::execute(QStringLiteral("xdotool"), args);
}

void clickAt(const QPoint &global)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
             QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Whether the bar draws its title as chosen: in the colour the desktop's
// style marks a chosen title with.
bool titleShownChosen(QMenuBar *bar, QAction *title)
{
    const QImage drawn = bar->grab(bar->actionGeometry(title)).toImage();
    const QRgb mark = bar->palette().color(QPalette::Highlight).rgb();
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixel(x, y) == mark)
                return true;
    return false;
}

// Under a window manager, with the keyboard in the main window's text:
// however a menu of the bar was opened (F10, Alt and a letter, a click on
// its title, Alt alone and Down), one Escape closes it and what is typed
// next reaches the text. Alt alone leaves the keyboard in the bar, which
// then shows its chosen title; Escape gives the keyboard back from there
// too.
TEST_F(WindowMenus, UnderAWindowManagerEscapeGivesTheKeyboardBackToTheText)
{
    const char *onX11 = "SPINACZ_MENU_TEST_ON_X11";
    if (qEnvironmentVariable(onX11) != QLatin1String("1")) {
        if (const QString tool = testenv::missingTool({"Xvfb", "openbox", "xdotool"}); !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " missing";
        testenv::runAgainOnOwnDisplay(
            onX11, QStringLiteral("WindowMenus.UnderAWindowManagerEscapeGivesTheKeyboardBackToTheText"),
            QStringLiteral("1440x900x24"), true);
        return;
    }
    ASSERT_TRUE(g_modulesJoined);
    xcb_connection_t *x11 = platform::x11Connection();
    ASSERT_TRUE(x11);
    ASSERT_TRUE(testenv::waitForWindowManager(x11));

    QWidget *main = mainWindow();
    Show(main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main, 30000));
    auto *area = main->findChild<QPlainTextEdit *>();
    ASSERT_NE(area, nullptr);
    auto *bar = dynamic_cast<platform::Window *>(main)->menuBarWidget();
    ASSERT_NE(bar, nullptr);
    // A click in the text: the window becomes the active one, the keyboard
    // goes to the text.
    ASSERT_TRUE(testenv::waitFor(
        [&] {
            clickAt(area->viewport()->mapToGlobal(area->viewport()->rect().center()));
            return QApplication::activeWindow() == main && area->hasFocus();
        },
        30000));
    QAction *plik = bar->actions().at(0);
    EXPECT_FALSE(titleShownChosen(bar, plik)) << "no title is marked while the text has the keyboard";

    const struct {
        const char *how;
        std::function<void()> open;
        bool itemChosen; // the menu opens with its first enabled item chosen
    } ways[] = {
        {"F10",
         [] {
             xdotool({QStringLiteral("key"), QStringLiteral("F10")});
         },
         true},
        {"Alt+E",
         [] {
             xdotool({QStringLiteral("key"), QStringLiteral("alt+e")});
         },
         true},
        {"a click on Plik", [&] { clickAt(bar->mapToGlobal(bar->actionGeometry(plik).center())); }, false},
        {"Alt alone, then Down",
         [&] {
             xdotool({QStringLiteral("key"), QStringLiteral("alt")});
             ASSERT_TRUE(testenv::waitFor([&] { return bar->hasFocus(); })) << "Alt alone puts the keys in the bar";
             EXPECT_TRUE(testenv::waitFor([&] { return titleShownChosen(bar, plik); }))
                 << "and the bar shows that it holds them";
             xdotool({QStringLiteral("key"), QStringLiteral("Down")});
         },
         true},
    };
    QString typed = app->windows.mainText(main);
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        way.open();
        ASSERT_TRUE(testenv::waitFor([&] { return openMenu() != nullptr; })) << "a menu opened";
        EXPECT_EQ(openMenu()->activeAction() != nullptr, way.itemChosen);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(testenv::waitFor([&] { return openMenu() == nullptr; })) << "one Escape closed it";
        xdotool({QStringLiteral("type"), QStringLiteral("kot")});
        typed += QStringLiteral("kot");
        EXPECT_TRUE(testenv::waitFor([&] { return app->windows.mainText(main) == typed; }))
            << "the typing reached the text: " << app->windows.mainText(main).toStdString();
        EXPECT_TRUE(area->hasFocus());
        EXPECT_FALSE(bar->hasFocus());
        EXPECT_FALSE(titleShownChosen(bar, plik)) << "no title is left marked";
        // Return is a line break in the text, not Plik again.
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        typed += u'\n';
        EXPECT_TRUE(testenv::waitFor([&] { return app->windows.mainText(main) == typed; }));
        EXPECT_EQ(openMenu(), nullptr);
        typed = app->windows.mainText(main);
    }

    // Alt alone, then Escape: back to the text as well.
    xdotool({QStringLiteral("key"), QStringLiteral("alt")});
    ASSERT_TRUE(testenv::waitFor([&] { return bar->hasFocus(); }));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    xdotool({QStringLiteral("type"), QStringLiteral("pies")});
    EXPECT_TRUE(testenv::waitFor([&] { return app->windows.mainText(main) == typed + QStringLiteral("pies"); }));
    EXPECT_FALSE(titleShownChosen(bar, plik));
}

// The text area's context menu shows beside each command the key Edycja
// shows beside it, though Edycja's items hold those keys while the window
// is open (the toolkit's own menu leaves such keys out).
TEST_F(WindowMenus, TheTextsContextMenuShowsTheKeysEdycjaShows)
{
    ASSERT_TRUE(g_modulesJoined);
    startup::connectEvents(*app, nullptr);
    QPlainTextEdit *area = typedInTheMainWindow(QStringLiteral("Ala ma kota"));
    ASSERT_NE(area, nullptr);
    area->selectAll();
    QWidget *main = mainWindow();

    // Each item beside Edycja's, with the key both show.
    const struct {
        const char *action;
        const char *editItem;
        const char *shortcut;
    } items[] = {
        {"edit-undo", "EditUndo", "Ctrl+Z"}, {"edit-cut", "EditCut", "Ctrl+X"},
        {"edit-copy", "EditCopy", "Ctrl+C"}, {"edit-paste", "EditPaste", "Ctrl+V"},
        {"edit-delete", "EditClear", ""},    {"select-all", "EditSelectAll", "Ctrl+A"},
    };
    // Edycja as the user opens it from the bar.
    key(main, Qt::Key_E, Qt::AltModifier);
    const QMenu *edycja = openMenu();
    ASSERT_NE(edycja, nullptr);
    ASSERT_EQ(edycja, MainMenuBar::instance()->Child(QStringLiteral("EditMenu"))->menu());
    std::map<std::string, QString> edycjaShows;
    for (const auto &item : items)
        edycjaShows[item.editItem] = menu_test::paintedText(
            *edycja, MainMenuBar::instance()->Lookup(QLatin1String(item.editItem)));
    key(main, Qt::Key_Escape);

    key(main, Qt::Key_F10, Qt::ShiftModifier);
    const QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu, edycja);
    for (const auto &item : items) {
        SCOPED_TRACE(item.action);
        const auto *action = menu->findChild<QAction *>(QLatin1String(item.action));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(menu_test::paintedShortcut(*menu, action), QLatin1String(item.shortcut));
        EXPECT_EQ(menu_test::paintedText(*menu, action), edycjaShows[item.editItem]);
    }
    // Edycja has no Redo: the item shows the text area's key for it.
    const auto *redo = menu->findChild<QAction *>(QStringLiteral("edit-redo"));
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(menu_test::paintedShortcut(*menu, redo),
              QKeySequence(QKeySequence::Redo).toString(QKeySequence::NativeText));
    key(main, Qt::Key_Escape);
    EXPECT_EQ(openMenu(), nullptr);
}

TEST_F(WindowMenus, SheetsShowNoBar)
{
    const std::pair<const char *, std::function<QWidget *()>> sheets[] = {
        {"winPhrase", app->windows.winPhrase},
        {"winWiFi", app->windows.winWiFi},
        {"winModify", app->windows.winModify},
        {"winVariables", app->windows.winVariables},
    };
    for (const auto &[name, accessor] : sheets) {
        SCOPED_TRACE(name);
        auto *sheet = dynamic_cast<platform::Window *>(accessor());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->menuBarWidget(), nullptr);
        EXPECT_EQ(sheet->content()->y(), 0);
    }
}

} // namespace
