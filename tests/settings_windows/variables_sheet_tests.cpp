// The placeholder sheet: its layout, the boxes bound to prefs.varA and
// prefs.varB, OK and Anuluj (also Return and Escape), and the rule that both
// kinds off turn the main window's option off.
#include "settings_windows_support.h"
#include "platform/WindowKit_p.h"

#include "app/Desktop.h"
#include "app/Startup.h"
#include "settings/PREF.h"
#include "tests/support/MemoryStore.h"
#include "settings_windows/winVariables.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QPointer>
#include <QTest>

using namespace platform;
// Short names for the lock bits, so the layout table reads as combinations such as R | B.
constexpr unsigned L = platform::LockLeft, T = platform::LockTop, R = platform::LockRight, B = platform::LockBottom;

class VariablesSheetTest : public SettingsWindowsTest {
protected:
    void SetUp() override
    {
        SettingsWindowsTest::SetUp();
        // Both kinds of variable and both options start on, so each test begins fully ticked and
        // clears only what it examines.
        prefs::g.varA = true;
        prefs::g.varB = true;
        prefs::g.addNonBreakingSpaces = true;
        prefs::g.afterVariables = true;
    }

    // "Opcje…" pressed on the main window, its option ticked.
    winVariables &openSheet()
    {
        // The main window is checked first, so a failure shows whether the Opcje… button was
        // ticked and enabled before the click.
        winMain &main = *winMain::instance();
        EXPECT_TRUE(main.cbNBSvar().Value());
        EXPECT_TRUE(main.pbNBSvar().Enabled());
        main.pbNBSvar().button()->click();
        // The modal widget is tried first; if it is not the sheet, the main window's children are
        // searched for a visible winVariables, and the last match is kept.
        auto *sheet = dynamic_cast<winVariables *>(QApplication::activeModalWidget());
        if (!sheet)
            for (QWidget *w : main.findChildren<QWidget *>())
                if (auto *v = dynamic_cast<winVariables *>(w); v && v->isVisible())
                    sheet = v;
        EXPECT_NE(sheet, nullptr);
        return *sheet;
    }
    // The main window's option box, read after a sheet closes to see whether the sheet turned it
    // off.
    bool mainOptionOn() { return winMain::instance()->cbNBSvar().Value(); }
};

TEST_F(VariablesSheetTest, LayoutHasTheControlsWithTheirPlacesAndTexts)
{
    winVariables w;
    // Rows in creation order, as memberNames reports them, not tab order; the sixth field is the
    // tab index, e.g. cbXcode 1 and pbOK 9. cbHTML, Label3 and Label6 sit at negative or far
    // coordinates, outside the 500 by 246 content.
    const Expected table[] = {
        {"pbOK", 400, 206, 80, 20, R | B, 9, u"OK"},
        {"pbCancel", 308, 206, 80, 20, R | B, 8, u"Anuluj"},
        {"labInfo", 20, 20, 460, 36, L | T | R, 0,
         u"Zaznacz rodzaje zapisu zmiennych, po których odstęp ma być zastępowany twardą spacją:"},
        {"pbHelp", 20, 206, 24, 24, L | B, 7, u""},
        {"cbJava", 20, 136, 249, 20, L | T, 4, u"Dowolny ciąg znaków wewnątrz {\u2026}"},
        {"cbXcode", 20, 68, 202, 20, L | T, 1, u"Dowolny ciąg znaków po %"},
        {"Label1", 318, 136, 162, 20, T | R, 5, u"{1}, {var}, ${number} itp."},
        {"Label2", 217, 68, 263, 20, T | R, 2, u"%s, %number, %(var), %@, %1$@ itp."},
        {"cbHTML", -171, 392, 249, 20, L | T, 10, u"Dowolny ciąg znaków wewnątrz <\u2026>"},
        {"Label3", 141, 392, 148, 20, T | R, 11, u"<var>, $<variable> itp."},
        {"Label4", 41, 92, 439, 32, L | T | R, 3,
         u"Twarda spacja będzie wstawiana w\u00A0miejscu pierwszej spacji po ciągu dowolnych znaków znajdujących się "
         u"po znaku\u00A0%."},
        {"Label5", 41, 160, 439, 32, L | T | R, 6,
         u"Twarda spacja będzie wstawiana w\u00A0miejscu spacji znajdującej się bezpośrednio po zamkniętej klamrze, "
         u"przed którą jest ciąg dowolnych znaków i\u00A0otwarta klamra. "},
        {"Label6", -150, 416, 439, 32, L | T | R, 12,
         u"Twarda spacja będzie wstawiana w\u00A0miejscu spacji znajdującej się po znaku\u00A0>, przed którym jest "
         u"ciąg dowolnych znaków i\u00A0znak\u00A0<. "},
    };
    expectLayout(w, table);
    // The minimum size equals the maximum, so the sheet cannot be resized.
    EXPECT_EQ(w.contentSize(), QSize(500, 246));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());

    // The "<…>" option never reaches the user.
    EXPECT_FALSE(w.cbHTML().Visible());
    EXPECT_FALSE(w.cbHTML().Enabled());
    EXPECT_FALSE(w.Label6().Visible());
    // Label3 is not checked as hidden; it stays out of sight because it lies at y 392, below the
    // 246-pixel content.
    EXPECT_FALSE(QRect(QPoint(0, 0), w.contentSize()).intersects(w.Label3().widget()->geometry()));

    // The examples are grey (146, 146, 146), the instruction black, and the explanations wrap in a
    // smaller font than the instruction.
    EXPECT_EQ(w.Label2().label()->palette().color(QPalette::WindowText), QColor(146, 146, 146));
    EXPECT_EQ(w.labInfo().label()->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_TRUE(w.Label5().label()->wordWrap());
    EXPECT_LT(w.Label4().font().pixelSize(), w.labInfo().font().pixelSize());

    // Building the sheet runs no handler; the fixture's trace only records handlers of winPrefs
    // and winVariables.
    EXPECT_TRUE(handlers.isEmpty());
    // Five handlers are attached, and cbHTML has no ValueChanged handler among them.
    EXPECT_EQ(platform::WindowKitTestAccess::attachedHandlers(w),
              QStringList({"pbOK_Pressed", "pbCancel_Pressed", "pbHelp_Pressed", "cbJava_ValueChanged",
                           "cbXcode_ValueChanged"}));
}

