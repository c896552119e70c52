// Help asked from a sheet ("?" of the phrase list over the main window):
// the help window floats above that sheet and takes clicks while the sheet
// is open; when the sheet closes, it floats above the main window. Once in
// the test's own display, and once on X11 under a real window manager, where
// a click on the sheet must not bring the sheet over the help window.
#include "help_support.h"

#include "app/ShellWindows.h"
#include "editors/EditorsModule.h"
#include "editors/RuleListSheet.h"
#include "main_window/MainWindowModule.h"
#include "main_window/winMain.h"
#include "platform/X11Connection.h"
#include "tests/support/TestEnv.h"
#include "settings/fixedHelpButton.h"
#include "settings/prefs.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <vector>

namespace {

const char *kOnX11 = "SPINACZ_HELP_TEST_ON_X11";

using testenv::waitFor;

// A real click of the pointer at the global point, as the window manager
// sees one. A move waits until the pointer is there, which it never is when
// it stands there already.
void clickAt(const QPoint &global)
{
    QStringList args;
    if (QCursor::pos() != global)
        args << QStringLiteral("mousemove") << QStringLiteral("--sync") << QString::number(global.x())
             << QString::number(global.y());
    QProcess::execute(QStringLiteral("xdotool"), args << QStringLiteral("click") << QStringLiteral("1"));
}

class HelpOverSheet : public HelpTest {
protected:
    void SetUp() override
    {
        HelpTest::SetUp();
        mainwindow::join(app);
        editors::join(app);
        prefs::g = prefs::Model{};
        // The main window on the left, the help window on its right, so that
        // each can be clicked where the other does not lie.
        AES::x(AES::kWinMain) = 20;
        AES::y(AES::kWinMain) = 40;
        AES::x(app.kWinHelp) = 760;
        AES::y(app.kWinHelp) = 60;
        AES::w(app.kWinHelp) = 480;
        AES::h(app.kWinHelp) = 420;
    }

    // The main window, then its phrase list opened by its "Frazy…" button,
    // then help asked by the list's "?".
    void openHelpFromTheSheet()
    {
        main = dynamic_cast<winMain *>(app.windows.winMain());
        ASSERT_TRUE(main);
        Show(main);
        ASSERT_TRUE(activate(main));
        main->cbNBS().setValue(true);
        main->cbNBSphrase().setValue(true);
        ASSERT_TRUE(main->pbNBSphrase().Enabled());
        main->pbNBSphrase().button()->click();
        sheet = winPhrase::instance();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        // The sheet is where the user works when pressing its "?".
        ASSERT_TRUE(activate(sheet));
        sheet->pbHelp().button()->click();
        help = winHelp::instance();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    }

    // Makes the window the active one, asking again while the window
    // manager has not given it the focus yet; on X11 the window manager,
    // still starting, may turn the request down, so the window's title bar
    // is clicked then, as a user would.
    static bool activate(QWidget *w)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (attempt % 2 == 1 && platform::x11Connection())
                clickAt(QPoint(w->frameGeometry().center().x(), w->frameGeometry().top() + 5));
            else
                w->activateWindow();
            QDeadlineTimer deadline(500);
            while (QApplication::activeWindow() != w && !deadline.hasExpired())
                QTest::qWait(20);
            if (QApplication::activeWindow() == w)
                return true;
        }
        return false;
    }

    QString shownPage() const { return QFileInfo(help->HTMLhelp().currentFile()).fileName(); }

    QAbstractButton *backButton() const
    {
        toolHelp &bar = help->myToolHelp();
        return qobject_cast<QAbstractButton *>(bar.bar()->widgetForAction(bar.toolHelpBack->action()));
    }

    winMain *main = nullptr;
    QPointer<winPhrase> sheet;
    winHelp *help = nullptr;
};

// ---- X11 -------------------------------------------------------------------

std::vector<xcb_window_t> windowsIn(xcb_connection_t *x11, xcb_window_t window, xcb_atom_t property)
{
    return platform::propertyValues(x11, window, property, XCB_ATOM_WINDOW, 4096);
}

xcb_window_t root(xcb_connection_t *x11)
{
    return xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
}

xcb_window_t transientFor(QWidget *w)
{
    xcb_connection_t *x11 = platform::x11Connection();
    const auto ids = windowsIn(x11, static_cast<xcb_window_t>(w->winId()), XCB_ATOM_WM_TRANSIENT_FOR);
    return ids.empty() ? xcb_window_t(XCB_WINDOW_NONE) : ids.front();
}

// Where the window stands in the window manager's stacking order, from the
// bottom; -1 when it is not listed.
int stackingPlace(QWidget *w)
{
    xcb_connection_t *x11 = platform::x11Connection();
    const auto list = windowsIn(x11, root(x11), platform::internAtom(x11, "_NET_CLIENT_LIST_STACKING"));
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == static_cast<xcb_window_t>(w->winId()))
            return static_cast<int>(i);
    return -1;
}

// A point of the widget's window that the other window does not cover.
QPoint uncoveredPoint(QWidget *w, QWidget *other)
{
    const QRect avoid = other->frameGeometry();
    for (int y = 8; y < w->height(); y += 8)
        for (int x = 8; x < w->width(); x += 8) {
            const QPoint global = w->mapToGlobal(QPoint(x, y));
            if (!avoid.contains(global) && !w->childAt(x, y))
                return global;
        }
    return w->mapToGlobal(QPoint(4, 4));
}

} // namespace

