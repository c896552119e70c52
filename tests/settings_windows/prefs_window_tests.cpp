// The preferences window: its layout, its title, its place in slot 2, and the
// three settings it writes, with their effect on an open main window.
#include "settings_windows_support.h"
#include "platform/WindowKit_p.h"

#include "text_area/MainTextArea.h"
#include "platform/Slider.h"
#include "settings/fixedHelpButton.h"
#include "settings_windows/winPrefs.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QPointer>
#include <QSlider>
#include <QTest>

using textarea::MainTextArea;

using namespace platform;
constexpr unsigned L = platform::LockLeft, T = platform::LockTop, R = platform::LockRight, B = platform::LockBottom;

class PrefsWindowTest : public SettingsWindowsTest {
protected:
    void SetUp() override
    {
        SettingsWindowsTest::SetUp();
        // Slot 2 as the settings load fills it.
        AES::x(2) = 300;
        AES::y(2) = 200;
        AES::w(2) = 517;
        AES::h(2) = 166;
        prefs::g.fontSize = 13;
    }

    // The window as the preferences command reaches it.
    winPrefs &prefsWindow() { return *static_cast<winPrefs *>(app.windows.winPrefs()); }
    static QPoint place(const winPrefs &w) { return w.geometry().topLeft(); }
    // A move of the client area, as the user's drag ends.
    static void moveClient(winPrefs &w, int x, int y) { w.setGeometry(QRect(QPoint(x, y), w.size())); }
    static QPoint slotPlace() { return QPoint(int(AES::x(2)), int(AES::y(2))); }
};

TEST_F(PrefsWindowTest, LayoutHasTheSevenControlsWithTheirPlacesAndCaptions)
{
    // Built without opening: the controls as the table makes them.
    winPrefs w;
    const Expected table[] = {
        {"cbUżywajNBSP", 20, 96, 477, 20, L | T, 5, u"Do łączenia używaj tagu &nbsp; (zamiast twardej spacji)"},
        {"cbSpellcheck", 20, 64, 298, 20, L | T, 4, u"Podkreślaj błędy pisowni w\u00A0polu tekstowym"},
        {"Label1", 20, 30, 228, 20, L | T, 2, u"Wielkość czcionki w\u00A0polu tekstowym:"},
        {"slFontSize", 260, 29, 237, 30, L | T, 3, u""},
        {"Label2", 468, 2, 27, 33, L | T, 1, u"A"},
        {"Label3", 263, 5, 19, 33, L | T, 0, u"A"},
        {"pbHelp", 477, 97, 24, 24, R | B, 8, u""},
    };
    expectLayout(w, table);
    EXPECT_EQ(w.contentSize(), QSize(517, 136));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Preferencje Rovoveri riraza"));

    // One "&" shown, and no mnemonic.
    QCheckBox *box = w.cbUżywajNBSP().box();
    EXPECT_TRUE(QKeySequence::mnemonic(box->text()).isEmpty());
    EXPECT_EQ(box->text(), QStringLiteral("Do łączenia używaj tagu &&nbsp; (zamiast twardej spacji)"));

    // Small "A" at the left end, large at the right; slider 0..6 with ticks above.
    EXPECT_LT(w.Label3().font().pixelSize(), w.Label2().font().pixelSize());
    EXPECT_TRUE(w.Label2().label()->alignment() & Qt::AlignRight);
    QSlider *s = w.slFontSize().slider();
    EXPECT_EQ(std::make_tuple(s->minimum(), s->maximum(), s->value()), std::make_tuple(0, 6, 0));
    EXPECT_EQ(s->tickPosition(), QSlider::TicksAbove);
    EXPECT_TRUE(s->hasTracking());

    // Setting the initial values ran no handler.
    EXPECT_TRUE(handlers.isEmpty()) << handlers.join(u',').toStdString();
    EXPECT_EQ(platform::WindowKitTestAccess::attachedHandlers(w),
              QStringList({"cbUżywajNBSP_ValueChanged", "cbSpellcheck_ValueChanged", "slFontSize_Opening",
                           "slFontSize_ValueChanged", "pbHelp_Pressed"}));
}

