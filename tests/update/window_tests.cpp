// The new-version window and its version-info sheet.
#include "update_support.h"
#include "platform/WindowKit_p.h"

#include "settings/AES.h"

#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QMetaClassInfo>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QToolTip>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "update/SafePage.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform;

class WindowTest : public UpdateTest {
protected:
    winNowaWersja &window() { return *winNowaWersja::instance(); }
};

// Checks every control of the window by name in its declared order (frame, visibility, enablement
// and caption), then the window's title, fixed size, fonts, colours and the handlers attached to
// it.
TEST_F(WindowTest, LayoutAndCaptionsByCodePoint)
{
    // One row per control; captions are compared through codePoints(), so letters outside ASCII
    // are written as <U+XXXX> escapes in the expected text.
    struct Expected {
        const char *name;
        int left, top, width, height;
        bool visible, enabled;
        const char *text; // code points
    } expected[] = {
        {"can_QOR", 26, 25, 120, 120, true, true, ""},
        {"GroupBox1", 171, -34, 502, 279, true, true, ""},
        {"lbMain", 196, 21, 420, 20, true, true, "Dost<U+0119>pna jest nowa wersja Rovoveri riraza!"},
        {"lbInfo", 196, 53, 420, 15, true, true,
         "W witrynie 127.0.0.1 dost<U+0119>pna jest nowa wersja tej aplikacji."},
        {"pbUpdate", 544, 174, 72, 20, true, true, "Pobierz"},
        {"pbCancel", 460, 174, 72, 20, true, true, "Anuluj"},
        {"labMore", 196, 71, 108, 15, true, true, "Wi<U+0119>cej informacji<U+2026>"},
        {"cbUpdate", 195, 174, 240, 20, true, true, "Sprawdzaj dost<U+0119>pno<U+015B><U+0107> uaktualnie<U+0144>"},
        {"pbClose", 544, 142, 72, 20, false, false, "Zamknij"},
        {"lbInfoBeta", 196, 126, 420, 32, false, true,
         "Wersja beta zawiera niedoko<U+0144>czone funkcje i<U+00A0>nie wszystko w<U+00A0>niej mo<U+017C>e "
         "dzia<U+0142>a<U+0107> prawid<U+0142>owo."},
    };
    winNowaWersja &w = window();
    QStringList names;
    for (const Expected &e : expected)
        names << QString::fromLatin1(e.name);
    // memberNames() must list exactly these names in this order, so a control added, dropped or
    // reordered fails here before the per-control checks run.
    EXPECT_EQ(w.memberNames(), names);
    for (const Expected &e : expected) {
        // Tags every failure in this iteration with the control's name, so a wrong frame or
        // caption names its control.
        SCOPED_TRACE(e.name);
        auto &c = w.find<Control>(QString::fromLatin1(e.name));
        EXPECT_EQ(QRect(c.Left(), c.Top(), c.Width(), c.Height()), QRect(e.left, e.top, e.width, e.height));
        EXPECT_EQ(c.Visible(), e.visible);
        EXPECT_EQ(c.Enabled(), e.enabled);
        QString text;
        // The caption comes from whichever accessor the control's type has; a control of none of
        // the three types keeps an empty text, which is why can_QOR and GroupBox1 expect an empty
        // string.
        if (auto *b = dynamic_cast<PushButton *>(&c))
            text = b->Caption();
        else if (auto *b = dynamic_cast<CheckBox *>(&c))
            text = b->Caption();
        else if (auto *l = dynamic_cast<Label *>(&c))
            text = l->Text();
        EXPECT_EQ(codePoints(text), e.text);
        // Every label must render plain text, so a string placed in it later shows literally;
        // ServerTextIsShownAsPlainText relies on this for lbInfo.
        if (auto *l = dynamic_cast<Label *>(&c)) {
            EXPECT_EQ(l->label()->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_EQ(codePoints(w.windowTitle()), "Spinacz riraza <U+2014> uaktualnienia");
    EXPECT_EQ(w.contentSize(), QSize(636, 210));
    // Equal minimum and maximum sizes mean the window cannot be resized by the user.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.lbMain()->label()->font().bold(), true);
    EXPECT_EQ(w.labMore()->label()->palette().color(QPalette::WindowText), QColor(0x5F, 0x44, 0xD8));
    EXPECT_EQ(w.lbInfoBeta()->label()->palette().color(QPalette::WindowText), QColor(0x7D, 0x7F, 0x80));
    // The twelve handlers must be attached in exactly this order, covering the logo canvas, the
    // three buttons, the link label and the check box.
    EXPECT_EQ(platform::WindowKitTestAccess::attachedHandlers(w),
              QStringList({"can_QOR_MouseExit", "can_QOR_MouseEnter", "can_QOR_MouseDown", "can_QOR_Paint",
                           "pbUpdate_Pressed", "pbCancel_Pressed", "labMore_MouseDown", "labMore_MouseEnter",
                           "labMore_MouseExit", "cbUpdate_Opening", "cbUpdate_ValueChanged", "pbClose_Pressed"}));
}

TEST_F(WindowTest, ServerTextIsShownAsPlainText)
{
    // Markup is chosen so that a rich-text rendering would differ from the raw string: only a
    // plain-text label keeps the tags visible.
    app.nowaWersjaKomunikat = QStringLiteral("<b>x</b>");
    App::jestNowaWersja = true;
    // With jestNowaWersja set, this open-application event shows the window in mode 0 and clears
    // the flag, as the last two checks require.
    app.Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("oapp"));
    EXPECT_EQ(window().lbInfo()->label()->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(window().lbInfo()->label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window().mode, 0);
    EXPECT_FALSE(App::jestNowaWersja);
}

TEST_F(WindowTest, OpensCentredOnTheScreenUnderThePointer)
{
    // screens is the list handed to setScreensForTesting, pointer is in desktop coordinates, and
    // place is the expected top-left corner of the placed window.
    struct Case {
        std::vector<ScreenInfo> screens;
        QPoint pointer;
        QPoint place;
    } cases[] = {
        {{{0, 0, 1440, 900, 0, 0, 1440, 900}}, {10, 10}, {402, 255}},
        {{{0, 0, 1440, 900, 0, 0, 1440, 900}, {1440, 0, 1920, 1080, 1440, 0, 1920, 1080}}, {2000, 10}, {2082, 327}},
        {{{0, 0, 1366, 768, 0, 0, 1366, 768}}, {10, 10}, {365, 202}},
        {{{0, 0, 300, 300, 0, 0, 300, 300}, {-1367, -1117, 1367, 1117, -1367, -1117, 1367, 1117}},
         {-5, -5},
         {-1001, -775}},
        // The pointer on no screen: the first screen.
        {{{0, 0, 1440, 900, 0, 0, 1440, 900}}, {5000, 5000}, {402, 255}},
    };
    // Horizontally the window is centred on the pointer's screen: on a 1440-wide screen at 0 the
    // 636-wide content gives (1440 - 636) / 2 = 402, and on the screen starting at 1440 and 1920
    // wide, 1440 + (1920 - 636) / 2 = 2082.
    for (const Case &c : cases) {
        // The expected x is unique across the cases, so it serves as the case's name in failure
        // messages.
        SCOPED_TRACE(c.place.x());
        // The lambda holds its own copy of the case's screens, so the list stays valid for the
        // platform layer after this iteration ends.
        platform::setScreensForTesting([s = c.screens] { return s; });
        // QCursor works in toolkit coordinates while the cases are in desktop ones, so the offset
        // is subtracted before moving the pointer.
        const Point off = platform::toolkitToDesktopOffset();
        QCursor::setPos(c.pointer.x() - off.x, c.pointer.y() - off.y);
        // Reading the pointer back shows whether setPos had any effect; where it had none, the
        // test is skipped rather than failing on a wrong screen.
        if (platform::mousePosition().x != c.pointer.x())
            GTEST_SKIP() << "this platform cannot move the pointer";
        // Raising the flag before opening lets the check after placement prove that opening the
        // window clears it.
        App::jestNowaWersja = true;
        winNowaWersja &w = window();
        // The wrapper gives the Left and Top of the placed window, which are compared with the
        // expected corner.
        AES::WidgetWindow placed(&w, false);
        EXPECT_EQ(QPoint(placed.Left(), placed.Top()), c.place);
        EXPECT_FALSE(App::jestNowaWersja);
        EXPECT_TRUE(w.otwarte);
        // Closed so that the next case opens and places the window afresh under its own screens.
        w.close();
    }
}

// Walks mode through a sequence, checking which buttons odśwież() shows after each step, then
// checks that pbClose in mode 1 closes the window.
TEST_F(WindowTest, ModesShowOneButtonSet)
{
    winNowaWersja &w = window();
    // Encodes the three buttons' visibility and pbClose's enablement as 1 or 0, then pbClose's
    // position; e.g. "1100@544,142" means update and cancel are shown and close is hidden and
    // disabled at (544, 142).
    const auto shown = [&] {
        return QString::fromLatin1("%1%2%3%4@%5,%6")
            .arg(w.pbUpdate()->Visible())
            .arg(w.pbCancel()->Visible())
            .arg(w.pbClose()->Visible())
            .arg(w.pbClose()->Enabled())
            .arg(w.pbClose()->Left())
            .arg(w.pbClose()->Top());
    };
    // Order matters: pbClose starts at y 142, moves to 174 on the first switch to mode 1 and stays
    // there when mode returns to 0; modes 2 and -1 show the same set as 0, and repeating mode 1
    // shows odśwież() can be called twice with the same result.
    const std::pair<int, const char *> steps[] = {
        {0, "1100@544,142"}, {1, "0011@544,174"}, {1, "0011@544,174"},
        {0, "1100@544,174"}, {2, "1100@544,174"}, {-1, "1100@544,174"},
    };
    for (const auto &[mode, expected] : steps) {
        w.mode = mode;
        w.odśwież();
        EXPECT_EQ(shown(), QString::fromLatin1(expected)) << mode;
    }
    w.mode = 1;
    w.odśwież();
    w.pbClose()->button()->click();
    // After the click no window is open, so openInstance() answers nullptr.
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
}

// Escape closes the window in either mode, as "Anuluj" or as "Zamknij"
// standing alone; Return presses the button shown as the default.
TEST_F(WindowTest, EscapeAndReturnCloseTheWindowInEitherMode)
{
    // linksOpened counts the addresses the key sent to the browser: only Return in mode 0, where
    // Pobierz is the default button, opens the download page.
    struct Case {
        qint64 mode;
        Qt::Key key;
        int linksOpened;
    } cases[] = {
        {0, Qt::Key_Escape, 0},
        {1, Qt::Key_Escape, 0},
        {1, Qt::Key_Return, 0},
        {0, Qt::Key_Return, 1},
    };
    for (const Case &c : cases) {
        // links is the fixture's record of opened addresses, cleared so each case counts only its
        // own.
        links.clear();
        winNowaWersja &w = window();
        w.mode = c.mode;
        w.odśwież();
        QTest::keyClick(&w, c.key);
        EXPECT_EQ(winNowaWersja::openInstance(), nullptr) << c.mode << ' ' << c.key;
        EXPECT_EQ(links.size(), c.linksOpened) << c.mode << ' ' << c.key;
        // Closes a window that a failing case left open, so the next case starts from a closed
        // window.
        if (winNowaWersja *open = winNowaWersja::openInstance())
            open->close();
    }
}

// Clicks the logo, Pobierz and Anuluj in turn, checking which address each opens and whether the
// window stays open.
TEST_F(WindowTest, ActionsOpenTheirPages)
{
    winNowaWersja *w = &window();
    // The host's port is kept in every address.
    const int port = server.base().port();
    // (119, 119) is the far corner of the 120 by 120 logo canvas; a click there still opens the
    // site, and the window stays open afterwards.
    QTest::mouseClick(w->can_QOR()->widget(), Qt::LeftButton, {}, QPoint(119, 119));
    EXPECT_EQ(links, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:%1?spinacz").arg(port))});
    EXPECT_EQ(winNowaWersja::openInstance(), w);

    // With the beta note visible, Pobierz opens the download page and closes the window;
    // links.value(1) is the second address, and value() gives an empty QUrl rather than failing if
    // fewer were opened.
    w->lbInfoBeta()->setVisible(true);
    w->pbUpdate()->button()->click();
    EXPECT_EQ(links.value(1), QUrl(QStringLiteral("https://127.0.0.1:%1/downloads/spinacz-dudovi").arg(port)));
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);

    // window() is called again because the previous window closed; Anuluj closes without opening
    // anything, so the count stays at 2.
    window().pbCancel()->button()->click();
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
    EXPECT_EQ(links.size(), 2);
}

TEST_F(WindowTest, PointerOverLogoAndLinkShowsTheHand)
{
    winNowaWersja &w = window();
    // Synthetic Enter and Leave events go to the logo and the link label: each shows the pointing
    // hand while entered and the arrow after leaving.
    for (QWidget *target : {w.can_QOR()->widget(), w.labMore()->widget()}) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_EQ(target->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(target, &leave);
        EXPECT_EQ(target->cursor().shape(), Qt::ArrowCursor);
    }
    // Leaving the link must not change its text colour from the one set at creation.
    EXPECT_EQ(w.labMore()->label()->palette().color(QPalette::WindowText), QColor(0x5F, 0x44, 0xD8));
}

TEST_F(WindowTest, UpdateBoxShowsAndWritesTheSetting)
{
    // For both stored values, the check box shows the preference on opening, and each click writes
    // the toggled value back at once, so two clicks restore it.
    for (const bool stored : {false, true}) {
        prefs::g.sprawdzajUaktualnienia = stored;
        winNowaWersja &w = window();
        EXPECT_EQ(w.cbUpdate()->Value(), stored);
        // Opening the window only reads the setting; it is unchanged before any click.
        EXPECT_EQ(prefs::g.sprawdzajUaktualnienia, stored);
        w.cbUpdate()->box()->click();
        EXPECT_EQ(prefs::g.sprawdzajUaktualnienia, !stored);
        w.cbUpdate()->box()->click();
        EXPECT_EQ(prefs::g.sprawdzajUaktualnienia, stored);
        w.close();
    }
}

// Opening "Więcej informacji…" for a normal and a beta version loads the matching page into the
// sheet, and only that page is requested from the server.
TEST_F(WindowTest, MoreInfoSheetShowsTheChosenPageWithoutOutsideLoads)
{
    // The page holds an image on the same server and a script; if either were loaded,
    // server.targets would list the image or the text would contain the script's output.
    server.body = "<html><head><title>Nowo\xc5\x9b\x63i</title></head><body><p>Co nowego</p>"
                  "<img src=\"" +
                  server.base().toString().toUtf8() +
                  "obrazek.png\">"
                  "<script>document.write('skrypt')</script></body></html>";
    for (const bool beta : {false, true}) {
        SCOPED_TRACE(beta);
        // Cleared per round so the targets compared below are only this round's requests.
        server.targets.clear();
        winNowaWersja &w = window();
        // The beta label's visibility picks the beta address, as the requestedAddress check shows.
        w.lbInfoBeta()->setVisible(beta);
        // (2, 2) lands inside the link label's widget.
        QTest::mouseClick(w.labMore()->widget(), Qt::LeftButton, {}, QPoint(2, 2));
        winNowaWersjaSheet *sheet = winNowaWersjaSheet::openInstance();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->labInfo()->Text(), QStringLiteral("Dostępne jest uaktualnienie Rovoveri riraza"));
        EXPECT_EQ(sheet->HTMLinfo()->requestedAddress(), beta ? App::kURL_versioninfoBeta : App::kURL_versioninfo);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return sheet->HTMLinfo()->browser()->toPlainText().contains(QStringLiteral("Co nowego")); }, 5000));
        // Gives any late request for the image time to reach the server before the targets are
        // compared.
        QTest::qWait(50);
        EXPECT_EQ(server.targets, QStringList{beta ? QStringLiteral("/spinacz_versioninfo_beta.html")
                                                   : QStringLiteral("/spinacz_versioninfo.html")});
        // The script is never run, so the text it would write never appears.
        EXPECT_FALSE(sheet->HTMLinfo()->browser()->toPlainText().contains(QStringLiteral("skrypt")));

        // Escape closes the sheet and leaves the window as it was.
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_EQ(winNowaWersjaSheet::openInstance(), nullptr);
        EXPECT_EQ(winNowaWersja::openInstance(), &w);
        EXPECT_EQ(w.lbInfoBeta()->Visible(), beta);
        w.close();
    }
}