TEST_F(HelpOverSheet, FloatsAboveTheSheetItWasAskedFromAndTakesClicksWhileItIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(openHelpFromTheSheet());
    EXPECT_EQ(shownPage(), QStringLiteral("quickhelp_phrases.html"));
    EXPECT_EQ(help->owner(), sheet.data());
    ASSERT_TRUE(sheet->isVisible());
    ASSERT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);

    // The sheet holds the main window, not the help window.
    QTest::mouseClick(backButton(), Qt::LeftButton);
    EXPECT_EQ(shownPage(), QStringLiteral("quickhelp_Hello.html"));

    // Back to the sheet and out of it: the help window stays, above the main window.
    ASSERT_TRUE(activate(sheet));
    EXPECT_EQ(help->owner(), sheet.data());
    sheet->close();
    EXPECT_EQ(help->owner(), main);
    EXPECT_TRUE(help->isVisible());

    // Asked again from the main window, it stays with it; the main window
    // closed, it floats above none.
    Show(main);
    ASSERT_TRUE(activate(main));
    showHelpPage(QStringLiteral("window"));
    EXPECT_EQ(help->owner(), main);
    main->close();
    EXPECT_EQ(help->owner(), nullptr);
}

// F1 opens help as the window's "?" does: the main window's page from the
// main window, the phrase list's page from its sheet.
TEST_F(HelpOverSheet, F1OpensTheHelpPageOfTheWindowItIsPressedIn)
{
    const auto pressF1 = [](QWidget *window) {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window, Qt::Key_F1);
    };
    main = dynamic_cast<winMain *>(app.windows.winMain());
    ASSERT_TRUE(main);
    Show(main);
    ASSERT_TRUE(activate(main));
    pressF1(main);
    help = winHelp::instance();
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(shownPage(), QStringLiteral("quickhelp_window.html"));
    help->close();

    main->cbNBS().setValue(true);
    main->cbNBSphrase().setValue(true);
    main->pbNBSphrase().button()->click();
    sheet = winPhrase::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(activate(sheet));
    pressF1(sheet);
    help = winHelp::instance();
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(shownPage(), QStringLiteral("quickhelp_phrases.html"));
    EXPECT_EQ(help->owner(), sheet.data());
    EXPECT_TRUE(sheet->isVisible()) << "F1 leaves the sheet open";
}

TEST_F(HelpOverSheet, UnderAWindowManagerStaysAboveTheSheetWhenTheSheetIsClicked)
{
    if (qEnvironmentVariable(kOnX11) != QLatin1String("1")) {
        // Run again, this test alone, on a display of its own under openbox.
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || openbox.isEmpty() || xdotool.isEmpty())
            GTEST_SKIP() << "Xvfb, openbox or xdotool missing";
        testenv::runAgainOnOwnDisplay(
            kOnX11, QStringLiteral("HelpOverSheet.UnderAWindowManagerStaysAboveTheSheetWhenTheSheetIsClicked"),
            QStringLiteral("1440x900x24"), true);
        return;
    }

    xcb_connection_t *x11 = platform::x11Connection();
    ASSERT_TRUE(x11);
    // The window manager is up once it names its check window.
    ASSERT_TRUE(waitFor([&] {
        return !windowsIn(x11, root(x11), platform::internAtom(x11, "_NET_SUPPORTING_WM_CHECK")).empty();
    }));

    ASSERT_NO_FATAL_FAILURE(openHelpFromTheSheet());
    const auto sheetId = static_cast<xcb_window_t>(sheet->winId());
    EXPECT_TRUE(waitFor([&] { return transientFor(help) == sheetId; }));
    EXPECT_TRUE(waitFor([&] { return stackingPlace(help) > stackingPlace(sheet) && stackingPlace(sheet) >= 0; }));

    // A click on the sheet makes it the active window; the help window
    // still stands above it.
    clickAt(uncoveredPoint(sheet, help));
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == sheet; }));
    QTest::qWait(300);
    EXPECT_GT(stackingPlace(help), stackingPlace(sheet));
    EXPECT_GT(stackingPlace(sheet), stackingPlace(main));

    // Click after click on the sheet, already the active window (which the
    // window manager raises each time): the help window is above the sheet
    // again after every one.
    for (int click = 0; click < 20; ++click) {
        SCOPED_TRACE(click);
        clickAt(uncoveredPoint(sheet, help));
        QTest::qWait(150);
        EXPECT_TRUE(waitFor([&] { return stackingPlace(help) > stackingPlace(sheet); }, 2000));
    }
    EXPECT_EQ(QApplication::activeWindow(), sheet.data());

    // With the sheet open, a click on the help window's back button works.
    clickAt(backButton()->mapToGlobal(backButton()->rect().center()));
    EXPECT_TRUE(waitFor([&] { return shownPage() == QLatin1String("quickhelp_Hello.html"); }));
    EXPECT_TRUE(sheet->isVisible());

    // The sheet closed, the help window floats above the main window.
    sheet->close();
    EXPECT_TRUE(waitFor([&] { return transientFor(help) == static_cast<xcb_window_t>(main->winId()); }));
    clickAt(uncoveredPoint(main, help));
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == main; }));
    QTest::qWait(300);
    EXPECT_GT(stackingPlace(help), stackingPlace(main));
}
