// Where the program's windows and sheets appear, on a 1440 x 900 screen with
// a panel of 25 at the top: every window whole inside the available area,
// counted with whatever menu bar, toolbar and frame it has, and every sheet a
// dialog of the main window at the top of its content area, fitted to an
// 800 x 600 screen as well. The title each window shows and its icon. And
// under a real window manager, on one screen and on two: windows restored
// from any stored place leave every title bar in sight, and help stays off
// the window it explains.
#include "app/App.h"
#include "app/MainMenuBar.h"
#include "editors/EditorsModule.h"
#include "editors/RuleListSheet.h"
#include "help/HelpModule.h"
#include "help/winAbout.h"
#include "help/winHelp.h"
#include "help/winHelp_p.h"
#include "main_window/MainWindowModule.h"
#include "main_window/winMain.h"
#include "platform/ProgramIdentity.h"
#include "platform/ScaleChange.h"
#include "platform/Screens.h"
#include "platform/WindowFrame.h"
#include "platform/X11Connection.h"
#include "settings/AESAlert.h"
#include "settings/AESTable.h"
#include "settings/fixedHelpButton.h"
#include "settings/prefs.h"
#include "settings_windows/SettingsWindowsModule.h"
#include "settings_windows/winPrefs.h"
#include "update/UpdateModule.h"
#include "update/winNowaWersja.h"
#include "tests/support/OwnDisplay.h"
#include "tests/support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

const QRect kAvailable(0, 25, 1440, 875);

class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.registerAsApplicationObject();
        mainwindow::join(app);
        editors::join(app);
        settingswindows::join(app);
        helpwin::join(app);
        update::join(app);
        helpwin::resourcesFolder = [] { return QString(); };
        platform::setScreensForTesting([] {
            return std::vector<platform::ScreenInfo>{{0, 0, 1440, 900, 0, 25, 1440, 875}};
        });
        AES::resetTableForTesting();
        prefs::g = prefs::Model{};
    }
    void TearDown() override
    {
        closeAll();
        platform::setScreensForTesting({});
        platform::setAnnouncedFrameForTesting({});
    }
    static void closeAll()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    App app;
};

// The whole window: frame, menu bar and toolbar included.
QRect whole(const QWidget *w)
{
    return w->frameGeometry();
}

TEST_F(Placement, EveryWindowLiesInsideTheScreenFromItsDefaultsAndAfterAReset)
{
    const struct {
        const char *name;
        std::function<QWidget *()> open;
    } windows[] = {
        {"winMain", [] { return winMain::instance(); }},
        {"winPrefs", [] { return winPrefs::instance(); }},
        {"winHelp", [] { return winHelp::instance(); }},
        {"winAbout", [] { return winAbout::instance(); }},
    };
    const struct {
        const char *name;
        std::function<void()> settle;
    } places[] = {{"defaults", [] { prefs::wczytaj(); }}, {"reset", [] { prefs::wyzeruj(); }}};

    for (const auto &place : places) {
        place.settle();
        for (const auto &window : windows) {
            SCOPED_TRACE(testing::Message() << window.name << " from the " << place.name);
            QWidget *w = window.open();
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(kAvailable.contains(whole(w)))
                << whole(w).x() << "," << whole(w).y() << " " << whole(w).width() << "x" << whole(w).height();
        }
        // The help window sits in the available area's bottom-right corner.
        EXPECT_EQ(whole(winHelp::instance()).bottomRight(), kAvailable.bottomRight()) << place.name;
        closeAll();
    }
}

