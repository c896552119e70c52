// The new-version window and its version-info sheet.
#include "update_support.h"

#include "settings/AES.h"

#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace {

using namespace platform;

class WindowTest : public UpdateTest {
protected:
    winNowaWersja &window() { return *winNowaWersja::instance(); }
};

TEST_F(WindowTest, LayoutAndCaptionsByCodePoint)
{
    struct Expected {
        const char *name;
        int left, top, width, height;
        bool visible, enabled;
        const char *text; // code points
    } expected[] = {
        {"can_QOR", 26, 25, 120, 120, true, true, ""},
        {"GroupBox1", 171, -34, 502, 279, true, true, ""},
        {"lbMain", 196, 21, 420, 20, true, true, "Dost<U+0119>pna jest nowa wersja Rovoveri riraza!"},
        {"lbInfo", 196, 53, 420, 15, true, true, "W witrynie 127.0.0.1 dost<U+0119>pna jest nowa wersja tej aplikacji."},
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
    EXPECT_EQ(w.memberNames(), names);
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name);
        auto &c = w.find<Control>(QString::fromLatin1(e.name));
        EXPECT_EQ(QRect(c.Left(), c.Top(), c.Width(), c.Height()), QRect(e.left, e.top, e.width, e.height));
        EXPECT_EQ(c.Visible(), e.visible);
        EXPECT_EQ(c.Enabled(), e.enabled);
        QString text;
        if (auto *b = dynamic_cast<PushButton *>(&c))
            text = b->Caption();
        else if (auto *b = dynamic_cast<CheckBox *>(&c))
            text = b->Caption();
        else if (auto *l = dynamic_cast<Label *>(&c))
            text = l->Text();
        EXPECT_EQ(codePoints(text), e.text);
        if (auto *l = dynamic_cast<Label *>(&c)) {
            EXPECT_EQ(l->label()->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_EQ(codePoints(w.windowTitle()), "Spinacz riraza <U+2014> uaktualnienia");
    EXPECT_EQ(w.contentSize(), QSize(636, 210));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.lbMain().label()->font().bold(), true);
    EXPECT_EQ(w.labMore().label()->palette().color(QPalette::WindowText), QColor(0x5F, 0x44, 0xD8));
    EXPECT_EQ(w.lbInfoBeta().label()->palette().color(QPalette::WindowText), QColor(0x7D, 0x7F, 0x80));
    EXPECT_EQ(w.hookups(),
              QStringList({"can_QOR_MouseExit", "can_QOR_MouseEnter", "can_QOR_MouseDown", "can_QOR_Paint",
                           "pbUpdate_Pressed", "pbCancel_Pressed", "labMore_MouseDown", "labMore_MouseEnter",
                           "labMore_MouseExit", "cbUpdate_Opening", "cbUpdate_ValueChanged", "pbClose_Pressed"}));
}

TEST_F(WindowTest, ServerTextIsShownAsPlainText)
{
    app.nowaWersjaKomunikat = QStringLiteral("<b>x</b>");
    App::jestNowaWersja = true;
    app.Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("oapp"));
    EXPECT_EQ(window().lbInfo().label()->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(window().lbInfo().label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window().mode, 0);
    EXPECT_FALSE(App::jestNowaWersja);
}

TEST_F(WindowTest, OpensCentredOnTheScreenUnderThePointer)
{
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place.x());
        platform::setScreensForTesting([s = c.screens] { return s; });
        const Point off = platform::toolkitToDesktopOffset();
        QCursor::setPos(c.pointer.x() - off.x, c.pointer.y() - off.y);
        if (platform::mousePosition().x != c.pointer.x())
            GTEST_SKIP() << "this platform cannot move the pointer";
        App::jestNowaWersja = true;
        winNowaWersja &w = window();
        AES::WidgetWindow placed(&w, false);
        EXPECT_EQ(QPoint(placed.Left(), placed.Top()), c.place);
        EXPECT_FALSE(App::jestNowaWersja);
        EXPECT_TRUE(w.otwarte);
        w.close();
    }
}

TEST_F(WindowTest, ModesShowOneButtonSet)
{
    winNowaWersja &w = window();
    const auto shown = [&] {
        return QString::fromLatin1("%1%2%3%4@%5,%6")
            .arg(w.pbUpdate().Visible())
            .arg(w.pbCancel().Visible())
            .arg(w.pbClose().Visible())
            .arg(w.pbClose().Enabled())
            .arg(w.pbClose().Left())
            .arg(w.pbClose().Top());
    };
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
    w.pbClose().button()->click();
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
}