TEST_F(WindowTest, SheetClosesByOkOnlyAndOtherKeysStay)
{
    winNowaWersjaSheet *sheet = winNowaWersjaSheet::instance();
    // The sheet opens at 600 by 400 with its own title.
    EXPECT_EQ(sheet->contentSize(), QSize(600, 400));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Informacje o nowej wersji"));
    // The framed viewer stretches with the sheet; OK keeps to the corner.
    sheet->setContentSize(QSize(800, 500));
    const auto rect = [](Control *c) { return QRect(c->Left(), c->Top(), c->Width(), c->Height()); };
    // After the resize to 800 by 500, the frame keeps 20 from each side (800 - 40 = 760 wide) and
    // spans y 46 to 448, the viewer sits 1 pixel inside it (758 by 400), and OK keeps 100 from the
    // right and 40 from the bottom, at (700, 460).
    EXPECT_EQ(rect(sheet->Rectangle1()), QRect(20, 46, 760, 402));
    EXPECT_EQ(rect(sheet->HTMLinfo()), QRect(21, 47, 758, 400));
    EXPECT_EQ(rect(sheet->PushButton1()), QRect(700, 460, 80, 20));
    EXPECT_EQ(rect(sheet->labInfo()), QRect(20, 17, 560, 20));
    // A key string of "a" followed by Escape is not treated as Escape: the handler answers false
    // and the sheet stays open.
    EXPECT_FALSE(sheet->Event_KeyDown(QStringLiteral("a\x1b")));
    EXPECT_EQ(winNowaWersjaSheet::openInstance(), sheet);
    // OK closes the sheet; a new instance is then taken for the next check.
    sheet->PushButton1()->button()->click();
    EXPECT_EQ(winNowaWersjaSheet::openInstance(), nullptr);
    sheet = winNowaWersjaSheet::instance();
    // Escape followed by another character is likewise not handled.
    EXPECT_FALSE(sheet->Event_KeyDown(QString(QChar(27)) + u'x'));
    EXPECT_EQ(winNowaWersjaSheet::openInstance(), nullptr);
}