// The first window of a run opens before any frame is known: it takes the
// frame the window manager announces, or the estimate when it announces
// none, and its title bar lands on the screen however its saved place lies
// off it (one screen without a top panel: the second monitor is gone).
TEST_F(Placement, EachWindowOpensWholeOnTheScreenBeforeAnyFrameIsKnown)
{
    const QRect screen(0, 0, 1440, 900);
    platform::setScreensForTesting([] {
        return std::vector<platform::ScreenInfo>{{0, 0, 1440, 900, 0, 0, 1440, 900}};
    });
    const struct {
        const char *name;
        std::int64_t slot;
        std::function<QWidget *()> open;
    } windows[] = {
        {"winMain", AES::kWinMain, [] { return winMain::instance(); }},
        {"winPrefs", AES::kWinPrefs, [] { return winPrefs::instance(); }},
        {"winHelp", AES::kWinHelp, [] { return winHelp::instance(); }},
    };
    const std::optional<QMargins> announcements[] = {QMargins(4, 24, 4, 4), std::nullopt};
    const QPoint saved[] = {{2200, 300}, {-1000, 200}, {100000, 100000}, {2000, -300}, {200, -300}};
    for (const std::optional<QMargins> &announced : announcements) {
        platform::setAnnouncedFrameForTesting([announced](const QWidget *) { return announced; });
        const QMargins frame = announced.value_or(platform::kEstimatedFrame);
        for (const auto &window : windows) {
            for (const QPoint &place : saved) {
                SCOPED_TRACE(testing::Message() << window.name << " saved at " << place.x() << "," << place.y()
                                                << (announced ? ", frame announced" : ", frame estimated"));
                prefs::wczytaj();
                AES::x(window.slot) = place.x();
                AES::y(window.slot) = place.y();
                QWidget *w = window.open();
                ASSERT_NE(w, nullptr);
                const QRect whole = w->geometry().marginsAdded(frame);
                EXPECT_TRUE(screen.contains(whole))
                    << whole.x() << "," << whole.y() << " " << whole.width() << "x" << whole.height();
                closeAll();
            }
        }
    }
}