TEST_F(WindowTest, ActionsOpenTheirPages)
{
    winNowaWersja *w = &window();
    QTest::mouseClick(w->can_QOR().widget(), Qt::LeftButton, {}, QPoint(119, 119));
    EXPECT_EQ(links.urls, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1?spinacz"))});
    EXPECT_EQ(winNowaWersja::openInstance(), w);

    w->lbInfoBeta().setVisible(true);
    w->pbUpdate().button()->click();
    EXPECT_EQ(links.urls.value(1), QUrl(QStringLiteral("https://127.0.0.1/downloads/spinacz-dudovi")));
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);

    window().pbCancel().button()->click();
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
    EXPECT_EQ(links.urls.size(), 2);
}

TEST_F(WindowTest, PointerOverLogoAndLinkShowsTheHand)
{
    winNowaWersja &w = window();
    for (QWidget *target : {w.can_QOR().widget(), w.labMore().widget()}) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_EQ(target->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(target, &leave);
        EXPECT_EQ(target->cursor().shape(), Qt::ArrowCursor);
    }
    EXPECT_EQ(w.labMore().label()->palette().color(QPalette::WindowText), QColor(0x5F, 0x44, 0xD8));
}

TEST_F(WindowTest, UpdateBoxShowsAndWritesTheSetting)
{
    for (const bool stored : {false, true}) {
        prefs::g.sprawdzajUaktualnienia = stored;
        winNowaWersja &w = window();
        EXPECT_EQ(w.cbUpdate().Value(), stored);
        EXPECT_EQ(prefs::g.sprawdzajUaktualnienia, stored);
        w.cbUpdate().box()->click();
        EXPECT_EQ(prefs::g.sprawdzajUaktualnienia, !stored);
        w.cbUpdate().box()->click();
        EXPECT_EQ(prefs::g.sprawdzajUaktualnienia, stored);
        w.close();
    }
}

TEST_F(WindowTest, MoreInfoSheetShowsTheChosenPageWithoutOutsideLoads)
{
    server.body = "<html><head><title>Nowo\xc5\x9b\x63i</title></head><body><p>Co nowego</p>"
                  "<img src=\"" + server.base().toString().toUtf8() + "obrazek.png\">"
                  "<script>document.write('skrypt')</script></body></html>";
    for (const bool beta : {false, true}) {
        SCOPED_TRACE(beta);
        server.targets.clear();
        winNowaWersja &w = window();
        w.lbInfoBeta().setVisible(beta);
        QTest::mouseClick(w.labMore().widget(), Qt::LeftButton, {}, QPoint(2, 2));
        winNowaWersjaSheet *sheet = winNowaWersjaSheet::openInstance();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->labInfo().Text(), QStringLiteral("Dostępne jest uaktualnienie Rovoveri riraza"));
        EXPECT_EQ(sheet->HTMLinfo().requestedAddress(), beta ? App::kURL_versioninfoBeta : App::kURL_versioninfo);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return sheet->HTMLinfo().browser()->toPlainText().contains(QStringLiteral("Co nowego")); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(server.targets, QStringList{beta ? QStringLiteral("/spinacz_versioninfo_beta.html")
                                                   : QStringLiteral("/spinacz_versioninfo.html")});
        EXPECT_FALSE(sheet->HTMLinfo().browser()->toPlainText().contains(QStringLiteral("skrypt")));

        // Escape closes the sheet and leaves the window as it was.
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_EQ(winNowaWersjaSheet::openInstance(), nullptr);
        EXPECT_EQ(winNowaWersja::openInstance(), &w);
        EXPECT_EQ(w.lbInfoBeta().Visible(), beta);
        w.close();
    }
}

TEST_F(WindowTest, SheetClosesByOkOnlyAndOtherKeysStay)
{
    winNowaWersjaSheet *sheet = winNowaWersjaSheet::instance();
    EXPECT_EQ(sheet->contentSize(), QSize(600, 400));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Untitled"));
    // The framed viewer stretches with the sheet; OK keeps to the corner.
    sheet->setContentSize(QSize(800, 500));
    const auto rect = [](Control &c) { return QRect(c.Left(), c.Top(), c.Width(), c.Height()); };
    EXPECT_EQ(rect(sheet->Rectangle1()), QRect(20, 46, 760, 402));
    EXPECT_EQ(rect(sheet->HTMLinfo()), QRect(21, 47, 758, 400));
    EXPECT_EQ(rect(sheet->PushButton1()), QRect(700, 460, 80, 20));
    EXPECT_EQ(rect(sheet->labInfo()), QRect(20, 17, 560, 20));
    EXPECT_FALSE(sheet->Event_KeyDown(QStringLiteral("a\x1b")));
    EXPECT_EQ(winNowaWersjaSheet::openInstance(), sheet);
    sheet->PushButton1().button()->click();
    EXPECT_EQ(winNowaWersjaSheet::openInstance(), nullptr);
    sheet = winNowaWersjaSheet::instance();
    EXPECT_FALSE(sheet->Event_KeyDown(QString(QChar(27)) + u'x'));
    EXPECT_EQ(winNowaWersjaSheet::openInstance(), nullptr);
}

} // namespace