// A link clicked on the version-info page reaches the browser only as an
// https address; the page itself loads nothing more.
TEST_F(WindowTest, SheetLinksOpenOnlyHttpsInTheBrowser)
{
    // Five links: an absolute https address, a relative path, a plain http address, a local file
    // and a script scheme; only the first two are expected in links.
    server.body = "<html><body><p>"
                  "<a href=\"https://example.org/notes\">notes</a> "
                  "<a href=\"/downloads/spinacz-dudovi\">download</a> "
                  "<a href=\"http://example.org/plain\">plain</a> "
                  "<a href=\"file:///etc/passwd\">local</a> "
                  "<a href=\"javascript:alert(1)\">script</a>"
                  "</p></body></html>";
    winNowaWersja &w = window();
    QTest::mouseClick(w.labMore()->widget(), Qt::LeftButton, {}, QPoint(2, 2));
    winNowaWersjaSheet *sheet = winNowaWersjaSheet::openInstance();
    ASSERT_NE(sheet, nullptr);
    updatewin::PageBrowser *page = sheet->HTMLinfo()->browser();
    // Waits for the last anchor's text, so the whole paragraph is laid out before any click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->toPlainText().contains(QStringLiteral("script")); }, 5000));
    // A snapshot of the requests so far; the clicks below must add none.
    const QStringList targets = server.targets;

    for (const char *anchor : {"notes", "download", "plain", "local", "script"}) {
        const QTextCursor found = page->document()->find(QString::fromLatin1(anchor));
        ASSERT_FALSE(found.isNull()) << anchor;
        QTextCursor middle(page->document());
        // Two characters into the anchor's text puts the click well inside the link rather than on
        // its edge.
        middle.setPosition(found.selectionStart() + 2);
        QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, page->cursorRect(middle).center());
    }
    EXPECT_EQ(links,
              QList<QUrl>({QUrl(QStringLiteral("https://example.org/notes")),
                           QUrl(App::kURL_versioninfo).resolved(QUrl(QStringLiteral("/downloads/spinacz-dudovi")))}));
    EXPECT_EQ(server.targets, targets) << "nothing loaded inside the sheet";
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("notes"))) << "the page stays";
}

// The sheet opened from the window's "Więcej informacji…"; nullptr if none.
winNowaWersjaSheet *openSheetOver(winNowaWersja &w)
{
    QTest::mouseClick(w.labMore()->widget(), Qt::LeftButton, {}, QPoint(2, 2));
    return winNowaWersjaSheet::openInstance();
}

// The heading expected at the start of the document whenever a page cannot be shown, checked in
// SheetShowsAnyPageFlattenedOrSaysWhyNot.
const QString kNotLoaded = QStringLiteral("Nie udało się wczytać informacji o nowej wersji.");