TEST_F(Placement, SheetsAreDialogsOfTheMainWindowAtTheTopOfItsContent)
{
    // The main window against the right edge of the screen: a sheet wider
    // than it stays on the screen instead of centred.
    AES::x(AES::kWinMain) = 740;
    AES::y(AES::kWinMain) = 70;
    AES::w(AES::kWinMain) = 700;
    AES::h(AES::kWinMain) = 342;
    prefs::g.addNonBreakingSpaces = prefs::g.afterVariables = prefs::g.zawszeŁącz = true;
    prefs::g.nonbreakingHyphen = prefs::g.modifyPhrases = true;
    winMain &main = *winMain::instance();
    const QRect content(main.content()->mapToGlobal(QPoint(0, 0)), main.content()->size());

    const struct {
        const char *button;
        const char16_t *title;
        bool centred;
    } sheets[] = {
        {"pbNBSphrase", u"Frazy z twardą spacją", true},
        {"pbWIFI", u"Terminy z łącznikiem nierozdzielającym", true},
        {"pbWarning", u"Frazy do zastąpienia", false},
        {"pbNBSvar", u"Składnia zmiennych", true},
    };
    for (const auto &s : sheets) {
        SCOPED_TRACE(s.button);
        main.find<platform::PushButton>(QString::fromLatin1(s.button)).button()->click();
        QWidget *sheet = QApplication::activeModalWidget();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowType(), Qt::Dialog);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->parentWidget(), &main);
        EXPECT_EQ(sheet->windowTitle(), QString::fromUtf16(s.title));
        EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(sheet->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

        const QRect frame = whole(sheet);
        EXPECT_EQ(frame.top(), content.top()) << "below the menu bar";
        EXPECT_TRUE(kAvailable.contains(frame));
        if (s.centred)
            EXPECT_EQ(frame.center().x(), content.center().x());
        else
            EXPECT_EQ(frame.right(), kAvailable.right());
        sheet->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The sheets the side bar opens, by their buttons.
const struct {
    const char *button;
    const char16_t *title;
} kSheets[] = {
    {"pbNBSphrase", u"Frazy z twardą spacją"},
    {"pbWIFI", u"Terminy z łącznikiem nierozdzielającym"},
    {"pbWarning", u"Frazy do zastąpienia"},
    {"pbNBSvar", u"Składnia zmiennych"},
};

void enableEverySheetButton()
{
    prefs::g.addNonBreakingSpaces = prefs::g.afterVariables = prefs::g.zawszeŁącz = true;
    prefs::g.nonbreakingHyphen = prefs::g.modifyPhrases = true;
}

QWidget *openSheet(winMain &main, const char *button)
{
    main.find<platform::PushButton>(QString::fromLatin1(button)).button()->click();
    return QApplication::activeModalWidget();
}

TEST_F(Placement, SheetsAreNarrowedAndMovedOntoASmallScreen)
{
    // 800 x 600 with a panel of 25 at the top; the main window against the
    // right edge. The pair sheet, 848 wide by design, is narrowed to the
    // screen; no sheet is narrowed below its minimum or made wider.
    const QRect small(0, 25, 800, 575);
    platform::setScreensForTesting([] { return std::vector<platform::ScreenInfo>{{0, 0, 800, 600, 0, 25, 800, 575}}; });
    AES::x(AES::kWinMain) = 100;
    AES::y(AES::kWinMain) = 200;
    AES::w(AES::kWinMain) = 700;
    AES::h(AES::kWinMain) = 399;
    enableEverySheetButton();
    winMain &main = *winMain::instance();
    for (const auto &s : kSheets) {
        SCOPED_TRACE(s.button);
        QWidget *sheet = openSheet(main, s.button);
        ASSERT_NE(sheet, nullptr);
        const QRect frame = whole(sheet);
        EXPECT_TRUE(small.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_GE(sheet->width(), sheet->minimumWidth());
        EXPECT_LE(sheet->width(), 848);
        sheet->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Placement, EveryWindowShowsItsOwnTitleAndTheProgramsIcon)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    platform::presentProgram(*qApp, QIcon(picture));
    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("pl.riraza.Spinacz"));

    enableEverySheetButton();
    winMain &main = *winMain::instance();
    winNowaWersja::instance()->show();
    struct Shown {
        QString name, title;
        QPointer<QWidget> window;
    };
    std::vector<Shown> shown = {
        {"winMain", "Spinacz riraza", &main},
        {"winPrefs", "Preferencje Rovoveri riraza", winPrefs::instance()},
        {"winHelp", "Pomoc Rovoveri riraza", winHelp::instance()},
        {"winAbout", "Spinacz riraza", winAbout::instance()},
        {"winNowaWersja", "Spinacz riraza \u2014 uaktualnienia", winNowaWersja::instance()},
    };
    const auto check = [&icon](const Shown &s) {
        SCOPED_TRACE(s.name.toStdString());
        ASSERT_TRUE(s.window && s.window->windowHandle());
        EXPECT_EQ(s.window->windowHandle()->title(), s.title);
        EXPECT_EQ(s.window->windowIcon().cacheKey(), icon.cacheKey());
    };
    for (const Shown &s : shown)
        check(s);
    for (const auto &sheet : kSheets) {
        QWidget *w = openSheet(main, sheet.button);
        check({QString::fromLatin1(sheet.button), QString::fromUtf16(sheet.title), w});
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An alert, checked while it waits for its answer.
    QTimer::singleShot(0, [&check] {
        auto *box = QApplication::activeModalWidget();
        check({"alert", "Spinacz riraza", box});
        if (box)
            box->close();
    });
    AES::MessageBoxPresenter().present({0, QStringLiteral("Pytanie"), QString(), {QStringLiteral("OK")}}, &main);
}

// ---- Under a window manager ---------------------------------------------------

const char *kOnX11 = "SPINACZ_PLACEMENT_TEST_ON_X11";
const char *kRestoredTest = "Placement.RestoredWindowsShowEveryTitleBarUnderAWindowManager";

struct Display {
    const char *name;
    int width, height;
};

// Outside the X server the test is made for: runs the test named there, on
// Xvfb under openbox, on each display given, and says so; false in that
// run, which goes on with the test itself.
bool ranOn(const char *test, std::initializer_list<Display> displays)
{
    if (qEnvironmentVariable(kOnX11) == QLatin1String("1"))
        return false;
    for (const Display &d : displays) {
        SCOPED_TRACE(d.name);
        testenv::runUnderOpenbox(kOnX11, QString::fromLatin1(test), d.width, d.height, false);
    }
    return true;
}

bool ranOnALargeAndASmallScreen(const char *test)
{
    return ranOn(test, {{"1280 x 1024", 1280, 1024}, {"800 x 600", 800, 600}});
}

// The X server's connection once the window manager is up, with the
// screens as the server tells them and the menu bars in the windows, as at
// the program's start; nullptr when there is none.
xcb_connection_t *readyX11()
{
    xcb_connection_t *x11 = platform::x11Connection();
    if (!x11 || !testenv::waitForWindowManager(x11))
        return nullptr;
    platform::setScreensForTesting({});
    MainMenuBar::showInWindows();
    return x11;
}

// A window as the X server shows it, in the screens' own pixels: its whole
// frame and the strip of the frame above its client area. The toolkit's
// idea of a window that has just moved between screens of different scales
// can lag behind the server's; the user sees the server's.
struct OnScreen {
    QRect frame;
    QRect titleBar;
};

std::optional<OnScreen> onScreen(xcb_connection_t *x11, const QWidget *w)
{
    const auto client = static_cast<xcb_window_t>(w->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    const std::optional<QPoint> at = testenv::nativeOrigin(x11, client);
    // The window manager's frame: the client's ancestor just below the root.
    xcb_window_t frame = client;
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x11, xcb_query_tree(x11, frame), nullptr);
        const xcb_window_t parent = tree ? tree->parent : root;
        std::free(tree);
        if (parent == root)
            break;
        frame = parent;
    }
    xcb_get_geometry_reply_t *outer = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, frame), nullptr);
    std::optional<OnScreen> seen;
    if (at && outer && frame != client) {
        const QRect whole(outer->x, outer->y, outer->width + 2 * outer->border_width,
                          outer->height + 2 * outer->border_width);
        seen = OnScreen{whole, QRect(whole.left(), whole.top(), whole.width(), at->y() - whole.top())};
    }
    std::free(outer);
    return seen;
}