TEST_F(PrefsWindowTest, OpensFromSlot2AtTheStoredSizeWithTheSystemWordInTheTitle)
{
    for (const char *word : {"Preferencje", "Ustawienia"}) {
        SCOPED_TRACE(word);
        app.string_pref_ventura = QString::fromUtf8(word);
        winPrefs &w = prefsWindow();
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(word) + QStringLiteral(" Rovoveri riraza"));
        EXPECT_EQ(place(w), QPoint(300, 200));
        EXPECT_EQ(w.contentSize(), QSize(517, 166));
        EXPECT_TRUE(AES::isWindowOpen(2));
        // The help button follows the bottom edge; the rest stay.
        EXPECT_EQ(QPoint(w.pbHelp().Left(), w.pbHelp().Top()), QPoint(477, 127));
        EXPECT_EQ(w.cbUżywajNBSP().Top(), 96);
        // The user cannot resize it.
        EXPECT_EQ(w.minimumSize(), w.maximumSize());
        EXPECT_EQ(&prefsWindow(), &w) << "an open window is the one instance";
        w.close();
    }
}

TEST_F(PrefsWindowTest, CloseRecordsLeftAndTopOnlyAndMovesCountOnlyWhileOpen)
{
    QPointer<winPrefs> w = &prefsWindow();
    moveClient(*w, 410, 260);
    EXPECT_EQ(slotPlace(), QPoint(410, 260));

    moveClient(*w, 420, 270);
    Close(w);
    EXPECT_FALSE(AES::isWindowOpen(2));
    EXPECT_EQ(slotPlace(), QPoint(420, 270));
    EXPECT_EQ(QSize(int(AES::w(2)), int(AES::h(2))), QSize(517, 166));

    // The closed window is gone for the accessor at once; a late move of it
    // is not recorded.
    if (w)
        moveClient(*w, 500, 500);
    EXPECT_EQ(AES::x(2), 420);
    winPrefs &again = prefsWindow();
    EXPECT_NE(&again, w.data());
    EXPECT_EQ(place(again), QPoint(420, 270));
}

TEST_F(PrefsWindowTest, SliderStandsForElevenToSeventeenPoints)
{
    struct Case {
        std::int64_t stored;
        int position; // where the opening puts the slider
    };
    // Out of range: the slider stays at 0 and the setting as it was.
    const Case cases[] = {{11, 0}, {13, 2}, {17, 6}, {10, 0}, {18, 0}, {0, 0}, {20, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        prefs::g.fontSize = c.stored;
        winPrefs &w = prefsWindow();
        EXPECT_EQ(w.slFontSize().Value(), c.position);
        EXPECT_EQ(prefs::g.fontSize, c.stored) << "opening changes no setting";
        w.close();
    }

    winPrefs &w = prefsWindow();
    for (int k = 6; k >= 0; --k) {
        w.slFontSize().setValue(k);
        EXPECT_EQ(prefs::g.fontSize, k + 11);
    }
}

TEST_F(PrefsWindowTest, FontSizeAndUnderliningReachAnOpenMainWindowAtOnce)
{
    winMain &main = *winMain::instance();
    MainTextArea &area = main.myTextAreaWidget();
    winPrefs &w = prefsWindow();

    for (int k : {0, 4, 6}) {
        w.slFontSize().slider()->setValue(k);
        EXPECT_DOUBLE_EQ(area.font().pointSizeF(), k + 11.0);
    }
    w.cbSpellcheck().box()->click();
    EXPECT_TRUE(prefs::g.underlineMistakes);
    EXPECT_TRUE(area.spellChecking());
    w.cbSpellcheck().box()->click();
    EXPECT_FALSE(area.spellChecking());

    // The entity switch writes its setting and leaves the main text alone.
    area.setText(QStringLiteral("a\u00A0b"));
    handlers.clear();
    w.cbUżywajNBSP().box()->click();
    EXPECT_TRUE(prefs::g.używajNBSP);
    EXPECT_EQ(area.text(), QStringLiteral("a\u00A0b"));
    w.cbUżywajNBSP().box()->click();
    EXPECT_FALSE(prefs::g.używajNBSP);
    EXPECT_EQ(handlers, QStringList({"cbUżywajNBSP_ValueChanged", "cbUżywajNBSP_ValueChanged"}));
}

TEST_F(PrefsWindowTest, WithTheMainWindowClosedTheSettingsChangeAndNoMainWindowAppears)
{
    ASSERT_FALSE(app.okno_otwarte);
    winPrefs &w = prefsWindow();
    w.slFontSize().setValue(5);
    w.cbSpellcheck().setValue(true);
    EXPECT_EQ(prefs::g.fontSize, 16);
    EXPECT_TRUE(prefs::g.underlineMistakes);
    EXPECT_FALSE(app.okno_otwarte);
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<winMain *>(top), nullptr);

    // A main window opened later shows them.
    MainTextArea &area = winMain::instance()->myTextAreaWidget();
    EXPECT_DOUBLE_EQ(area.font().pointSizeF(), 16.0);
    EXPECT_TRUE(area.spellChecking());
}