// A link's text may name another address than the link's: the pointer over
// the link shows the address it opens at once, and the tooltip goes when
// the pointer leaves the link.
TEST_F(WindowTest, SheetShowsALinksAddressBeforeItOpens)
{
    // The first link's visible text is an address other than its href, so the tooltip must name
    // the href and not the text.
    server.body = "<p><a href=\"https://example.org/inny\">https://spinacz.riraza.invalid/pobierz</a> "
                  "<a href=\"/pobierz\">tutaj</a> koniec</p>";
    winNowaWersja &w = window();
    winNowaWersjaSheet *sheet = openSheetOver(w);
    ASSERT_NE(sheet, nullptr);
    updatewin::PageBrowser *page = sheet->HTMLinfo()->browser();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->toPlainText().contains(QStringLiteral("koniec")); }, 5000));
    // Points two characters into the given text, at the centre of the caret rectangle there.
    const auto pointAt = [&](const QString &text) {
        QTextCursor at(page->document()->find(text));
        at.setPosition(at.selectionStart() + 2);
        return page->cursorRect(at).center();
    };
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("spinacz.riraza.invalid/pobierz"), QStringLiteral("https://example.org/inny")},
        {QStringLiteral("tutaj"), QUrl(App::kURL_versioninfo).resolved(QUrl(QStringLiteral("/pobierz"))).toString()},
    };
    for (const auto &[text, address] : cases) {
        SCOPED_TRACE(text.toStdString());
        QTest::mouseMove(page->viewport(), pointAt(text));
        // Hovering alone shows the tooltip; the wait bounds how long it may take to appear.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible(); }, 2000));
        EXPECT_EQ(QToolTip::text().toStdString(), address.toStdString());
        QTextCursor link(page->document()->find(text));
        // The address is also set as the link text's own tooltip in the document, not only shown
        // by the viewer.
        EXPECT_EQ(link.charFormat().toolTip().toStdString(), address.toStdString()) << "the link's own tooltip";
        // Moving onto plain text must hide the tooltip before the next case.
        QTest::mouseMove(page->viewport(), pointAt(QStringLiteral("koniec")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QToolTip::isVisible(); }, 2000));
    }
    EXPECT_TRUE(links.isEmpty()) << "hovering opens nothing";
}

// Whatever page the server sends, the sheet shows it made safe, or says in
// Polish that it could not be loaded and why; deep nesting is flattened
// (tables at most three inside one another) and the page's end still shows.
TEST_F(WindowTest, SheetShowsAnyPageFlattenedOrSaysWhyNot)
{
    // A one-second request timeout keeps the "never ends" case short.
    update::setTimeoutForTesting(1000);
    // Builds levels copies of open, then "koniec", then as many copies of close; e.g. levels 2
    // with "<ul><li>" and "</li></ul>" gives "<ul><li><ul><li>koniec</li></ul></li></ul>".
    const auto nested = [](const char *open, const char *close, int levels) {
        return QByteArray(open).repeated(levels) + "koniec" + QByteArray(close).repeated(levels);
    };
    struct Case {
        const char *what;
        QByteArray page;
        QString shown; // a text the sheet shows
        // When set, the callback writes the reply to the socket itself, in place of the body and
        // status.
        std::function<void(QTcpSocket &, const QString &)> answer = {};
    } cases[] = {
        {"22 nested tables", nested("<table><tr><td>", "</td></tr></table>", 22), QStringLiteral("koniec")},
        {"3000 nested tables", nested("<table><tr><td>", "</td></tr></table>", 3000), QStringLiteral("koniec")},
        {"6000 nested lists", nested("<ul><li>", "</li></ul>", 6000), QStringLiteral("koniec")},
        {"20000 unclosed divs", nested("<div>", "", 20000), QStringLiteral("koniec")},
        {"too long", QByteArray(200 * 1024, 'x'), QStringLiteral("Odpowiedź serwera jest za duża.")},
        {"too long, sent up to the close",
         {},
         QStringLiteral("Odpowiedź serwera jest za duża."),
         [](QTcpSocket &s, const QString &) {
             // With no Content-Length the body ends at the close; "<p>" plus kMaximumPageBytes
             // letters passes the limit by three bytes.
             s.write("HTTP/1.1 200 OK\r\n\r\n<p>" + QByteArray(updatewin::kMaximumPageBytes, 'x'));
             s.disconnectFromHost();
         }},
        {"not found", "<p>Nie ma</p>", QStringLiteral("Serwer zgłosił błąd (HTTP 404).")},
        {"ISO-8859-2 by the reply",
         {},
         QStringLiteral("zażółć gęślą jaźń"),
         [](QTcpSocket &s, const QString &) {
             // Only the Content-Type header names the charset, so the sheet must decode the body
             // by the reply's header to show the expected text.
             const QByteArray page = "<p>za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb1 ja\xbc\xf1</p>";
             s.write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=ISO-8859-2\r\nContent-Length: " +
                     QByteArray::number(page.size()) + "\r\n\r\n" + page);
         }},
        {"a charset unknown",
         {},
         QStringLiteral("Odpowiedź serwera jest nieczytelna."),
         [](QTcpSocket &s, const QString &) {
             // A charset name the decoder does not know makes the reply count as unreadable.
             s.write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=x-nieznany\r\nContent-Length: 8\r\n\r\n"
                     "<p>a</p>");
         }},
        {"sent elsewhere",
         {},
         QStringLiteral("Serwer przekierował zapytanie pod inny adres, a program go tam nie wysyła."),
         [](QTcpSocket &s, const QString &) {
             // The redirect points to another address; the sheet does not follow it and says so.
             s.write("HTTP/1.1 302 Found\r\nLocation: http://localhost:1/x\r\nContent-Length: 0\r\n\r\n");
         }},
        {"never ends",
         {},
         QStringLiteral("Serwer nie odpowiada."),
         [](QTcpSocket &s, const QString &) {
             // Promises 100000 bytes and then sends one every 20 ms, so the reply never completes;
             // the one-second timeout must still end it although bytes keep arriving.
             s.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<p>");
             // Parented to the socket, the timer goes away with the socket.
             auto *timer = new QTimer(&s);
             QObject::connect(timer, &QTimer::timeout, &s, [&s] { s.write("x"); });
             timer->start(20);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.body = c.page;
        // Only the "not found" case is served with status 404.
        server.status = QByteArray(c.what) == "not found" ? 404 : 200;
        server.answer = c.answer;
        winNowaWersja &w = window();
        winNowaWersjaSheet *sheet = openSheetOver(w);
        ASSERT_NE(sheet, nullptr);
        // The viewer puts the built page's document in place of its own.
        const auto document = [&] { return sheet->HTMLinfo()->browser()->document(); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return document()->toPlainText().contains(c.shown); }, 10000))
            << document()->toPlainText().left(200).toStdString();
        // Error texts start with one of these two words; such documents must also begin with the
        // kNotLoaded heading.
        if (c.shown.startsWith(QStringLiteral("Serwer")) || c.shown.startsWith(QStringLiteral("Odpowiedź"))) {
            EXPECT_TRUE(document()->toPlainText().startsWith(kNotLoaded));
        }
        // Grabbing paints the sheet and so lays out the whole document, which must finish for the
        // deep pages too.
        sheet->grab();
        // The root frame counts as one level and each nested child frame adds one, so the limit
        // allows the root plus kMaximumTableDepth levels.
        std::function<int(QTextFrame *)> depth = [&](QTextFrame *frame) {
            int deepest = 0;
            for (QTextFrame *child : frame->childFrames())
                deepest = std::max(deepest, depth(child));
            return deepest + 1;
        };
        EXPECT_LE(depth(document()->rootFrame()), 1 + updatewin::kMaximumTableDepth);
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_EQ(winNowaWersjaSheet::openInstance(), nullptr);
        w.close();
    }
}

