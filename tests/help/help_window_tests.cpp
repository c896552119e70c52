// The help window: its layout and toolbar, the pages it loads, the history,
// the outside pages asked for by title keywords, and its place in slot 3.
#include "help_support.h"
#include "platform/WindowKit_p.h"

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using helpwin::HTMLViewer;

namespace {

// Builds the full path the viewer is expected to report for a page key: folder "/r" and key "var"
// give "/r/quickhelp_var.html". The tests compare against it with plain string equality, so the
// viewer must report paths in exactly this joined form.
QString pageFile(const QString &folder, const QString &key)
{
    return QDir(folder).filePath(QStringLiteral("quickhelp_") + key + QStringLiteral(".html"));
}

// Keeps only the last path component, so history checks hold whichever resources folder is used:
// "/r/quickhelp_Hello.html" gives "quickhelp_Hello.html".
QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// ---- Layout -------------------------------------------------------------------

TEST_F(HelpTest, WindowHasItsTitleToolbarAndAViewerThatFillsTheContentArea)
{
    // Asking for the instance is expected to show the window as well, since it must be visible
    // right away.
    winHelp *w = winHelp::instance();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pomoc Rovoveri riraza"));
    // Above the program's own windows only, never above other programs.
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    // Both lists are compared in order, so declaring the controls or attaching the handlers in
    // another order fails the test just as a missing one would.
    EXPECT_EQ(w->memberNames(), QStringList({"myToolHelp", "HTMLhelp"}));
    EXPECT_EQ(platform::WindowKitTestAccess::attachedHandlers(*w),
              QStringList({"myToolHelp_Opening", "myToolHelp_Pressed", "HTMLhelp_TitleChanged"}));

    HTMLViewer &viewer = w->HTMLhelp();
    // The viewer's rectangle equals the whole content area from its corner, and all four locks
    // make it follow every edge when the window is resized.
    EXPECT_EQ(w->contentSize(), QSize(600, 520));
    EXPECT_EQ(QRect(viewer.Left(), viewer.Top(), viewer.Width(), viewer.Height()), QRect(0, 0, 600, 520));
    EXPECT_EQ(viewer.Locks(),
              unsigned(platform::LockLeft | platform::LockTop | platform::LockRight | platform::LockBottom));
    EXPECT_TRUE(viewer.browser()->isReadOnly());

    // Wider and taller, then as small and as large as it goes: the viewer
    // always covers the content area.
    for (const QSize &asked : {QSize(700, 570), QSize(10, 10), QSize(40000, 40000)}) {
        SCOPED_TRACE(asked.width());
        // Each side is clamped to 64..32000: 10x10 becomes 64x64, 40000x40000 becomes 32000x32000
        // and 700x570 stays as asked; the viewer must match each result.
        w->setContentSize(asked);
        const QSize expected = asked.boundedTo(QSize(32000, 32000)).expandedTo(QSize(64, 64));
        EXPECT_EQ(w->contentSize(), expected);
        EXPECT_EQ(QRect(viewer.Left(), viewer.Top(), viewer.Width(), viewer.Height()), QRect(QPoint(0, 0), expected));
    }
}

TEST_F(HelpTest, ToolbarHoldsBackForwardAFlexibleSpaceAndHome)
{
    // A style of 0 is a plain button and 6 the flexible space; icon tells whether a picture is
    // expected on the item.
    struct Item {
        const char *name;
        const char16_t *caption;
        int style;
        bool icon;
    };
    const Item expected[] = {
        {"toolHelpBack", u"Wstecz", 0, true},
        {"toolHelpForward", u"Dalej", 0, true},
        {"ToolItem3", u"Untitled", 6, false},
        {"toolHelpHome", u"Pocz\u0105tek", 0, true},
    };
    toolHelp &bar = winHelp::instance()->myToolHelp();
    // This is an assertion and not an expectation because the loop below reads buttonAt for
    // indexes 0 to 3.
    ASSERT_EQ(bar.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        platform::ToolbarButton *item = bar.buttonAt(i);
        EXPECT_EQ(item->Name(), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(codePoints(item->Caption()), codePoints(QString::fromUtf16(expected[i].caption)));
        EXPECT_EQ(item->ButtonStyle(), expected[i].style);
        EXPECT_TRUE(item->Enabled());
        EXPECT_TRUE(item->Tooltip().isEmpty());
        EXPECT_EQ(!item->action()->icon().isNull(), expected[i].icon);
        // The flexible space shows as a stretch, never as a button.
        EXPECT_EQ(bar.bar()->actions().contains(item->action()), expected[i].style == 0);
    }
    // The named member and the fourth item are the same object, not two copies.
    EXPECT_EQ(bar.toolHelpHome, bar.buttonAt(3));
}

TEST_F(HelpTest, ToolbarWithoutPicturesStillHasItsFourItems)
{
    // The temporary folder holds no picture files, so every icon is null; the folder is removed
    // when the test ends.
    QTemporaryDir empty;
    pictures::setFolderForTesting(empty.path());
    toolHelp &bar = winHelp::instance()->myToolHelp();
    ASSERT_EQ(bar.Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(bar.buttonAt(i)->action()->icon().isNull()) << i;
}

TEST_F(HelpTest, ThemeImagesReplaceThePicturesOnlyWhenAllThreeExist)
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // Each themed icon is recognised by its cacheKey, which a different icon does not share.
    const QIcon themed(red);
    for (const bool homeExists : {true, false}) {
        SCOPED_TRACE(homeExists);
        // Only "go-home" is refused, and only in the second pass, so buttons 0, 1 and 3 must all
        // use the theme when it has all three images and none of them may when one is missing.
        helpwin::systemImage = [&](const QString &name) {
            return name == QLatin1String("go-home") && !homeExists ? QIcon() : themed;
        };
        winHelp *w = winHelp::instance();
        toolHelp &bar = w->myToolHelp();
        for (int i : {0, 1, 3})
            EXPECT_EQ(bar.buttonAt(i)->action()->icon().cacheKey() == themed.cacheKey(), homeExists) << i;
        EXPECT_TRUE(bar.buttonAt(2)->action()->icon().isNull());
        // Closing lets the next instance() build a new window, which asks for the images again.
        w->close();
    }
    // The older look keeps the pictures whatever the theme has.
    app.ancient = true;
    toolHelp &bar = winHelp::instance()->myToolHelp();
    EXPECT_NE(bar.buttonAt(0)->action()->icon().cacheKey(), themed.cacheKey());
}

// ---- Pages --------------------------------------------------------------------

TEST_F(HelpTest, EveryPageKeyLoadsItsPageAfterTheStartPage)
{
    // The window starts on the Hello page before any key is asked for.
    QWidget *help = app.windows.winHelp();
    auto *w = dynamic_cast<winHelp *>(help);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->HTMLhelp().currentFile(), pageFile(kResources, "Hello"));
    for (const QString &key : winHelp::pageKeys()) {
        SCOPED_TRACE(key.toStdString());
        app.windows.showPage(help, key);
        EXPECT_EQ(w->HTMLhelp().currentFile(), pageFile(kResources, key));
        // Non-empty text shows that the file was read, not merely named.
        EXPECT_FALSE(w->HTMLhelp().browser()->toPlainText().trimmed().isEmpty());
    }
    // The same widget after every key: showing a page reuses the open window, and no key produced
    // a log line.
    EXPECT_EQ(app.windows.winHelp(), help);
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(HelpTest, PageThatCannotBeReadOrNamedIsLoggedOnceAndLeavesTheViewer)
{
    QTemporaryDir empty;
    winHelp *w = winHelp::instance();
    // The page shown before the failures; each failing key must leave the viewer on it.
    w->showPage(QStringLiteral("prefs"));
    const QString shown = w->HTMLhelp().currentFile();

    struct Case {
        const char *page;
        bool emptyFolder;
    };
    // A missing file, and keys that are no page keys (never a path).
    const Case cases[] = {{"var", true}, {"../../etc/passwd", false}, {"hello", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // Cleared for each case so that the size check counts only this case's line.
        log->lines.clear();
        const QString folder = c.emptyFolder ? empty.path() : kResources;
        // The folder is captured by value because the stored function outlives this loop
        // iteration.
        helpwin::resourcesFolder = [folder] { return folder; };
        w->showPage(QString::fromUtf8(c.page));
        ASSERT_EQ(log->lines.size(), 1u);
        // The log line is a fixed prefix followed by the key exactly as given, the empty key
        // included.
        EXPECT_EQ(log->lines[0], QStringLiteral("Nie mog\u0119 otworzy\u0107 pomocy: ") + QString::fromUtf8(c.page));
        EXPECT_EQ(w->HTMLhelp().currentFile(), shown);
    }
}

TEST_F(HelpTest, WithoutAResourcesFolderNothingIsLoadedOrLogged)
{
    // With an empty folder, showPage neither loads a page nor logs; not even the start page is
    // loaded, yet the window stays open.
    helpwin::resourcesFolder = [] { return QString(); };
    winHelp *w = winHelp::instance();
    w->showPage(QStringLiteral("window"));
    EXPECT_TRUE(w->HTMLhelp().currentFile().isEmpty());
    EXPECT_TRUE(log->lines.empty());
    EXPECT_TRUE(w->isVisible());
}

// ---- Toolbar and history ------------------------------------------------------

TEST_F(HelpTest, BackForwardAndHomeWalkTheHistoryAndStayEnabled)
{
    winHelp *w = winHelp::instance();
    w->showPage(QStringLiteral("window"));
    toolHelp &bar = w->myToolHelp();
    struct Step {
        int item;
        const char *shown;
    };
    // The history starts as Hello then window, with window shown. Back at the start and forward at
    // the end change nothing; home appends Hello after window, so the last back returns to window.
    const Step steps[] = {
        {0, "Hello"},  // back to the start page
        {0, "Hello"},  // nothing further back
        {1, "window"}, // forward again
        {1, "window"}, // nothing further forward
        {3, "Hello"},  // home
        {0, "window"}, // home added to the history
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(bar.buttonAt(s.item)->Name().toStdString());
        bar.buttonAt(s.item)->action()->trigger();
        EXPECT_EQ(fileName(w->HTMLhelp().currentFile()), QStringLiteral("quickhelp_%1.html").arg(s.shown));
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(bar.buttonAt(i)->Enabled()) << i;
    }
    // One journal line for every press, whatever it did.
    EXPECT_EQ(journalLines("quickhelp: "),
              QStringList({"quickhelp: toolHelpBack", "quickhelp: toolHelpBack", "quickhelp: toolHelpForward",
                           "quickhelp: toolHelpForward", "quickhelp: toolHelpHome", "quickhelp: toolHelpBack"}));
}

// From the keyboard: the page has the focus as the window opens, Tab and
// Shift+Tab reach the toolbar's buttons past the page's links, and Space,
// Return and keypad Enter press a focused button. Alt with the left arrow,
// the right arrow and Home act wherever the keyboard is.
TEST_F(HelpTest, KeysReachTheToolbarAndAltWithArrowsOrHomeWalkTheHistory)
{
    winHelp *w = winHelp::instance();
    // The window must be active so that focusWidget names a widget inside it, which every key
    // below is sent to.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    toolHelp &bar = w->myToolHelp();
    // Maps a toolbar item to the tool button widget that takes the focus.
    const auto button = [&](platform::ToolbarButton *item) { return bar.bar()->widgetForAction(item->action()); };
    QWidget *page = w->HTMLhelp().widget();
    const auto focus = [] { return QApplication::focusWidget(); };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focus(), k, modifiers);
    };
    const auto shown = [&] { return fileName(w->HTMLhelp().currentFile()); };
    ASSERT_EQ(focus(), page);

    // Tab goes through the page's links, then on to back, forward, home
    // and into the page again; Shift+Tab the other way round.
    const auto leaveThePage = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
        // The number of links on the page is not fixed, so Tab is pressed until the focus leaves
        // the page, at most 100 times.
        for (int i = 0; i < 100 && focus() == page; ++i)
            key(k, modifiers);
    };
    leaveThePage(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(focus(), button(bar.toolHelpBack));
    // The flexible space takes no focus, so after back come forward, home and then the page again.
    for (QWidget *next : {button(bar.toolHelpForward), button(bar.toolHelpHome), page}) {
        key(Qt::Key_Tab);
        EXPECT_EQ(focus(), next);
    }
    leaveThePage(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), button(bar.toolHelpHome));
    for (QWidget *previous : {button(bar.toolHelpForward), button(bar.toolHelpBack)}) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focus(), previous);
    }

    // Sets the history to Hello then window before the key steps, as in the toolbar test.
    w->showPage(QStringLiteral("window"));
    struct Step {
        QWidget *at;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *shown;
    };
    // Traced from window: Return on back gives Hello, Space on forward gives window, keypad Enter
    // on home appends Hello; Alt+Left gives window, Alt+Right gives Hello, Alt+Left gives window,
    // Alt+Home gives Hello, and Alt+Left with home focused still walks back to window.
    const Step steps[] = {
        {button(bar.toolHelpBack), Qt::Key_Return, Qt::NoModifier, "Hello"},
        {button(bar.toolHelpForward), Qt::Key_Space, Qt::NoModifier, "window"},
        {button(bar.toolHelpHome), Qt::Key_Enter, Qt::KeypadModifier, "Hello"},
        {page, Qt::Key_Left, Qt::AltModifier, "window"},
        {page, Qt::Key_Right, Qt::AltModifier, "Hello"},
        {page, Qt::Key_Left, Qt::AltModifier, "window"},
        {page, Qt::Key_Home, Qt::AltModifier, "Hello"},
        {button(bar.toolHelpHome), Qt::Key_Left, Qt::AltModifier, "window"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.shown) + " by " + QKeySequence(s.key | s.modifiers).toString().toStdString());
        s.at->setFocus(Qt::TabFocusReason);
        key(s.key, s.modifiers);
        EXPECT_EQ(shown(), QStringLiteral("quickhelp_%1.html").arg(s.shown));
    }
    // Exactly one journal line per step shows that no key triggers both a focused button and a
    // shortcut.
    EXPECT_EQ(journalLines("quickhelp: ").size(), std::size(steps)) << "each key presses once";
}