// A screen's available area in its own pixels.
QRect nativeAvailable(const QScreen *s)
{
    const QPoint origin = s->geometry().topLeft();
    const QRect available = s->availableGeometry();
    const qreal scale = s->devicePixelRatio();
    return QRect(origin + (available.topLeft() - origin) * scale, available.size() * scale);
}

QString described(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether the window has a frame from the window manager and the toolkit
// knows where it stands.
bool framed(const QWidget *w)
{
    return w && w->isVisible() && w->frameGeometry() != w->geometry();
}

// The places a user's settings hold, and the windows opened in turn: the
// main window first, then the preferences window by Ctrl+, and the help
// window by the "?" of the window opened last. Places are counted from the
// top-left corner of the screen the case names.
struct Restored {
    const char *name;
    int screen;
    QPoint main;
    std::optional<QPoint> prefs;
    QPoint help;
};

const Restored kRestored[] = {
    {"main left of the screen, help over it", 0, {-300, 5}, std::nullopt, {-100, 10}},
    {"every window far away", 0, {-5000, 9000}, QPoint(9000, -5000), {-5000, -5000}},
    {"every window in one place", 0, {200, 150}, QPoint(200, 150), {200, 150}},
    {"help where the main window's title bar is", 0, {400, 300}, std::nullopt, {380, 280}},
    {"every window at the top-left corner of the last screen", -1, {0, 0}, QPoint(5, 5), {10, 10}},
    {"main and help over each other on the last screen", -1, {-300, 5}, std::nullopt, {-100, 10}},
};

TEST_F(Placement, RestoredWindowsShowEveryTitleBarUnderAWindowManager)
{
    if (qEnvironmentVariable(kOnX11) != QLatin1String("1")) {
        const struct {
            const char *name;
            int width, height;
            bool twoMonitors;
            const char *scales;
        } displays[] = {
            {"1280 x 1024", 1280, 1024, false, ""},
            {"800 x 600", 800, 600, false, ""},
            {"two monitors of scales 1 and 2", 3200, 1200, true, "1;2"},
        };
        for (const auto &d : displays) {
            SCOPED_TRACE(d.name);
            testenv::runUnderOpenbox(kOnX11, QString::fromLatin1(kRestoredTest), d.width, d.height, d.twoMonitors,
                                     QString::fromLatin1(d.scales));
        }
        return;
    }

    xcb_connection_t *x11 = platform::x11Connection();
    ASSERT_TRUE(x11);
    ASSERT_TRUE(testenv::waitForWindowManager(x11));
    platform::setScreensForTesting({});
    // As the program does at its start.
    MainMenuBar::showInWindows();
    platform::keepSizesAcrossScreens(*qApp);
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();

    for (const Restored &c : kRestored) {
        SCOPED_TRACE(c.name);
        const QList<QScreen *> screens = QGuiApplication::screens();
        const QScreen *screen = c.screen < 0 ? screens.last() : screens.at(c.screen);
        const QPoint corner = screen->geometry().topLeft() - origin;
        AES::resetTableForTesting();
        prefs::wczytaj();
        const auto store = [&corner](std::int64_t slot, QPoint place) {
            AES::x(slot) = corner.x() + place.x();
            AES::y(slot) = corner.y() + place.y();
        };
        store(AES::kWinMain, c.main);
        if (c.prefs)
            store(AES::kWinPrefs, *c.prefs);
        store(AES::kWinHelp, c.help);

        std::vector<QPointer<QWidget>> opened;
        const auto shown = [&opened](QWidget *w) {
            opened.push_back(w);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
            ASSERT_TRUE(testenv::waitFor([w] { return framed(w); }, 30000));
            w->activateWindow();
            testenv::waitFor([w] { return QApplication::activeWindow() == w; }, 5000);
        };
        winMain *main = winMain::instance();
        ASSERT_NO_FATAL_FAILURE(shown(main));
        HelpButton *question = &main->pbHelp();
        if (c.prefs) {
            winPrefs *prefsWindow = winPrefs::instance();
            ASSERT_NO_FATAL_FAILURE(shown(prefsWindow));
            question = &prefsWindow->pbHelp();
        }
        question->helpButton()->click();
        ASSERT_NO_FATAL_FAILURE(shown(winHelp::instance()));
        QTest::qWait(300);

        // Each window opened stands above those before it: it covers none
        // of their title bars, and lies whole on a screen.
        std::vector<OnScreen> seen;
        for (const QPointer<QWidget> &w : opened) {
            ASSERT_TRUE(w);
            const std::optional<OnScreen> s = onScreen(x11, w);
            ASSERT_TRUE(s) << w->windowTitle().toStdString() << " has no frame";
            seen.push_back(*s);
        }
        for (std::size_t later = 0; later < opened.size(); ++later) {
            const QRect frame = seen[later].frame;
            SCOPED_TRACE(testing::Message()
                         << opened[later]->windowTitle().toStdString() << " at " << described(frame).toStdString());
            bool whole = false;
            for (const QScreen *s : screens)
                whole = whole || nativeAvailable(s).contains(frame);
            EXPECT_TRUE(whole);
            for (std::size_t earlier = 0; earlier < later; ++earlier) {
                const QRect bar = seen[earlier].titleBar;
                EXPECT_FALSE(frame.intersects(bar))
                    << "over the title bar of " << opened[earlier]->windowTitle().toStdString() << " at "
                    << described(bar).toStdString();
            }
        }
        closeAll();
        QTest::qWait(200);
    }
}

const char *kAskedTest = "Placement.HelpAskedForLeavesTheTitleBarsAndButtonsOfTheOthersInSight";

// The window shown, framed by the window manager and made the active one.
void showActive(QWidget *w)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    ASSERT_TRUE(testenv::waitFor([w] { return framed(w); }, 30000));
    ASSERT_TRUE(testenv::waitFor(
        [w] {
            if (QApplication::activeWindow() != w)
                w->activateWindow();
            return QApplication::activeWindow() == w;
        },
        10000));
}