using Shown = updatewin::HTMLViewer::Shown;

// A list of as many line or paragraph separators as the page holds, raw or
// as references, is built into its document on a worker and shown as one list
// item of line breaks: nothing of it is built on the UI thread.
TEST_F(WindowTest, SheetBuildsThePageAwayFromTheUiThread)
{
    // separator holds the raw UTF-8 bytes or the numeric reference, so each case fills the page
    // with a different count of separators.
    const struct {
        const char *what;
        QByteArray separator;
    } cases[] = {
        {"paragraph separators", "\u2029"},
        {"paragraph separators as references", "&#8233;"},
        {"line separators", "\u2028"},
    };
    winNowaWersja &w = window();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // As many as the page may hold: 43,000 raw.
        server.body = "<ol><li>a" + c.separator.repeated((updatewin::kMaximumPageBytes - 9) / c.separator.size());
        ASSERT_LE(server.body.size(), updatewin::kMaximumPageBytes);
        winNowaWersjaSheet *sheet = openSheetOver(w);
        ASSERT_NE(sheet, nullptr);
        updatewin::HTMLViewer *viewer = sheet->HTMLinfo();
        // Under a sanitizer the page may come late or lay out past the
        // budget: its plain lines are built on the worker too.
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->shown() == Shown::Page || viewer->shown() == Shown::Lines; },
                                    20000));
        EXPECT_TRUE(viewer->shownBuiltAway());
        // All separators end up in one list item of line breaks, so at most two blocks remain.
        EXPECT_LE(viewer->browser()->document()->blockCount(), 2);
        EXPECT_TRUE(viewer->browser()->toPlainText().startsWith(u'a'));
        sheet->grab();
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_EQ(winNowaWersjaSheet::openInstance(), nullptr);
    }
}

// A page whose layout would pass the budget is shown as its plain lines,
// built on the worker too: its text, a line for each paragraph and item, no
// list, table or link left.
TEST_F(WindowTest, SheetShowsPlainLinesOfAPageThatWouldLayOutPastTheBudget)
{
    // A zero budget makes any layout count as too slow, forcing the plain-lines form.
    updatewin::PageBuild::setLayoutBudgetForTesting(std::chrono::milliseconds(0));
    server.body = "<h1>Nowa wersja</h1><ul><li>pierwsza<li><a href=\"https://spinacz.riraza.invalid/\">druga</a></ul>"
                  "<table><tr><td>x</td></tr></table>";
    winNowaWersja &w = window();
    winNowaWersjaSheet *sheet = openSheetOver(w);
    ASSERT_NE(sheet, nullptr);
    updatewin::HTMLViewer *viewer = sheet->HTMLinfo();
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->shown() == Shown::Lines; }, 10000));
    // Set back before the checks, so a failing check below cannot leave the zero budget in place.
    updatewin::PageBuild::setLayoutBudgetForTesting(std::chrono::milliseconds(-1));
    EXPECT_TRUE(viewer->shownBuiltAway());
    QTextDocument *document = viewer->browser()->document();
    // The heading, both items and the table cell each become one line; the link's text is kept as
    // plain text.
    EXPECT_EQ(document->toPlainText().toStdString(), "Nowa wersja\npierwsza\ndruga\nx");
    // No child frames means no table survives; the loop checks that no block is a list item or
    // link.
    EXPECT_EQ(document->rootFrame()->childFrames().size(), 0);
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.textList(), nullptr);
        EXPECT_FALSE(block.charFormat().isAnchor());
    }
    QTest::keyClick(sheet, Qt::Key_Escape);
}

// A page whose own document is not ready within the viewer's wait is shown
// as its plain lines, and stays so when the document comes after all.
TEST_F(WindowTest, SheetShowsPlainLinesOfAPageNotReadyInTime)
{
    const QByteArray page = "<ul><li><a href=\"https://spinacz.riraza.invalid/\">pierwsza</a><li>druga</ul>";
    // The reply is held back 200 ms, so setPageWait below runs before the page arrives.
    server.answer = [&](QTcpSocket &s, const QString &) {
        // Late enough for the wait to be set first.
        QTimer::singleShot(200, &s, [&s, &page] {
            s.write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page);
        });
    };
    winNowaWersja &w = window();
    winNowaWersjaSheet *sheet = openSheetOver(w);
    ASSERT_NE(sheet, nullptr);
    updatewin::HTMLViewer *viewer = sheet->HTMLinfo();
    // A zero wait means the built document is always late, so the viewer falls back to plain
    // lines.
    viewer->setPageWait(std::chrono::milliseconds(0));
    // Waits until the build has also finished, then checks that the late document did not replace
    // the lines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->shown() == Shown::Lines && !viewer->building(); }, 10000));
    EXPECT_EQ(viewer->shown(), Shown::Lines);
    EXPECT_EQ(viewer->browser()->toPlainText().toStdString(), "pierwsza\ndruga");
    EXPECT_EQ(viewer->browser()->document()->firstBlock().textList(), nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
}

// While a slow server keeps the page back, the sheet says that it is being
// fetched; the page takes that line's place when it comes.
TEST_F(WindowTest, SheetSaysThePageIsBeingFetched)
{
    const QByteArray page = "<p>Co nowego</p>";
    // Set by the delayed reply, so the test knows the page was sent before waiting for it to show.
    bool answered = false;
    server.answer = [&](QTcpSocket &s, const QString &) {
        QTimer::singleShot(400, &s, [&s, &page, &answered] {
            s.write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page);
            answered = true;
        });
    };
    winNowaWersja &w = window();
    winNowaWersjaSheet *sheet = openSheetOver(w);
    ASSERT_NE(sheet, nullptr);
    updatewin::HTMLViewer *viewer = sheet->HTMLinfo();
    // Right after opening, while the 400 ms delay still holds the reply back, the sheet shows the
    // fetching line.
    EXPECT_EQ(viewer->shown(), Shown::Fetching);
    EXPECT_EQ(viewer->browser()->toPlainText(), QStringLiteral("Pobieranie informacji o nowej wersji\u2026"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->shown() == Shown::Page; }, 10000));
    EXPECT_EQ(viewer->browser()->toPlainText(), QStringLiteral("Co nowego"));
    QTest::keyClick(sheet, Qt::Key_Escape);
}