// ---- Outside pages ------------------------------------------------------------

TEST_F(HelpTest, TitleKeywordsOpenTheirAddressesAndNothingElseDoes)
{
    winHelp *w = winHelp::instance();
    const QString host = QStringLiteral(SPINACZ_WEB_HOST);
    struct Case {
        const char *title;
        QString address; // empty: nothing opens
    };
    // Keywords match after leading and trailing whitespace is trimmed, case-sensitively and only
    // whole, so "FB!" and "fb" open nothing. The FB and TWEET addresses come from keywordAddress
    // itself, so only the routing is checked here.
    const Case cases[] = {
        {"QOR", "https://" + host + "?help_sz"},
        {" \tKEYBOARD\n", "https://" + host + "/downloads/kropnik?help_sz"},
        {"FB", winHelp::keywordAddress("FB").toString()},
        {"\r\nTWEET ", winHelp::keywordAddress("TWEET").toString()},
        {"Pomoc", ""},
        {"FB!", ""},
        {"fb", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        browser.urls.clear();
        // The handler is called directly, as though the viewer had reported a new title.
        w->HTMLhelp_TitleChanged(w->HTMLhelp(), QString::fromUtf8(c.title));
        if (c.address.isEmpty()) {
            EXPECT_TRUE(browser.urls.isEmpty());
        } else {
            ASSERT_EQ(browser.urls.size(), 1);
            EXPECT_EQ(browser.urls[0].toString(), c.address);
        }
    }
    // The two outside hosts are pages of their own.
    EXPECT_EQ(winHelp::keywordAddress("FB").scheme(), QStringLiteral("https"));
    EXPECT_EQ(winHelp::keywordAddress("TWEET").scheme(), QStringLiteral("https"));
    EXPECT_NE(winHelp::keywordAddress("FB"), winHelp::keywordAddress("TWEET"));
}

TEST_F(HelpTest, LinksOpenKeywordsAndHelpPagesButNeverOutsideHosts)
{
    winHelp *w = winHelp::instance();
    QTextBrowser *b = w->HTMLhelp().browser();

    // A link in the spinacz-tytul scheme goes the same way as a title keyword, to the browser.
    emit b->anchorClicked(QUrl(QStringLiteral("spinacz-tytul:KEYBOARD")));
    ASSERT_EQ(browser.urls.size(), 1);
    EXPECT_EQ(browser.urls[0].path(), QStringLiteral("/downloads/kropnik"));

    browser.urls.clear();
    // Links to outside hosts and local files neither load into the viewer, which stays on Hello,
    // nor reach the browser.
    for (const char *outside : {"https://example.invalid/", "http://example.invalid/x.html", "file:///etc/passwd"}) {
        emit b->anchorClicked(QUrl(QString::fromLatin1(outside)));
        EXPECT_EQ(w->HTMLhelp().currentFile(), pageFile(kResources, "Hello")) << outside;
    }
    EXPECT_TRUE(browser.urls.isEmpty());

    // A bare page file name loads inside the viewer from the resources folder.
    emit b->anchorClicked(QUrl(QStringLiteral("quickhelp_var.html")));
    EXPECT_EQ(w->HTMLhelp().currentFile(), pageFile(kResources, "var"));
}

TEST_F(HelpTest, EveryPageLinkLeadsToAPageOrAKeyword)
{
    // The pages' own links: each either names one of the seven pages or a
    // title keyword, so no link of ours ends nowhere.
    const QStringList keywords{"QOR", "KEYBOARD", "FB", "TWEET"};
    QStringList files;
    for (const QString &key : winHelp::pageKeys())
        files << QStringLiteral("quickhelp_") + key + QStringLiteral(".html");
    // Only double-quoted href values are captured.
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (const QString &file : files) {
        QFile f(QDir(kResources).filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString html = QString::fromUtf8(f.readAll());
        for (auto it = href.globalMatch(html); it.hasNext();) {
            const QUrl url(it.next().captured(1));
            SCOPED_TRACE(file.toStdString() + " -> " + url.toString().toStdString());
            const QString keyword = HTMLViewer::titleKeyword(url);
            // A link that is not a keyword must be a bare page file name, since its path is
            // compared with the names in files.
            EXPECT_TRUE(keyword.isEmpty() ? files.contains(url.path()) : keywords.contains(keyword));
        }
    }
}

// ---- Place --------------------------------------------------------------------

TEST_F(HelpTest, OpensFromSlotThreeAndRecordsItsPlaceOnlyWhenClosed)
{
    const std::int64_t slot = app.kWinHelp;
    ASSERT_EQ(slot, 3);
    // The slot is filled before the window opens so that the window takes its place and size from
    // it.
    AES::x(slot) = 120;
    AES::y(slot) = 90;
    AES::w(slot) = 640;
    AES::h(slot) = 480;

    winHelp *w = winHelp::instance();
    AES::WidgetWindow client(w, false);
    EXPECT_EQ(client.Left(), 120);
    EXPECT_EQ(client.Top(), 90);
    EXPECT_EQ(w->contentSize(), QSize(640, 480));
    EXPECT_TRUE(AES::isWindowOpen(slot));

    // Moving and resizing while the window is open write nothing to the slot, even after pending
    // events are handled.
    client.setLeft(300);
    client.setTop(200);
    w->setContentSize(QSize(700, 500));
    QCoreApplication::processEvents();
    EXPECT_EQ(AES::x(slot), 120);
    EXPECT_EQ(AES::y(slot), 90);

    // Closing records the new position but keeps the stored size of 640x480, even though the
    // window was resized to 700x500.
    w->close();
    EXPECT_EQ(AES::x(slot), 300);
    EXPECT_EQ(AES::y(slot), 200);
    EXPECT_EQ(AES::w(slot), 640);
    EXPECT_EQ(AES::h(slot), 480);
    EXPECT_FALSE(AES::isWindowOpen(slot));

    // Closed counts as gone: the next request builds a new window there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    winHelp *again = winHelp::instance();
    EXPECT_EQ(AES::WidgetWindow(again, false).Left(), 300);
    EXPECT_EQ(again->contentSize(), QSize(640, 480));
}