TEST_F(PrefsWindowTest, OpeningShowsTheEntitySettingAndTheHelpButtonAsksForPrefs)
{
    prefs::g.używajNBSP = true;
    prefs::g.underlineMistakes = true;
    winPrefs &w = prefsWindow();
    EXPECT_TRUE(w.cbUżywajNBSP().Value());
    EXPECT_TRUE(prefs::g.używajNBSP);
    EXPECT_TRUE(w.cbSpellcheck().Value()) << "the box shows the underlining as it is";
    EXPECT_TRUE(prefs::g.underlineMistakes);

    QWidget help;
    watchHelp(help);
    w.pbHelp().button()->click();
    EXPECT_EQ(helpCalls, QStringList({"winHelp", "showPage prefs", "winHelp"}));
    EXPECT_TRUE(help.isVisible());
}

TEST_F(PrefsWindowTest, EscapeClosesTheWindowFromEveryControlAndKeepsItsSettings)
{
    // Each control passes Escape on to the window, which closes as its
    // close box does: the place is recorded and the settings stay.
    struct Focused {
        const char *name;
        QWidget *(*widget)(winPrefs &);
    };
    const Focused focused[] = {
        {"cbUżywajNBSP", [](winPrefs &w) -> QWidget * { return w.cbUżywajNBSP().box(); }},
        {"cbSpellcheck", [](winPrefs &w) -> QWidget * { return w.cbSpellcheck().box(); }},
        {"slFontSize", [](winPrefs &w) -> QWidget * { return w.slFontSize().slider(); }},
        {"pbHelp", [](winPrefs &w) -> QWidget * { return w.pbHelp().button(); }},
    };
    for (const Focused &f : focused) {
        SCOPED_TRACE(f.name);
        QPointer<winPrefs> w = &prefsWindow();
        moveClient(*w, 410, 260);
        w->slFontSize().setValue(4);
        w->cbSpellcheck().setValue(true);
        QTest::keyClick(f.widget(*w), Qt::Key_Escape);
        EXPECT_TRUE(!w || w->isClosed());
        EXPECT_FALSE(AES::isWindowOpen(2));
        EXPECT_EQ(slotPlace(), QPoint(410, 260));
        EXPECT_EQ(prefs::g.fontSize, 15);
        EXPECT_TRUE(prefs::g.underlineMistakes);
        EXPECT_NE(&prefsWindow(), w.data()) << "the next one is a new window";
        prefs::g.underlineMistakes = false;
        prefsWindow().close();
    }

    // Escape with a modifier is not the close key.
    winPrefs &w = prefsWindow();
    QTest::keyClick(w.slFontSize().slider(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(w.isVisible());
}