// The page names files in every way a page can; none of them is opened,
// not even to look (watched by the kernel's file events).
TEST_F(WindowTest, SheetPageOpensNoFile)
{
    // The folder holds a real picture and a real style sheet, so a page naming them could load
    // them if its resource requests reached the disk.
    QTemporaryDir folder;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("pic.png"))));
    QFile css(folder.filePath(QStringLiteral("style.css")));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("p { color: red }");
    css.close();
    const QString workingFolder = QDir::currentPath();
    // Relative names in the page resolve against the working folder, so they also point into the
    // watched folder; the old folder is restored at the end.
    QDir::setCurrent(folder.path());
    // Non-blocking, so read() below returns at once when no event came.
    const int events = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(events, 0);
    ASSERT_GE(inotify_add_watch(events, folder.path().toLocal8Bit().constData(), IN_OPEN | IN_ACCESS), 0);
    // /dev/zero is watched too, since the page names it in several forms.
    ASSERT_GE(inotify_add_watch(events, "/dev/zero", IN_OPEN | IN_ACCESS), 0);

    const QByteArray dir = folder.path().toUtf8();
    // The same files are named by file: URLs, absolute paths, relative paths, a parent-folder
    // path, CSS imports and backgrounds, body and table backgrounds and image sources.
    server.body =
        "<html><head><link rel=\"stylesheet\" href=\"file://" + dir +
        "/style.css\">"
        "<style>@import url(" +
        dir +
        "/style.css); p { background-image: url(/dev/zero) }</style>"
        "</head><body background=\"pic.png\"><p>Strona</p>"
        "<img src=\"file://" +
        dir + "/pic.png\"><img src=\"" + dir +
        "/pic.png\"><img src=\"pic.png\">"
        "<img src=\"file:///dev/zero\"><img src=\"/dev/zero\"><img src=\"../" +
        QFileInfo(folder.path()).fileName().toUtf8() +
        "/pic.png\">"
        "<table background=\"file:///dev/zero\"><tr><td style=\"background-image: url(pic.png)\">x</td></tr></table>"
        "</body></html>";
    winNowaWersja &w = window();
    winNowaWersjaSheet *sheet = openSheetOver(w);
    ASSERT_NE(sheet, nullptr);
    updatewin::PageBrowser *page = sheet->HTMLinfo()->browser();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->toPlainText().contains(QStringLiteral("Strona")); }, 5000));
    // Painting lays out the page, which is when images and backgrounds would be requested.
    sheet->grab();
    // Handles any events the paint queued, so a late load would happen before the check.
    QCoreApplication::processEvents();

    char buffer[4096];
    // With no events pending the non-blocking read returns -1, so any positive count means a file
    // was opened or read.
    const ssize_t seen = read(events, buffer, sizeof buffer);
    EXPECT_LE(seen, 0) << "a file was opened";
    close(events);
    QDir::setCurrent(workingFolder);
}

// A folder of files a hostile page names, watched by the kernel's file
// events: a real picture, "real.png", and a FIFO, "fifo", whose opening for
// reading waits for a writer. A thread opens the FIFO's write side (without
// waiting) every half second until the folder goes: a reader stuck opening it
// is set free and counted, so a test ends even when the page opens the FIFO.
// A thread also ends the program when a step holds the UI thread for more
// than a minute, naming the step, so that a freeze ends the test.
class WatchedFolder {
public:
    // Each setup step folds into ok; a test asserts ok before relying on the folder.
    WatchedFolder()
    {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(folder.filePath(QStringLiteral("real.png")));
        // The FIFO has no writer, so a blocking open for reading would wait forever without the
        // writer thread.
        ok = mkfifo(fifo().constData(), 0600) == 0;
        events = inotify_init1(IN_NONBLOCK);
        ok = ok && events >= 0 &&
             inotify_add_watch(events, folder.path().toLocal8Bit().constData(), IN_OPEN | IN_ACCESS) >= 0;
        // The thread sleeps half a second at a time; notify_all in the destructor wakes it early
        // to stop.
        writer = std::thread([this] {
            std::unique_lock lock(mutex);
            while (!done) {
                wake.wait_for(lock, std::chrono::milliseconds(500));
                // With O_NONBLOCK, opening the write side fails while no reader has the FIFO open
                // and succeeds only while one is waiting, which that open releases; each success
                // is counted.
                if (const int fd = open(fifo().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                    ++freed;
                    close(fd);
                }
                // A step armed more than a minute ago ends the whole process with the step's name,
                // since a stuck UI thread cannot report the failure itself.
                if (stepStarted && std::chrono::steady_clock::now() - *stepStarted > std::chrono::minutes(1)) {
                    std::fprintf(stderr, "the UI thread froze: %s\n", step.c_str());
                    std::_Exit(1);
                }
            }
        });
        workingFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    ~WatchedFolder()
    {
        // The working folder is restored before the thread stops and before the QTemporaryDir
        // member removes the folder.
        QDir::setCurrent(workingFolder);
        {
            std::lock_guard lock(mutex);
            // done is set under the lock, so the thread cannot miss it between its check and its
            // wait.
            done = true;
        }
        wake.notify_all();
        writer.join();
        if (events >= 0)
            close(events);
    }
    QByteArray path() const { return folder.path().toUtf8(); }
    // Encoded in the local 8-bit encoding because the result goes to POSIX calls.
    QByteArray fifo() const { return folder.filePath(QStringLiteral("fifo")).toLocal8Bit(); }
    // Starts the time limit of a step, or ends it with an empty name.
    void limit(const std::string &name)
    {
        // Held because the writer thread reads step and stepStarted under the same lock.
        std::lock_guard lock(mutex);
        step = name;
        stepStarted.reset();
        if (!name.empty())
            stepStarted = std::chrono::steady_clock::now();
    }
    // Whether a file of the folder was opened or read since the last call,
    // or a reader of the FIFO had to be set free.
    bool touched()
    {
        char buffer[4096];
        bool seen = false;
        // Drains every pending event; any read that returns data counts as a touch.
        while (read(events, buffer, sizeof buffer) > 0)
            seen = true;
        // exchange(0) clears the count of freed readers, so the next call sees only new ones.
        return seen || freed.exchange(0) > 0;
    }

    bool ok = false;

private:
    QTemporaryDir folder;
    QString workingFolder;
    // -1 until inotify_init1 succeeds; the destructor closes only a valid descriptor.
    int events = -1;
    std::thread writer;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    // Atomic because the writer thread increments it while touched() resets it from the test
    // thread without the lock.
    std::atomic<int> freed = 0;
    std::string step;
    std::optional<std::chrono::steady_clock::time_point> stepStarted;
};

// The page of `body`, with "DIR" standing for the watched folder's path.
QByteArray pageNaming(const WatchedFolder &folder, const QByteArray &body)
{
    // replace() works on the copy, since body is const.
    return "<html><body>" + QByteArray(body).replace("DIR", folder.path()) + "<p>Strona</p></body></html>";
}

// Pages that name the folder's files as a style sheet and a picture at once
// (the toolkit keeps a resource by its address alone), the FIFO among them,
// and pages with sizes that never end a layout.
QList<std::pair<std::string, QByteArray>> hostilePages()
{
    // Each pair is a trace name and a body that uses DIR for the folder's path.
    QList<std::pair<std::string, QByteArray>> pages = {
        {"style and picture, absolute", "<style>@import url(DIR/real.png);</style><img src=\"DIR/real.png\">"},
        {"style and picture, relative", "<style>@import url(real.png);</style><img src=\"real.png\">"},
        {"style and picture, file:",
         "<style>@import url(file://DIR/real.png);</style><img src=\"file://DIR/real.png\">"},
        {"picture first, then style", "<img src=\"real.png\"><link rel=stylesheet href=\"real.png\">"
                                      "<p style=\"background-image: url(real.png)\">t</p>"},
        {"a FIFO", "<style>@import url(DIR/fifo); @import url(fifo); @import url(file://DIR/fifo);</style>"
                   "<img src=\"DIR/fifo\"><img src=\"fifo\"><img src=\"file://DIR/fifo\">"},
    };
    // One page per table attribute, set to 2000000000 on both the table and its cell.
    for (const char *attribute : {"cellpadding", "cellspacing", "border", "width", "height"})
        pages.append({std::string("huge ") + attribute,
                      QByteArray("<table ATTR=2000000000><tr><td ATTR=2000000000>x</td></tr></table>")
                          .replace("ATTR", attribute)});
    // One page per CSS property, set to 2000000000px on a cell, a paragraph and a span.
    for (const char *property : {"padding", "margin", "width", "text-indent", "font-size"})
        pages.append({std::string("huge CSS ") + property,
                      QByteArray("<table><tr><td style=\"PROP: 2000000000px\">x</td></tr></table>"
                                 "<p style=\"PROP: 2000000000px\">y</p><span style=\"PROP: 2000000000px\">z</span>")
                          .replace("PROP", property)});
    return pages;
}

// Each hostile page, through the sheet: the page's text shows, the window
// answers within a few seconds, and no file is opened.
TEST_F(WindowTest, SheetShowsHostilePagesSoonAndOpensNoFile)
{
    WatchedFolder folder;
    ASSERT_TRUE(folder.ok);
    winNowaWersja &w = window();
    for (const auto &[what, body] : hostilePages()) {
        SCOPED_TRACE(what);
        server.body = pageNaming(folder, body);
        // Arms the one-minute watchdog for this page; limit({}) below disarms it.
        folder.limit(what);
        QElapsedTimer clock;
        clock.start();
        winNowaWersjaSheet *sheet = openSheetOver(w);
        ASSERT_NE(sheet, nullptr);
        updatewin::PageBrowser *page = sheet->HTMLinfo()->browser();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->toPlainText().contains(QStringLiteral("Strona")); }, 5000));
        sheet->grab();
        QCoreApplication::processEvents();
        // Counts from before the sheet opened to after its paint, so the whole fetch, build and
        // layout must take under five seconds.
        EXPECT_LT(clock.elapsed(), 5000) << "ms until the window answered";
        folder.limit({});
        // Checked after disarming; any open or read in the folder, or a freed FIFO reader, since
        // the last check fails this page.
        EXPECT_FALSE(folder.touched()) << "a file was opened";
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_EQ(winNowaWersjaSheet::openInstance(), nullptr);
    }
}