// Each text whole in its control, in the program's font: a box's caption
// within the box and clear of the grey examples on its right, and each
// explanation within its two lines.
TEST_F(VariablesSheetTest, EveryTextFitsItsControl)
{
    winVariables w;
    // Shown so that the widgets get their real geometry and style fonts.
    w.show();
    // Where the label's text begins, taking the text to end at the label's right edge: e.g.
    // right() 479, right margin 0 and advance 200 give 480 − 200 = 280.
    const auto textLeft = [](const Label &label) {
        const QLabel *l = label.label();
        return l->geometry().right() + 1 - l->contentsMargins().right() - l->fontMetrics().horizontalAdvance(l->text());
    };
    const std::pair<CheckBox *, Label *> rows[] = {{&w.cbXcode(), &w.Label2()}, {&w.cbJava(), &w.Label1()}};
    for (const auto &[box, example] : rows) {
        const QCheckBox *b = box->box();
        SCOPED_TRACE(b->text().toStdString());
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        // The style's rectangle for the caption, after the indicator; the caption must end inside
        // it.
        const QRect contents = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, b);
        const int captionEnd = contents.left() + b->fontMetrics().horizontalAdvance(b->text());
        EXPECT_LE(captionEnd, contents.right() + 1);
        // captionEnd is relative to the box, so the box's left is added before comparing it, in
        // sheet coordinates, with where the example text starts.
        EXPECT_LT(b->geometry().left() + captionEnd, textLeft(*example)) << "the caption runs into its examples";
        EXPECT_GE(textLeft(*example), example->label()->geometry().left()) << "the examples are cut";
    }
    for (Label *explanation : {&w.Label4(), &w.Label5()}) {
        const QLabel *l = explanation->label();
        SCOPED_TRACE(l->text().toStdString());
        const QRect room = l->contentsRect();
        // With word wrap, boundingRect gives the room the text needs at the label's contents
        // width; it must fit both in height and in width.
        const QRect needed = l->fontMetrics().boundingRect(room, Qt::TextWordWrap, l->text());
        EXPECT_LE(needed.height(), room.height());
        EXPECT_LE(needed.width(), room.width());
    }
}

TEST_F(VariablesSheetTest, OpensOnTheMainWindowWithTheSettingsAndBoxesWriteAtOnce)
{
    // With varB off beforehand, the boxes must read each setting on its own.
    prefs::g.varB = false;
    winVariables &sheet = openSheet();
    EXPECT_EQ(sheet.parentWidget(), winMain::instance());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet.cbXcode().Value());
    EXPECT_FALSE(sheet.cbJava().Value());
    EXPECT_TRUE(prefs::g.varA) << "opening changes no setting";

    // click goes through the box as the user would, and the setting changes at once, before any
    // button is pressed.
    sheet.cbXcode().box()->click();
    EXPECT_FALSE(prefs::g.varA);
    sheet.cbJava().box()->click();
    EXPECT_TRUE(prefs::g.varB);
    // Anuluj keeps what the boxes wrote.
    sheet.pbCancel().button()->click();
    EXPECT_FALSE(prefs::g.varA);
    EXPECT_TRUE(prefs::g.varB);
    // One kind is still on, so the main option stays on.
    EXPECT_TRUE(mainOptionOn());

    // Each opening is a fresh sheet that reads the settings again.
    QPointer<winVariables> old = &sheet;
    // The closed sheet is deleted only when deferred deletes run, and the QPointer then turns
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    winVariables &again = openSheet();
    // The opposite of the first opening, because the new sheet reads the values the first one
    // wrote.
    EXPECT_FALSE(again.cbXcode().Value());
    EXPECT_TRUE(again.cbJava().Value());
}