// The button on the screen, in the screen's own pixels (one screen of scale 1).
QRect buttonOnScreen(const platform::PushButton &b)
{
    return QRect(b.button()->mapToGlobal(QPoint(0, 0)), b.button()->size());
}

// F1 in a window asks for its help page, with the help window open already
// over another window or not open yet: the help window comes up over the
// window it was asked from and leaves in sight the title bars of the
// program's other windows, and the OK and Anuluj of a sheet among them, so
// that a click meant for them never lands in the help.
TEST_F(Placement, HelpAskedForLeavesTheTitleBarsAndButtonsOfTheOthersInSight)
{
    if (ranOnALargeAndASmallScreen(kAskedTest))
        return;

    xcb_connection_t *x11 = readyX11();
    ASSERT_TRUE(x11);

    // What a case opens before F1, and what of it must stay in sight: the
    // windows' title bars and the buttons.
    struct Opened {
        QWidget *asking = nullptr;
        std::vector<QPointer<QWidget>> others;
        std::vector<const platform::PushButton *> buttons;
    };
    const auto pressF1 = [] {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F1")});
    };
    const struct {
        const char *name;
        std::function<void(Opened &)> open;
    } cases[] = {
        {"Preferencje, the help window open over the main window already",
         [&pressF1](Opened &o) {
             winMain *main = winMain::instance();
             ASSERT_NO_FATAL_FAILURE(showActive(main));
             pressF1();
             ASSERT_TRUE(testenv::waitFor([] { return winHelp::instance()->isVisible(); }));
             ASSERT_NO_FATAL_FAILURE(showActive(winHelp::instance()));
             winPrefs *prefsWindow = winPrefs::instance();
             ASSERT_NO_FATAL_FAILURE(showActive(prefsWindow));
             o = Opened{prefsWindow, {main, prefsWindow}, {}};
         }},
        {"the pairs sheet",
         [](Opened &o) {
             prefs::g.modifyPhrases = true;
             winMain *main = winMain::instance();
             ASSERT_NO_FATAL_FAILURE(showActive(main));
             auto *sheet = dynamic_cast<winModify *>(openSheet(*main, "pbWarning"));
             ASSERT_TRUE(sheet);
             ASSERT_NO_FATAL_FAILURE(showActive(sheet));
             o = Opened{sheet, {main, sheet}, {&sheet->pbOK(), &sheet->pbCancel()}};
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AES::resetTableForTesting();
        prefs::wczytaj();
        Opened opened;
        ASSERT_NO_FATAL_FAILURE(c.open(opened));
        pressF1();
        winHelp *help = winHelp::instance();
        ASSERT_TRUE(testenv::waitFor([&] { return help->isVisible() && help->owner() == opened.asking; }));
        ASSERT_TRUE(testenv::waitFor([help] { return framed(help); }, 30000));
        QTest::qWait(300);

        const std::optional<OnScreen> shown = onScreen(x11, help);
        ASSERT_TRUE(shown);
        const QRect frame = shown->frame;
        SCOPED_TRACE(testing::Message() << "help at " << described(frame).toStdString());
        EXPECT_TRUE(nativeAvailable(QGuiApplication::primaryScreen()).contains(frame));
        for (const QPointer<QWidget> &w : opened.others) {
            ASSERT_TRUE(w);
            const std::optional<OnScreen> other = onScreen(x11, w);
            ASSERT_TRUE(other);
            EXPECT_FALSE(frame.intersects(other->titleBar))
                << "over the title bar of " << w->windowTitle().toStdString() << " at "
                << described(other->titleBar).toStdString();
        }
        for (const platform::PushButton *b : opened.buttons)
            EXPECT_FALSE(frame.intersects(buttonOnScreen(*b)))
                << "over " << b->Caption().toStdString() << " at " << described(buttonOnScreen(*b)).toStdString();
        closeAll();
        QTest::qWait(200);
    }
}

// Help asked for by F1 in a window: the frames of the help window and of
// that window as the X server shows them.
struct Asked {
    OnScreen help, window;
    std::string described() const
    {
        return "help at " + ::described(help.frame).toStdString() + ", the window at " +
               ::described(window.frame).toStdString();
    }
};

// F1 pressed in the window, the active one: the help window comes up over
// it, whole within the available area.
void helpAskedIn(xcb_connection_t *x11, QWidget *asking, const QRect &available, Asked &asked)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F1")});
    winHelp *shown = winHelp::instance();
    ASSERT_TRUE(testenv::waitFor([&] { return shown->isVisible() && shown->owner() == asking; }));
    ASSERT_TRUE(testenv::waitFor([shown] { return framed(shown); }, 30000));
    QTest::qWait(300);
    const std::optional<OnScreen> helpSeen = onScreen(x11, shown);
    const std::optional<OnScreen> windowSeen = onScreen(x11, asking);
    ASSERT_TRUE(helpSeen && windowSeen);
    asked = Asked{*helpSeen, *windowSeen};
    EXPECT_TRUE(available.contains(asked.help.frame)) << asked.described();
}

const char *kBesideTest = "Placement.HelpStandsClearOfTheWindowItExplainsUnderAWindowManager";

// Whether a frame of the size fits in the available area somewhere without
// meeting the window or any of the title bars: tried every 4 pixels and
// against the far edges.
bool roomFor(QSize size, const QRect &available, const QRect &window, const std::vector<QRect> &titleBars)
{
    const auto steps = [](int from, int to) {
        std::vector<int> at;
        for (int v = from; v < to; v += 4)
            at.push_back(v);
        at.push_back(to);
        return at;
    };
    for (const int y : steps(available.top(), available.bottom() + 1 - size.height()))
        for (const int x : steps(available.left(), available.right() + 1 - size.width())) {
            const QRect r(QPoint(x, y), size);
            if (!available.contains(r) || r.intersects(window))
                continue;
            bool clear = true;
            for (const QRect &bar : titleBars)
                clear = clear && !r.intersects(bar);
            if (clear)
                return true;
        }
    return false;
}

// The buttons of a window on the screen (one screen of scale 1): push and
// tool buttons and its "?", not its check boxes.
std::vector<QRect> buttonsOf(const QWidget *w)
{
    std::vector<QRect> buttons;
    for (const QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->isVisible() && !qobject_cast<const QCheckBox *>(b) && !qobject_cast<const QRadioButton *>(b))
            buttons.emplace_back(b->mapToGlobal(QPoint(0, 0)), b->size());
    return buttons;
}

// Help asked for by F1 in each window that has it, on a small screen and a
// large one, the windows where they first open: the help window never lies
// over the title bar or a button of the window it explains, nor over the
// other windows' title bars, and it lies over none of that window where the
// screen has room for a usable help window beside, below or above it.
TEST_F(Placement, HelpStandsClearOfTheWindowItExplainsUnderAWindowManager)
{
    if (ranOnALargeAndASmallScreen(kBesideTest))
        return;

    xcb_connection_t *x11 = readyX11();
    ASSERT_TRUE(x11);
    const auto pressF1 = [] {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F1")});
    };
    // Opens the window to explain (and the main window below a sheet); the
    // main window alone when none is named.
    const auto openMain = [] {
        winMain *main = winMain::instance();
        showActive(main);
        return main;
    };
    const struct {
        const char *name;
        std::function<QWidget *()> open;
    } windows[] = {
        {"the main window", openMain},
        {"Preferencje",
         [&openMain] {
             openMain();
             winPrefs *prefsWindow = winPrefs::instance();
             showActive(prefsWindow);
             return static_cast<QWidget *>(prefsWindow);
         }},
        {"Preferencje, the help window open over the main window already",
         [&openMain, &pressF1] {
             openMain();
             pressF1();
             testenv::waitFor([] { return winHelp::instance()->isVisible(); });
             showActive(winHelp::instance());
             winPrefs *prefsWindow = winPrefs::instance();
             showActive(prefsWindow);
             return static_cast<QWidget *>(prefsWindow);
         }},
        {"the phrases sheet", [&openMain] { return openSheet(*openMain(), "pbNBSphrase"); }},
        {"the terms sheet", [&openMain] { return openSheet(*openMain(), "pbWIFI"); }},
        {"the pairs sheet", [&openMain] { return openSheet(*openMain(), "pbWarning"); }},
        {"the variables sheet", [&openMain] { return openSheet(*openMain(), "pbNBSvar"); }},
    };
    const QRect available = nativeAvailable(QGuiApplication::primaryScreen());
    for (const auto &c : windows) {
        SCOPED_TRACE(c.name);
        AES::resetTableForTesting();
        prefs::wczytaj();
        enableEverySheetButton();
        QWidget *asking = c.open();
        ASSERT_TRUE(asking);
        ASSERT_NO_FATAL_FAILURE(showActive(asking));
        Asked asked;
        ASSERT_NO_FATAL_FAILURE(helpAskedIn(x11, asking, available, asked));
        const QRect frame = asked.help.frame;
        SCOPED_TRACE(asked.described());
        const winHelp *help = winHelp::instance();
        std::vector<QRect> titleBars;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != help && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
                if (const std::optional<OnScreen> other = onScreen(x11, w)) {
                    titleBars.push_back(other->titleBar);
                    EXPECT_FALSE(frame.intersects(other->titleBar))
                        << "over the title bar of " << w->windowTitle().toStdString();
                }
        for (const QRect &b : buttonsOf(asking))
            EXPECT_FALSE(frame.intersects(b)) << "over a button at " << described(b).toStdString();

        // A usable help window: its least page area with the frame, menu bar
        // and toolbar it has now.
        const QSize usable = winHelp::usableSize() + (frame.size() - help->contentSize());
        if (roomFor(usable, available, asked.window.frame, titleBars))
            EXPECT_FALSE(frame.intersects(asked.window.frame)) << "over the window with room elsewhere";
        else
            EXPECT_LE(help->contentSize().width() * help->contentSize().height(),
                      winHelp::usableSize().width() * winHelp::usableSize().height())
                << "no room: it covers the least it can at its least size";
        closeAll();
        QTest::qWait(200);
    }
}

const char *kSheetAtAnEdgeTest = "Placement.HelpFromASheetAtAnEdgeLeavesItsTitleBarAndButtonsInSight";

// The variables sheet ("Po zmiennych i tagach" ticked, Opcje…) moved
// against each edge of a small screen, and F1 pressed in it: the help window
// lies over none of the sheet's title bar and buttons wherever the screen
// has a place for it at its least size that does not, and over none of the
// main window's title bar and buttons (run and remove among them) wherever
// a place keeps those in sight as well.
TEST_F(Placement, HelpFromASheetAtAnEdgeLeavesItsTitleBarAndButtonsInSight)
{
    if (ranOn(kSheetAtAnEdgeTest, {{"800 x 600", 800, 600}, {"1024 x 768", 1024, 768}}))
        return;

    xcb_connection_t *x11 = readyX11();
    ASSERT_TRUE(x11);
    const QRect available = nativeAvailable(QGuiApplication::primaryScreen());
    // Where the sheet's frame goes, from where it stands.
    const struct {
        const char *name;
        std::function<QPoint(const QRect &)> to;
    } edges[] = {
        {"at the top edge", [&available](const QRect &f) { return QPoint(f.x(), available.top()); }},
        {"at the bottom edge",
         [&available](const QRect &f) { return QPoint(f.x(), available.bottom() + 1 - f.height()); }},
        {"at the left edge", [&available](const QRect &f) { return QPoint(available.left(), f.y()); }},
        {"at the right edge",
         [&available](const QRect &f) { return QPoint(available.right() + 1 - f.width(), f.y()); }},
    };
    for (const auto &c : edges) {
        SCOPED_TRACE(c.name);
        AES::resetTableForTesting();
        prefs::wczytaj();
        prefs::g.addNonBreakingSpaces = prefs::g.afterVariables = true;
        winMain *main = winMain::instance();
        ASSERT_NO_FATAL_FAILURE(showActive(main));
        ASSERT_TRUE(main->cbNBSvar().Value());
        QPointer<QWidget> sheet = openSheet(*main, "pbNBSvar");
        ASSERT_TRUE(sheet);
        ASSERT_NO_FATAL_FAILURE(showActive(sheet));
        const std::optional<OnScreen> opened = onScreen(x11, sheet);
        ASSERT_TRUE(opened);
        const QPoint to = c.to(opened->frame);
        sheet->move(to);
        ASSERT_TRUE(testenv::waitFor([&] {
            const std::optional<OnScreen> now = onScreen(x11, sheet);
            return now && now->frame.topLeft() == to;
        }));
        ASSERT_NO_FATAL_FAILURE(showActive(sheet));
        Asked asked;
        ASSERT_NO_FATAL_FAILURE(helpAskedIn(x11, sheet, available, asked));
        const QRect frame = asked.help.frame;
        SCOPED_TRACE(asked.described());
        std::vector<QRect> sheetInSight = buttonsOf(sheet);
        sheetInSight.push_back(asked.window.titleBar);
        // The main window's title bar and buttons, its run and remove
        // buttons among them.
        const std::optional<OnScreen> behind = onScreen(x11, main);
        ASSERT_TRUE(behind);
        std::vector<QRect> mainInSight = buttonsOf(main);
        mainInSight.push_back(behind->titleBar);
        for (const platform::Canvas *button : {&main->canDoIt(), &main->canRemove()})
            mainInSight.emplace_back(button->widget()->mapToGlobal(QPoint(0, 0)), button->widget()->size());
        std::vector<QRect> all = sheetInSight;
        all.insert(all.end(), mainInSight.begin(), mainInSight.end());

        // The help window at its least size, with the frame, menu bar and
        // toolbar it has now.
        const QSize least = winHelp::usableSize() + (frame.size() - winHelp::instance()->contentSize());
        if (roomFor(least, available, QRect(), sheetInSight)) {
            for (const QRect &r : sheetInSight)
                EXPECT_FALSE(frame.intersects(r)) << "over the sheet's " << described(r).toStdString();
        }
        if (roomFor(least, available, QRect(), all)) {
            for (const QRect &r : mainInSight)
                EXPECT_FALSE(frame.intersects(r)) << "over the main window's " << described(r).toStdString();
        }
        closeAll();
        QTest::qWait(200);
    }
}

} // namespace