// The viewer itself, given such pages as they are (not rebuilt), answers
// every resource request by its kind whatever came before under the same
// address, and so opens no file either.
TEST_F(WindowTest, ViewerAnswersEveryResourceByItsKind)
{
    WatchedFolder folder;
    ASSERT_TRUE(folder.ok);
    for (const auto &[what, body] : hostilePages()) {
        // rfind at position 0 is a prefix test, skipping the size pages.
        if (what.rfind("huge ", 0) == 0)
            continue; // sizes are the rebuild's to bound
        SCOPED_TRACE(what);
        folder.limit(what);
        // A bare viewer with no parent, given the page as it is, without the sheet's rebuild.
        updatewin::PageBrowser viewer(nullptr);
        viewer.resize(558, 300);
        viewer.setHtml(QString::fromUtf8(pageNaming(folder, body)));
        viewer.grab();
        QCoreApplication::processEvents();
        folder.limit({});
        EXPECT_FALSE(folder.touched()) << "a file was opened";
    }
    updatewin::PageBrowser viewer(nullptr);
    QTextDocument *document = viewer.document();
    for (const QString &name : {QStringLiteral("real.png"), QStringLiteral("fifo")}) {
        const QUrl url(name);
        // Two rounds of style, image and HTML requests for the same address: the answer's type
        // must follow the requested kind even after that address was answered as another kind.
        for (int round = 0; round < 2; ++round) {
            EXPECT_STREQ(document->resource(QTextDocument::StyleSheetResource, url).typeName(), "QString");
            EXPECT_STREQ(document->resource(QTextDocument::ImageResource, url).typeName(), "QImage");
            EXPECT_STREQ(document->resource(QTextDocument::HtmlResource, url).typeName(), "QString");
        }
    }
    // The direct resource calls must not touch the folder either.
    EXPECT_FALSE(folder.touched());
}

// OK and Escape close the sheet at once while its page is still on its way;
// the request's end afterwards touches nothing.
TEST_F(WindowTest, SheetClosesAtOnceWhileItsPageLoads)
{
    // A 300 ms timeout, so the request ends within the 500 ms wait after the sheet is gone.
    update::setTimeoutForTesting(300);
    // The server is set silent, so the page is still pending when the sheet closes.
    server.silent = true;
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape);
        winNowaWersja &w = window();
        winNowaWersjaSheet *sheet = openSheetOver(w);
        ASSERT_NE(sheet, nullptr);
        // A short wait lets the request start before the sheet closes.
        QTest::qWait(20);
        if (byEscape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->PushButton1()->button()->click();
        EXPECT_EQ(winNowaWersjaSheet::openInstance(), nullptr);
        // Deletes the closed sheet now, so the request's later end finds it gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(500);
        // The window must still be open after the request has ended.
        EXPECT_EQ(winNowaWersja::openInstance(), &w);
        w.close();
    }
}

// A member of a window class called by its name, with its arguments as
// variants; answers the member's result.
QVariant callByName(QObject *target, const char *name, QVariantList arguments = {})
{
    // Scans only the methods declared by target's own class, from methodOffset on.
    const QMetaObject *record = target->metaObject();
    for (int i = record->methodOffset(); i < record->methodCount(); ++i) {
        const QMetaMethod m = record->method(i);
        if (m.name() != name || m.parameterCount() != arguments.size())
            continue;
        // The argument holds the type's name by its address: the names live
        // as long as the call.
        QByteArray typeNames[3];
        // Three slots match the three arguments passed to invoke; unused slots stay
        // default-constructed, so at most three arguments can be passed.
        QGenericArgument a[3];
        for (int p = 0; p < arguments.size(); ++p) {
            // Each variant is converted in place to the parameter's type, so constData() points at
            // a value of that type.
            EXPECT_TRUE(arguments[p].convert(m.parameterMetaType(p))) << name;
            typeNames[p] = m.parameterTypeName(p);
            a[p] = QGenericArgument(typeNames[p].constData(), arguments[p].constData());
        }
        // Built with the return type, so data() gives storage of that type for invoke to write the
        // result into.
        QVariant result(m.returnMetaType());
        const QGenericReturnArgument r(m.typeName(), result.data());
        EXPECT_TRUE(m.invoke(target, Qt::DirectConnection, r, a[0], a[1], a[2])) << name;
        return result;
    }
    // No method matched both the name and the argument count: the test fails and an empty variant
    // is returned.
    ADD_FAILURE() << "no member " << name;
    return {};
}