TEST_F(VariablesSheetTest, BothKindsOffTurnTheMainOptionOffWhicheverWayTheSheetCloses)
{
    // How the sheet ends: OK, Anuluj, Return, Escape.
    const std::vector<std::pair<const char *, std::function<void(winVariables &)>>> ways = {
        {"OK", [](winVariables &s) { s.pbOK().button()->click(); }},
        {"Anuluj", [](winVariables &s) { s.pbCancel().button()->click(); }},
        {"Return", [](winVariables &s) { QTest::keyClick(s.cbJava().box(), Qt::Key_Return); }},
        {"Escape", [](winVariables &s) { QTest::keyClick(s.cbXcode().box(), Qt::Key_Escape); }},
    };
    // Each way starts again from both kinds on and the main option ticked.
    for (const auto &[name, close] : ways) {
        SCOPED_TRACE(name);
        prefs::g.varA = prefs::g.varB = true;
        winMain::instance()->cbNBSvar().setValue(true);

        QPointer<winVariables> sheet = &openSheet();
        sheet->cbXcode().setValue(false);
        sheet->cbJava().setValue(false);
        EXPECT_TRUE(mainOptionOn()) << "untouched while the sheet is open";
        close(*sheet);
        // The sheet may already be deleted, so the QPointer is tested before isVisible.
        EXPECT_FALSE(sheet && sheet->isVisible());
        EXPECT_FALSE(prefs::g.varA || prefs::g.varB);
        EXPECT_FALSE(mainOptionOn());
        // Turning the main option off also clears afterVariables and disables the Opcje… button.
        EXPECT_FALSE(prefs::g.afterVariables);
        EXPECT_FALSE(winMain::instance()->pbNBSvar().Enabled());
        // Deletes the closed sheet before the next way opens a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(VariablesSheetTest, OneKindLeftOnLeavesTheMainWindowAlone)
{
    winVariables &sheet = openSheet();
    // Both off for a moment, then varB back on: only the state at closing counts, so the main
    // option stays on.
    sheet.cbXcode().setValue(false);
    sheet.cbJava().setValue(false);
    sheet.cbJava().setValue(true);
    sheet.pbOK().button()->click();
    EXPECT_FALSE(prefs::g.varA);
    EXPECT_TRUE(prefs::g.varB);
    EXPECT_TRUE(mainOptionOn());
    EXPECT_TRUE(prefs::g.afterVariables);
}

TEST_F(VariablesSheetTest, HelpShowsThePageVarAndLeavesTheSheetOpen)
{
    QWidget help;
    watchHelp(help);
    winVariables &sheet = openSheet();
    sheet.pbHelp().button()->click();
    // winHelp is asked for twice, around showPage with the page var, and the help widget given by
    // watchHelp ends up shown.
    EXPECT_EQ(helpCalls, QStringList({"winHelp", "showPage var", "winHelp"}));
    EXPECT_TRUE(help.isVisible());
    EXPECT_TRUE(sheet.isVisible());

    // Return on the focused "?" asks for help too, and presses no OK.
    helpCalls.clear();
    // Focus is put on the help button by tab, so Return goes to it and not to OK.
    sheet.pbHelp().button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet.pbHelp().button(), Qt::Key_Return);
    EXPECT_EQ(helpCalls, QStringList({"winHelp", "showPage var", "winHelp"}));
    EXPECT_TRUE(sheet.isVisible());
}

// Quitting (the quit item, SIGTERM, the end of the session) while the sheet
// is open ends it by its own rules before the settings are saved: the option
// after variables never stays on with no kind of variable.
TEST_F(VariablesSheetTest, QuitWithBothKindsUntickedSavesTheOptionOff)
{
    // The settings go to a memory store, and the exit is recorded instead of ending the process.
    auto memory = std::make_shared<store::MemoryBackend>();
    PREF::setStoreFactoryForTesting([memory] { return memory; });
    desktop::resetForTesting();
    std::vector<int> exits;
    desktop::setExitFunctionForTesting([&exits](int code) { exits.push_back(code); });
    startup::connectEvents(app, nullptr);
    prefs::g.wczytane = true;

    QPointer<winVariables> sheet = &openSheet();
    // Clicks write varA and varB off at once; quitting must then close the sheet by its rules
    // before the settings are saved.
    sheet->cbXcode().box()->click();
    sheet->cbJava().box()->click();
    desktop::requestQuit();

    EXPECT_FALSE(sheet && sheet->isVisible());
    // One exit with code 0, and each of the three keys committed as "0".
    EXPECT_EQ(exits, std::vector<int>{0});
    for (const char *key : {"varA", "varB", "afterVariables"})
        EXPECT_EQ(memory->committed.value(QLatin1String(key)).toString(), QStringLiteral("0")) << key;

    // Removes the test hooks, so later tests get the normal store, exit and desktop state.
    desktop::setExitFunctionForTesting({});
    desktop::resetForTesting();
    PREF::setStoreFactoryForTesting({});
    PREF::cfp.reset();
}
