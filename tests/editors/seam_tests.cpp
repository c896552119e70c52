// The main window's side-bar buttons open the sheets through the shell's
// seam, and the sheets' help buttons ask for their own help pages.
#include "sheet_support.h"

#include "main_window/winMain.h"

#include <QApplication>
#include <QScreen>

namespace {

class SideBar : public SheetTest {
protected:
    // The base TearDown closes the sheets first; they are children of the main window, which is
    // closed only afterwards, and only when app.okno_otwarte is set.
    void TearDown() override
    {
        SheetTest::TearDown();
        if (app.okno_otwarte)
            winMain::instance()->close();
        // Deletions queued by the main window's close are run now, so the next test does not meet
        // them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A side-bar button's object name and the class name its sheet's variant reports.
struct ButtonCase {
    const char *button;
    const char *sheetClass;
};

TEST_F(SideBar, ButtonsOpenTheirSheetsOnTheMainWindow)
{
    // One entry per list, so each sheet shows exactly one row: for case i, firstRows[i];
    // winModify's first column shows the source "a".
    prefs::g.frazy = {"Apple Watch"};
    prefs::g.wifi = {"Wi-Fi"};
    prefs::g.modifySource = {"a"};
    prefs::g.modifyTarget = {"b"};
    winMain &main = *winMain::instance();
    const ButtonCase cases[] = {{"pbNBSphrase", "winPhrase"}, {"pbWIFI", "winWiFi"}, {"pbWarning", "winModify"}};
    const QStringList firstRows = {"Apple Watch", "Wi-Fi", "a"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        platform::PushButton &button = main.find<platform::PushButton>(QString::fromLatin1(cases[i].button));
        // The button is enabled before the click, whatever state the main window left it in.
        button.setEnabled(true);
        button.button()->click();

        // The click opens the sheet window-modal at once, so it is the active modal widget; the
        // cast gives null for none or another type.
        auto *sheet = dynamic_cast<RuleListSheet *>(QApplication::activeModalWidget());
        ASSERT_TRUE(sheet) << cases[i].button;
        // Recorded so the fixture closes it if a later check fails before Cancel is pressed.
        opened.push_back(sheet);
        EXPECT_STREQ(sheet->variant().events.className, cases[i].sheetClass);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->parentWidget(), &main);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(rows(*sheet), QStringList({firstRows.at(static_cast<int>(i))}));
        // Centred under the main window's menu bar, and never off the screen
        // even when wider than the main window.
        EXPECT_EQ(sheet->frameGeometry().top(), main.content()->mapToGlobal(QPoint(0, 0)).y());
        // The left edge must not lie left of the screen's available area.
        EXPECT_GE(sheet->frameGeometry().left(), main.screen()->availableGeometry().left());
        sheet->pbCancel().button()->click();
        EXPECT_FALSE(sheet->isVisible());
    }
    // None of the opens journalled the missing-window entry that the help test expects when no
    // help window is set.
    EXPECT_FALSE(GEMDOS::dziennik_all().contains(QStringLiteral("brak okna: win")));
}

TEST_F(SheetTest, HelpButtonsShowTheirPagesAndLeaveTheSheetOpen)
{
    // Without a help window the press is journalled.
    winPhrase &phrases = open<winPhrase>();
    phrases.pbHelp().button()->click();
    EXPECT_TRUE(GEMDOS::dziennik_all().contains(QStringLiteral("brak okna: winHelp")));

    QStringList calls;
    QWidget help;
    app.windows.winHelp = [&]() -> QWidget * { return &help; };
    // A page shown on any widget other than the one winHelp returned gets " elsewhere", so a wrong
    // window changes the list.
    app.windows.showPage = [&](QWidget *h, const QString &page) { calls << page + (h == &help ? "" : " elsewhere"); };
    phrases.pbHelp().button()->click();
    open<winWiFi>().pbHelp().button()->click();
    open<winModify>().pbHelp().button()->click();
    EXPECT_EQ(calls, QStringList({"phrases", "wifi", "replace"}));
    EXPECT_TRUE(help.isVisible());
    EXPECT_FALSE(phrases.isClosed());
}

} // namespace