TEST_F(WindowTest, ClassRecordsListTheirOwnMembersPropertiesAndEvents)
{
    // Lists own methods only, each as return type and signature, with " private" added where so
    // declared.
    const auto members = [](const QMetaObject &record) {
        QStringList out;
        for (int i = record.methodOffset(); i < record.methodCount(); ++i) {
            const QMetaMethod m = record.method(i);
            out << QString::fromLatin1(m.typeName()) + u' ' + QString::fromLatin1(m.methodSignature()) +
                       (m.access() == QMetaMethod::Private ? QStringLiteral(" private") : QString());
        }
        return out;
    };
    const auto info = [](const QMetaObject &record, const char *key) {
        const int i = record.indexOfClassInfo(key);
        // indexOfClassInfo also finds entries of base classes and answers -1 when the key is
        // missing; both give an index below classInfoOffset, so only the class's own entries
        // count.
        return i < record.classInfoOffset() ? QString() : QString::fromLatin1(record.classInfo(i).value());
    };

    const QMetaObject &window = winNowaWersja::staticMetaObject;
    // The exact list, in declaration order, of the accessors, handlers and events the window's
    // class record exposes.
    EXPECT_EQ(members(window),
              QStringList({"void Layout()",
                           "void CreateControls()",
                           "void CreateControls0()",
                           "updatewin::LogoCanvas* can_QOR()",
                           "updatewin::GroupBox* GroupBox1()",
                           "platform::Label* lbMain()",
                           "platform::Label* lbInfo()",
                           "platform::PushButton* pbUpdate()",
                           "platform::PushButton* pbCancel()",
                           "updatewin::LinkLabel* labMore()",
                           "platform::CheckBox* cbUpdate()",
                           "platform::PushButton* pbClose()",
                           "platform::Label* lbInfoBeta()",
                           "void can_QOR_MouseExit(updatewin::LogoCanvas*)",
                           "void can_QOR_MouseEnter(updatewin::LogoCanvas*)",
                           "bool can_QOR_MouseDown(updatewin::LogoCanvas*,qlonglong,qlonglong)",
                           "void can_QOR_Paint(updatewin::LogoCanvas*,platform::Graphics*,std::vector<QRect>)",
                           "void pbUpdate_Pressed(platform::PushButton*)",
                           "void pbCancel_Pressed(platform::PushButton*)",
                           "bool labMore_MouseDown(updatewin::LinkLabel*,qlonglong,qlonglong)",
                           "void labMore_MouseEnter(updatewin::LinkLabel*)",
                           "void labMore_MouseExit(updatewin::LinkLabel*)",
                           "void cbUpdate_Opening(platform::CheckBox*)",
                           "void cbUpdate_ValueChanged(platform::CheckBox*)",
                           "void pbClose_Pressed(platform::PushButton*)",
                           "void Event_Opening()",
                           "bool IsEventImplemented(QString) private",
                           "void odswiez()"}));
    EXPECT_EQ(info(window, "DefaultEvent"), QStringLiteral("Opening"));
    EXPECT_EQ(info(window, "Hidden"), QStringLiteral("CreateControls0"));

    const QMetaObject &sheet = winNowaWersjaSheet::staticMetaObject;
    EXPECT_EQ(members(sheet),
              QStringList({"void Layout()", "void CreateControls()", "void CreateControls0()",
                           "platform::PushButton* PushButton1()", "updatewin::RectangleControl* Rectangle1()",
                           "updatewin::HTMLViewer* HTMLinfo()", "platform::Label* labInfo()",
                           "void PushButton1_Pressed(platform::PushButton*)",
                           "void HTMLinfo_DocumentComplete(updatewin::HTMLViewer*,QString)",
                           "void HTMLinfo_TitleChanged(updatewin::HTMLViewer*,QString)", "bool Event_KeyDown(QString)",
                           "void Event_Opening()", "bool IsEventImplemented(QString) private"}));
    EXPECT_EQ(info(sheet, "DefaultEvent"), QStringLiteral("Opening"));
    EXPECT_EQ(info(sheet, "Hidden"), QStringLiteral("CreateControls0"));
    // Equal counts mean all of the sheet's properties come from its base classes.
    EXPECT_EQ(sheet.propertyCount(), sheet.propertyOffset()) << "the sheet has no properties of its own";

    // The two properties, their types and the values of a new window.
    ASSERT_EQ(window.propertyCount() - window.propertyOffset(), 2);
    const QMetaProperty otwarte = window.property(window.propertyOffset());
    const QMetaProperty mode = window.property(window.propertyOffset() + 1);
    EXPECT_STREQ(otwarte.name(), "otwarte");
    EXPECT_EQ(otwarte.metaType(), QMetaType::fromType<bool>());
    EXPECT_STREQ(mode.name(), "mode");
    EXPECT_EQ(mode.metaType(), QMetaType::fromType<qint64>());
    // A window built directly rather than through instance(), to see the default property values.
    winNowaWersja fresh;
    EXPECT_EQ(fresh.property("otwarte"), QVariant(false));
    EXPECT_EQ(fresh.property("mode"), QVariant::fromValue<qint64>(0));
    // setProperty answers true because mode is a declared property; odswiez, called through the
    // record, then shows the mode-1 buttons.
    EXPECT_TRUE(fresh.setProperty("mode", QVariant::fromValue<qint64>(1)));
    callByName(&fresh, "odswiez");
    EXPECT_TRUE(fresh.pbClose()->Visible() && !fresh.pbUpdate()->Visible());

    // The events each class handles, by name.
    const std::pair<const char *, bool> windowEvents[] = {{"Layout", true},  {"CreateControls", true},
                                                          {"Opening", true}, {"KeyDown", false},
                                                          {"Moved", false},  {"Closing", false}};
    // Of these six events, the window handles only Layout, CreateControls and Opening.
    for (const auto &[event, handled] : windowEvents)
        EXPECT_EQ(callByName(&fresh, "IsEventImplemented", {QString::fromLatin1(event)}), QVariant(handled)) << event;
    winNowaWersjaSheet *info_sheet = winNowaWersjaSheet::instance();
    for (const char *event : {"CreateControls", "KeyDown", "Layout", "Opening"})
        EXPECT_EQ(callByName(info_sheet, "IsEventImplemented", {QString::fromLatin1(event)}), QVariant(true)) << event;
    EXPECT_EQ(callByName(info_sheet, "IsEventImplemented", {QStringLiteral("Closing")}), QVariant(false));

    // Members called by name do what a direct call does.
    winNowaWersja &shown = this->window();
    const QVariant button = callByName(&shown, "pbClose");
    EXPECT_EQ(button.value<platform::PushButton *>(), shown.pbClose());
    // 3 and 4 are converted to qlonglong; the handler answers false and opens one address, as the
    // logo click does in ActionsOpenTheirPages.
    EXPECT_EQ(callByName(&shown, "can_QOR_MouseDown", {QVariant::fromValue(shown.can_QOR()), 3, 4}), QVariant(false));
    EXPECT_EQ(links.size(), 1);
    // The variant holding the button returned above is passed as the handler's argument.
    callByName(&shown, "pbClose_Pressed", {button});
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
}

} // namespace
