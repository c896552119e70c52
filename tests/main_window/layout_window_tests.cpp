// The main window's controls: roster, placement at every size, limits,
// focus order, and which handler each event reaches.
#include "layout_support.h"

#include "app/App.h"
#include "main_window/MainWindowModule.h"
#include "platform/Exceptions.h"
#include "settings/fixedHelpButton.h"

#include <QAction>
#include <QCheckBox>
#include <QFocusEvent>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QToolBar>

#include <functional>
#include <set>
#include <set>

using textarea::MainTextArea;

using namespace platform;

namespace {

// Each member is mapped to the name of its kind. The first cast that succeeds decides the name, so
// the order of the checks decides the result for a member that passes more than one.
const char *kindOf(Member *m)
{
    if (dynamic_cast<TextArea *>(m))
        return "TextArea";
    if (dynamic_cast<PushButton *>(m))
        return "PushButton";
    if (dynamic_cast<CheckBox *>(m))
        return "CheckBox";
    if (dynamic_cast<Canvas *>(m))
        return "Canvas";
    if (dynamic_cast<Label *>(m))
        return "Label";
    // A help button counts only when its Qt button is a fixedHelpButton. Any other button yields
    // "?", and the roster comparison then fails.
    if (auto *b = dynamic_cast<HelpButton *>(m))
        return qobject_cast<fixedHelpButton *>(b->button()) ? "fixedHelpButton" : "?";
    if (dynamic_cast<toolMain *>(m))
        return "toolMain";
    if (dynamic_cast<Timer *>(m))
        return "Timer";
    return "?";
}

// The region the paint events of a widget ask for, added up.
class PaintedRegion : public QObject {
public:
    // The filter is installed at construction and collects paint regions until its owner resets
    // the field.
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        // Returning false lets every paint event go on to the widget, so only observing does not
        // change what is drawn.
        return false;
    }
    QRegion region;
};

// The control made over this widget, or nullptr.
const Control *controlOf(const QWidget *widget)
{
    // The first Control found among the widget's QObject children is taken. A widget with no such
    // child, such as an inner part of the text editor, gives nullptr, which the tab walk reports
    // by class name.
    for (QObject *child : widget->children())
        if (auto *c = dynamic_cast<Control *>(child))
            return c;
    return nullptr;
}

} // namespace

TEST_F(LayoutTest, RosterInCreationOrderWithKinds)
{
    // The roster is listed in creation order. memberNames must equal it exactly, so an added,
    // missing or reordered member fails the test, and each entry's kind is checked as well.
    const std::vector<std::pair<const char *, const char *>> roster = {
        {"myTextArea", "TextArea"},     {"pbDodajTwarde", "PushButton"}, {"pbWklej", "PushButton"},
        {"pbKopiuj", "PushButton"},     {"canSidebar", "Canvas"},        {"pbWIFI", "PushButton"},
        {"pbWarning", "PushButton"},    {"pbNBSvar", "PushButton"},      {"pbNBSphrase", "PushButton"},
        {"cbWifiFix", "CheckBox"},      {"cbWIFI", "CheckBox"},          {"cbModify", "CheckBox"},
        {"cbRemoveNBSpl", "CheckBox"},  {"cbRemoveNBS", "CheckBox"},     {"cbNBSvar", "CheckBox"},
        {"cbNBSphraseFix", "CheckBox"}, {"cbNBSphrase", "CheckBox"},     {"cbNBSone", "CheckBox"},
        {"cbNBSnumbers", "CheckBox"},   {"cbNBS", "CheckBox"},           {"pbHelp", "fixedHelpButton"},
        {"cbIgnoreHTML", "CheckBox"},   {"canSeparator", "Canvas"},      {"labTitle", "Label"},
        {"mainToolbar", "toolMain"},    {"canDoIt", "Canvas"},           {"timer_updateShow", "Timer"},
        {"canRemove", "Canvas"},
    };
    QStringList expectedNames;
    for (const auto &[name, kind] : roster) {
        expectedNames << QString::fromLatin1(name);
        EXPECT_STREQ(kindOf(&window->find<Member>(QString::fromLatin1(name))), kind) << name;
    }
    EXPECT_EQ(window->memberNames(), expectedNames);

    // The side bar holds exactly its 17 children; the others lie in the window.
    const QWidget *sidebar = window->canSidebar().widget();
    // Only controls are counted. The toolbar and the timer fail the cast. The side bar's children
    // are 4 "Frazy/Opcje" buttons, 12 check boxes and the help button: 4 + 12 + 1 = 17.
    int inSidebar = 0;
    for (const QString &name : expectedNames)
        if (auto *c = dynamic_cast<Control *>(&window->find<Member>(name)))
            inSidebar += c->widget()->parentWidget() == sidebar ? 1 : 0;
    EXPECT_EQ(inSidebar, 17);

    // Look-ups check the kind; a missing name is a nil object.
    EXPECT_THROW(window->find<CheckBox>(QStringLiteral("pbWIFI")), rt::InvalidArgumentException);
    EXPECT_THROW(window->find<Canvas>(QStringLiteral("labTitle")), rt::InvalidArgumentException);
    EXPECT_THROW(window->find<Control>(QStringLiteral("cbnbs")), rt::NilObjectException);
}

TEST_F(LayoutTest, StateRightAfterCreation)
{
    // These 12 controls start disabled. Every other control must start enabled.
    const QStringList disabled = {"pbDodajTwarde",  "pbWIFI",      "pbWarning",     "pbNBSvar",
                                  "pbNBSphrase",    "cbWifiFix",   "cbRemoveNBSpl", "cbNBSvar",
                                  "cbNBSphraseFix", "cbNBSphrase", "cbNBSone",      "cbNBSnumbers"};
    // Only controls are counted here: 26 controls minus the 12 disabled ones leaves 14.
    int enabled = 0;
    for (const QString &name : window->memberNames()) {
        auto *c = dynamic_cast<Control *>(&window->find<Member>(name));
        if (!c)
            continue;
        EXPECT_EQ(c->Enabled(), !disabled.contains(name)) << name.toStdString();
        EXPECT_TRUE(c->Visible()) << name.toStdString();
        enabled += c->Enabled() ? 1 : 0;
        if (auto *box = dynamic_cast<CheckBox *>(c)) {
            // SetUp leaves every option off, so no box may be ticked right after creation.
            EXPECT_FALSE(box->Value()) << name.toStdString();
        }
    }
    EXPECT_EQ(enabled, 14); // with the toolbar and the timer, 16 of 28
    EXPECT_TRUE(window->mainToolbar().Enabled());
    EXPECT_TRUE(window->timer_updateShow().Enabled());
    EXPECT_TRUE(window->myTextAreaWidget().text().isEmpty());

    // Push buttons are never the default button: Return and Escape press none.
    for (const char *name :
         {"pbDodajTwarde", "pbWklej", "pbKopiuj", "pbWIFI", "pbWarning", "pbNBSvar", "pbNBSphrase"}) {
        // Both flags are checked, since either one can let Return press a push button.
        const QPushButton *b = window->find<PushButton>(QString::fromLatin1(name)).button();
        EXPECT_FALSE(b->isDefault()) << name;
        EXPECT_FALSE(b->autoDefault()) << name;
    }

    // White background, black text, whatever the palette in force.
    const QPalette pal = window->myTextArea().edit()->palette();
    // Two different colour groups are sampled, the active background and the inactive text, so
    // both groups must carry the fixed colours.
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(window->labTitle().widget()->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_TRUE(window->windowTitle().isEmpty());
}

TEST_F(LayoutTest, DarkPaletteLeavesTheFixedColours)
{
    const QPalette before = QApplication::palette();
    // QPalette built from a button colour and a window colour derives a whole palette from the
    // two. Text and WindowText are then made white, the colours the fixed ones must resist.
    QPalette dark(QColor(40, 40, 40), QColor(30, 30, 30));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    const QPalette area = window->myTextArea().edit()->palette();
    const QColor title = window->labTitle().widget()->palette().color(QPalette::WindowText);
    // The earlier palette is restored before any expectation runs, so a failing check cannot leave
    // the dark palette in place for later tests.
    QApplication::setPalette(before);
    EXPECT_EQ(area.color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(area.color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(title, QColor(Qt::black));
}

// ---- Placement -------------------------------------------------------------------

struct Size {
    int w, h;
};

// Each instance runs the same placement check at one content size taken from the parameter values.
class LayoutSizes : public LayoutTest, public ::testing::WithParamInterface<Size> {};

TEST_P(LayoutSizes, ControlsFollowTheirLockedEdges)
{
    // W and H are the size of the content area, not of the whole window.
    const auto [W, H] = GetParam();
    window->open();
    window->show();
    // The user's resize of the whole window, not the content area.
    window->resize(W, H + window->height() - window->contentSize().height());
    // If the window's limits had clamped the size, every rectangle below would be wrong, so the
    // test stops here.
    ASSERT_EQ(window->contentSize(), QSize(W, H));

    // Controls locked to the right edge use W offsets, and those locked to the bottom use H
    // offsets. At W = 696 the run canvas starts at x 653 and the text area is 370 wide.
    const std::vector<std::pair<const char *, QRect>> expected = {
        {"myTextArea", QRect(326, 52, W - 326, H - 52)},
        // Below the content area at every size, 30 under its bottom edge.
        {"pbDodajTwarde", QRect(W - 471, H + 30, 87, 20)},
        {"pbWklej", QRect(W - 615, H + 30, 60, 20)},
        {"pbKopiuj", QRect(W - 543, H + 30, 60, 20)},
        {"canSidebar", QRect(0, 0, 326, H)},
        {"pbWIFI", QRect(242, 248, 66, 20)},
        {"pbWarning", QRect(242, 302, 66, 20)},
        {"pbNBSvar", QRect(242, 118, 66, 20)},
        {"pbNBSphrase", QRect(242, 140, 66, 20)},
        // Check boxes: left, top, right edge (exclusive) and height 20.
        {"cbWifiFix", QRect(QPoint(36, 270), QPoint(219, 289))},
        {"cbWIFI", QRect(QPoint(19, 248), QPoint(243, 267))},
        {"cbModify", QRect(QPoint(19, 302), QPoint(219, 321))},
        {"cbRemoveNBSpl", QRect(QPoint(36, 216), QPoint(204, 235))},
        {"cbRemoveNBS", QRect(QPoint(19, 194), QPoint(204, 213))},
        {"cbNBSvar", QRect(QPoint(36, 118), QPoint(185, 137))},
        {"cbNBSphraseFix", QRect(QPoint(57, 162), QPoint(242, 181))},
        {"cbNBSphrase", QRect(QPoint(36, 140), QPoint(204, 159))},
        {"cbNBSone", QRect(QPoint(36, 74), QPoint(219, 93))},
        {"cbNBSnumbers", QRect(QPoint(36, 96), QPoint(122, 115))},
        {"cbNBS", QRect(QPoint(19, 52), QPoint(173, 71))},
        // 24 x 24 from its opening on, 15 above the bottom edge.
        {"pbHelp", QRect(15, H - 39, 24, 24)},
        {"cbIgnoreHTML", QRect(QPoint(19, 334), QPoint(304, 353))},
        {"canSeparator", QRect(326, 46, W - 326, 7)},
        {"labTitle", QRect(347, 8, 336, 36)},
        {"canDoIt", QRect(W - 43, 13, 30, 30)},
        {"canRemove", QRect(W - 78, 13, 30, 30)},
    };
    for (const auto &[name, rect] : expected) {
        const QString n = QString::fromLatin1(name);
        // Each control is checked twice: measured from its widget and read back from its own Left,
        // Top, Width and Height, so the two cannot disagree.
        EXPECT_EQ(placed(n), rect) << name << " at " << W << " x " << H;
        const Control &c = window->find<Control>(n);
        EXPECT_EQ(QRect(c.Left(), c.Top(), c.Width(), c.Height()), rect) << name;
    }
}

// The four sizes are the minimum, the size the window opens at, the maximum, and one in between,
// as the content-limits test below confirms.
INSTANTIATE_TEST_SUITE_P(MinimumDesignMaximumOdd, LayoutSizes,
                         ::testing::Values(Size{696, 399}, Size{928, 442}, Size{1063, 492}, Size{811, 457}));

TEST_F(LayoutTest, ContentAreaKeepsItsLimitsAndFillsTheWindow)
{
    window->open();
    window->show();
    EXPECT_EQ(window->contentSize(), QSize(928, 442));
    // The content area's top offset is the height of everything above it, which the menu bar test
    // below pins to the menu bar.
    const int chrome = window->content()->y();
    const struct {
        QSize asked, content;
    } cases[] = {{{100, 100}, {696, 399}}, {{5000, 5000}, {1063, 492}}, {{800, 460 + chrome}, {800, 460}}};
    for (const auto &c : cases) {
        window->resize(c.asked);
        EXPECT_EQ(window->contentSize(), c.content);
        // No gap: the content area reaches the window's edges.
        EXPECT_EQ(window->content()->geometry(), QRect(0, chrome, window->width(), window->height() - chrome));
        // The window's own limits are the content limits plus the chrome height, so the clamp is
        // made on the window and the content follows.
        EXPECT_EQ(window->minimumSize(), QSize(696, 399 + chrome));
        EXPECT_EQ(window->maximumSize(), QSize(1063, 492 + chrome));
    }
    // The menu bar stands above the content area; the toolbar is hidden.
    EXPECT_EQ(window->content()->y(), window->menuBarWidget()->height());
    EXPECT_FALSE(window->mainToolbar().bar()->isVisible());
}

TEST_F(LayoutTest, MenuItemAccessorsFindTheItemsOfTheWindowsOwnBar)
{
    using Accessor = MenuItem *(winMain::*)() const;
    // Each accessor is paired with the Name its item must carry. Some names hold characters a C++
    // identifier leaves out, such as a no-break space and an ellipsis.
    const std::pair<Accessor, const char16_t *> items[] = {
        {&winMain::PomocMenu, u"PomocMenu"},
        {&winMain::UntitledSeparator2, u"UntitledSeparator2"},
        {&winMain::PomocSprawdźczyjestnowawersja, u"PomocSprawdźczyjestnowawersja"},
        {&winMain::PomocWyślijuwagioSpinaczuriraza, u"PomocWyślijuwagio\u00A0Spinaczuriraza"},
        {&winMain::PomocPomocRovoveririraza, u"PomocPomocRovoveririraza"},
        {&winMain::EditMenu, u"EditMenu"},
        {&winMain::EditSelectAll, u"EditSelectAll"},
        {&winMain::EditSeparator2, u"EditSeparator2"},
        {&winMain::EditClear, u"EditClear"},
        {&winMain::EditPaste, u"EditPaste"},
        {&winMain::EditCopy, u"EditCopy"},
        {&winMain::EditCut, u"EditCut"},
        {&winMain::EditSeparator1, u"EditSeparator1"},
        {&winMain::EditUndo, u"EditUndo"},
        {&winMain::FileMenu, u"FileMenu"},
        {&winMain::PlikWyzerujustawienia, u"PlikWyzerujustawienia\u2026"},
        {&winMain::UntitledSeparator1, u"UntitledSeparator1"},
        {&winMain::PlikPreferencje, u"PlikPreferencje"},
        {&winMain::UntitledSeparator0, u"UntitledSeparator0"},
        {&winMain::PlikZamknijokno, u"PlikZamknijokno"},
        {&winMain::UntitledSeparator, u"UntitledSeparator"},
        {&winMain::PlikOtwórzSpinaczriraza, u"PlikOtwórzSpinaczriraza"},
        {&winMain::UntitledSeparator3, u"UntitledSeparator3"},
        {&winMain::PlikSpinaczriraza, u"PlikSpinaczriraza\u2026"},
        {&winMain::UntitledSeparator4, u"UntitledSeparator4"},
        {&winMain::PlikZakończSpinaczriraza, u"PlikZakończSpinaczriraza"},
    };
    // The bar comes with the opening: before it, every accessor raises.
    for (const auto &[accessor, name] : items)
        EXPECT_THROW(((*window).*accessor)(), rt::NilObjectException);

    // After open() each accessor must return a non-null item with the expected Name.
    window->open();
    std::set<MenuItem *> found;
    for (const auto &[accessor, name] : items) {
        MenuItem *item = ((*window).*accessor)();
        ASSERT_NE(item, nullptr) << QString::fromUtf16(name).toStdString();
        EXPECT_EQ(item->Name(), QString::fromUtf16(name));
        found.insert(item);
    }
    // The set holds only distinct items. Its size equals the bar's item count only if no two
    // accessors share an item and, for the 26 accessors, the bar has no item they miss.
    EXPECT_EQ(found.size(), MainMenuBar::instance()->allItems().size());
}

// Where a button and a check box touch (the hyphen box reaches 2 px into
// its "Frazy…" button), the button stands above: it shows whole and takes
// the press.
TEST_F(LayoutTest, ButtonsStandAboveTheCheckBoxesTheyTouch)
{
    window->open();
    QStringList pairs;
    for (const QString &b : window->memberNames()) {
        auto *button = dynamic_cast<PushButton *>(&window->find<Member>(b));
        if (!button)
            continue;
        for (const QString &c : window->memberNames()) {
            auto *box = dynamic_cast<CheckBox *>(&window->find<Member>(c));
            // Only button and check-box pairs are tested. Any other pair gets an empty rectangle
            // and is skipped.
            const QRect overlap = box ? placed(b).intersected(placed(c)) : QRect();
            if (overlap.isEmpty())
                continue;
            pairs << b + QLatin1Char('/') + c;
            for (const QPoint &p : {overlap.topLeft(), overlap.center(), overlap.bottomRight()}) {
                // childAt returns the topmost widget at the point. The button, or one of its own
                // children, must be hit at three points of the overlap.
                QWidget *hit = window->content()->childAt(p);
                EXPECT_TRUE(hit == button->widget() || button->widget()->isAncestorOf(hit)) << b.toStdString();
            }
        }
    }
    // Among all the buttons and boxes, only this one pair overlaps.
    EXPECT_EQ(pairs, QStringList({"pbWIFI/cbWIFI"}));

    // A click there, as the window system delivers it.
    window->pbWIFI().setEnabled(true);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect overlap = placed(QStringLiteral("pbWIFI")).intersected(placed(QStringLiteral("cbWIFI")));
    calls.clear();
    // The click goes to the window's native handle, so the toolkit routes it to whichever widget
    // lies under the point, as a real click would. Clicking a widget directly would skip that
    // choice.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      window->content()->mapTo(window.get(), overlap.center()));
    // Only the button's handler may run; the box beneath it sees nothing.
    EXPECT_EQ(calls, QStringList({"pbWIFI_Pressed"}));
}

// The separator's line lies over the text area's top row, outside the rows
// the text shows in: a scroll by a line moves the text and paints only the
// line scrolled in (the autoscroll of a mouse selection scrolls so at every
// tick), where a widget over the text would have it all painted anew.
TEST_F(LayoutTest, AScrolledLineIsAllTheTextAreaPaints)
{
    window->open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    MainTextArea &area = window->myTextAreaWidget();
    // Five hundred lines make the text far taller than the viewport, so the scroll bar can move
    // line by line.
    area.setText(QStringLiteral("wiersz tekstu\n").repeated(500));
    QApplication::processEvents();
    QWidget *viewport = area.viewport();
    // The filter is installed after the text has been laid out and painted, so only the paints the
    // scrolling causes are counted.
    PaintedRegion painted(viewport);
    for (int line = 1; line <= 3; ++line) {
        painted.region = QRegion();
        area.verticalScrollBar()->setValue(line);
        QApplication::processEvents();
        EXPECT_FALSE(painted.region.isEmpty()) << line;
        // Each one-line scroll must repaint less than a quarter of the viewport's height, which
        // only a partial repaint of the scrolled-in line can do.
        EXPECT_LT(painted.region.boundingRect().height(), viewport->height() / 4) << line;
    }
    // QRect's bottom is top + height − 1. The separator at y 46 with height 7 has its bottom at
    // 52, which is the text area's top row.
    EXPECT_EQ(placed(QStringLiteral("canSeparator")).bottom(), placed(QStringLiteral("myTextArea")).top());
}

TEST_F(LayoutTest, HelpButtonIs24By24AfterOpening)
{
    window->open();
    EXPECT_EQ(window->pbHelp().widget()->size(), QSize(24, 24));
    // At the opening content height of 442, the help button stands at 442 − 39 = 403.
    EXPECT_EQ(placed(QStringLiteral("pbHelp")).topLeft(), QPoint(15, 403));
}

// ---- Handlers ----------------------------------------------------------------------

TEST_F(LayoutTest, CreationRunsNoHandlerAndOpeningRunsEachOpeningOnce)
{
    // The trace is set before the window is built in SetUp, so an empty list proves creation ran
    // no handler.
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char(' ')).toStdString();
    window->open();
    // Opening runs the text area's Opening first, then each check box's in creation order, and
    // nothing else.
    EXPECT_EQ(calls, QStringList({"myTextArea_Opening", "cbWifiFix_Opening", "cbWIFI_Opening", "cbModify_Opening",
                                  "cbRemoveNBSpl_Opening", "cbRemoveNBS_Opening", "cbNBSvar_Opening",
                                  "cbNBSphraseFix_Opening", "cbNBSphrase_Opening", "cbNBSone_Opening",
                                  "cbNBSnumbers_Opening", "cbNBS_Opening", "cbIgnoreHTML_Opening"}));
    calls.clear();
    // A second open() runs nothing; each Opening handler runs only once.
    window->open();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(LayoutTest, EveryEventReachesItsOwnHandler)
{
    window->open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    calls.clear();

    const QStringList hookups = platform::WindowKitTestAccess::attachedHandlers(*window);
    // There are 46 hookups, each named "control_Event", and all the names are distinct.
    ASSERT_EQ(hookups.size(), 46);
    EXPECT_EQ(std::set<QString>(hookups.begin(), hookups.end()).size(), 46u);

    // Each event raised the way the user or the toolkit raises it.
    for (const QString &hookup : hookups) {
        // The split is made at the last underscore: "timer_updateShow_Action" gives the control
        // "timer_updateShow" and the event "Action".
        const QString control = hookup.section(QLatin1Char('_'), 0, -2);
        const QString event = hookup.section(QLatin1Char('_'), -1);
        Member &m = window->find<Member>(control);
        calls.clear();
        if (event == QLatin1String("Opening")) {
            continue; // by open(), above
        } else if (event == QLatin1String("TextChanged")) {
            window->myTextArea().edit()->insertPlainText(QStringLiteral("a"));
        } else if (event == QLatin1String("Pressed") && dynamic_cast<toolMain *>(&m)) {
            // The toolbar's Pressed is raised through the run button's action, the way a click on
            // the button triggers it.
            window->mainToolbar().toolDOIT->action()->trigger();
        } else if (event == QLatin1String("Pressed") && dynamic_cast<Canvas *>(&m)) {
            QWidget *canvas = dynamic_cast<Canvas &>(m).widget();
            // A canvas takes a key press only while it has the focus, so it is given the tab focus
            // before Space is pressed.
            canvas->setFocus(Qt::TabFocusReason);
            QTest::keyClick(canvas, Qt::Key_Space);
        } else if (event == QLatin1String("Pressed")) {
            auto &c = dynamic_cast<Control &>(m);
            // Many controls start disabled, and a disabled widget ignores clicks, so each is
            // enabled first.
            c.setEnabled(true);
            QTest::mouseClick(c.widget(), Qt::LeftButton);
            // The buttons 30 pixels below the content area have nothing on screen to click, so
            // their click() is called directly.
            if (c.widget()->visibleRegion().isEmpty()) // the buttons below the content area
                static_cast<QAbstractButton *>(c.widget())->click();
        } else if (event == QLatin1String("ValueChanged")) {
            auto &box = dynamic_cast<CheckBox &>(m);
            box.setEnabled(true);
            // The click lands at (8, 10) inside the box, the same point the other box clicks in
            // these tests use.
            QTest::mouseClick(box.widget(), Qt::LeftButton, {}, QPoint(8, 10));
        } else if (event == QLatin1String("Paint")) {
            // grab() renders the widget and so sends it a paint event.
            dynamic_cast<Control &>(m).widget()->grab();
        } else if (event == QLatin1String("MouseDown")) {
            QTest::mousePress(dynamic_cast<Control &>(m).widget(), Qt::LeftButton);
        } else if (event == QLatin1String("MouseDrag")) {
            // Reached only after MouseDown answers true, which it never does
            // here: raise it directly to see where it goes.
            dynamic_cast<Canvas &>(m).MouseDrag.raise(dynamic_cast<Canvas &>(m), 1, 1);
        } else if (event == QLatin1String("Action")) {
            continue; // the timer's own test
        } else {
            // An event kind this loop does not know fails the test, so a new hookup cannot pass
            // unchecked.
            ADD_FAILURE() << "unknown event " << hookup.toStdString();
        }
        // The handler named by the hookup must be among the calls this one event caused.
        EXPECT_TRUE(calls.contains(hookup)) << hookup.toStdString() << " got " << calls.join(' ').toStdString();
        // Nothing else ran, but for repaints, which come when they come, and
        // what the window's behaviour sets off: a text written back, the
        // master box ticked by a joining option.
        for (const QString &call : calls)
            EXPECT_TRUE(call.startsWith(control + QLatin1Char('_')) || call.endsWith(QLatin1String("_Paint")) ||
                        call == QLatin1String("myTextArea_TextChanged") || call == QLatin1String("cbNBS_ValueChanged"))
                << hookup.toStdString() << " also ran " << call.toStdString();
    }
}

TEST_F(LayoutTest, CheckBoxReportsEveryChangeOfValueOnce)
{
    CheckBox &box = window->cbNBS();
    box.setValue(true);
    box.setValue(true);
    box.setValue(false);
    // Three calls make two changes: setting true again on a ticked box reports nothing.
    EXPECT_EQ(calls, QStringList({"cbNBS_ValueChanged", "cbNBS_ValueChanged"}));
}

TEST_F(LayoutTest, ToolbarHoldsRemoveThenRunAndReportsWhichWasPressed)
{
    toolMain &bar = window->mainToolbar();
    // The toolbar holds exactly two buttons: the remove button first, then the run button, in the
    // same order as the Qt bar's actions.
    ASSERT_EQ(bar.Count(), 2);
    EXPECT_EQ(bar.buttonAt(0), bar.toolREMOVE);
    EXPECT_EQ(bar.buttonAt(1), bar.toolDOIT);
    EXPECT_EQ(bar.toolREMOVE->Name(), QStringLiteral("toolREMOVE"));
    EXPECT_EQ(bar.toolDOIT->Name(), QStringLiteral("toolDOIT"));
    EXPECT_EQ(bar.bar()->actions(), QList<QAction *>({bar.toolREMOVE->action(), bar.toolDOIT->action()}));

    // Which item the handler is given, seen through the toolbar's own event.
    QStringList items;
    // The handler is given the item that was pressed, so one Pressed event serves both buttons.
    bar.Pressed.attach([&items](Toolbar &, ToolbarButton &item) { items << item.Name(); });
    bar.toolREMOVE->action()->trigger();
    bar.toolDOIT->action()->trigger();
    EXPECT_EQ(items, QStringList({"toolREMOVE", "toolDOIT"}));
}

TEST_F(LayoutTest, LinuxOpeningHidesTheToolbarAndGivesItsTipsToTheCanvases)
{
    EXPECT_TRUE(window->mainToolbar().Visible());
    const int contentHeight = window->contentSize().height();
    window->open();
    EXPECT_FALSE(window->mainToolbar().Visible());
    // Hiding the toolbar at opening leaves the content height as it was.
    EXPECT_EQ(window->contentSize().height(), contentHeight);
    // The canvases take over the toolbar buttons' tips and stay visible and enabled in the
    // toolbar's place.
    EXPECT_EQ(window->canRemove().Tooltip(), window->mainToolbar().toolREMOVE->Tooltip());
    EXPECT_EQ(window->canDoIt().Tooltip(), window->mainToolbar().toolDOIT->Tooltip());
    EXPECT_TRUE(window->canDoIt().Visible());
    EXPECT_TRUE(window->canRemove().Enabled());
}

TEST_F(LayoutTest, TimerFiresOnceAboutASecondAfterCreation)
{
    Timer &timer = window->timer_updateShow();
    // RunMode drops from 1 to 0 once the timer has fired.
    EXPECT_EQ(timer.RunMode(), 1);
    EXPECT_EQ(timer.Period(), 1000);
    EXPECT_TRUE(timer.isArmed());
    EXPECT_EQ(timer.window(), window.get());
    EXPECT_TRUE(timer.Name().isEmpty()); // its registration is its only name

    // The timer's period is 1000 ms. Nothing has fired at 700 ms, it has fired by 1400 ms, and a
    // further 1.2 s brings no second call.
    QTest::qWait(700);
    EXPECT_FALSE(calls.contains(QStringLiteral("timer_updateShow_Action")));
    QTest::qWait(700);
    EXPECT_EQ(calls.count(QStringLiteral("timer_updateShow_Action")), 1);
    EXPECT_EQ(timer.RunMode(), 0);
    QTest::qWait(1200);
    EXPECT_EQ(calls.count(QStringLiteral("timer_updateShow_Action")), 1);
}

// ---- Keyboard focus ----------------------------------------------------------------

TEST_F(LayoutTest, TabFollowsTabIndexAndSkipsButtonsBelowTheContentArea)
{
    window->open();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // The walk starts at the text editor and presses Tab up to 30 times. It stops when the focus
    // comes back to the start or is lost. The bound exceeds the 26 controls, so a cycle that never
    // returns to the start still ends.
    auto walk = [this] {
        QWidget *start = window->myTextArea().edit();
        start->setFocus();
        QStringList seen;
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *f = QApplication::focusWidget();
            if (!f || f == start)
                break;
            const Control *c = controlOf(f);
            // A focused widget with no Control over it is listed as "?" and its class name, so an
            // unexpected stop shows what it was.
            seen << (c ? c->Name() : QStringLiteral("?") + f->metaObject()->className());
        }
        return seen;
    };

    // With the disabled controls skipped, only 8 controls take the focus in turn.
    EXPECT_EQ(walk(), QStringList({"cbWIFI", "cbModify", "cbRemoveNBS", "cbNBS", "pbHelp", "cbIgnoreHTML", "canDoIt",
                                   "canRemove"}));

    // With every control enabled, the 19 side-bar and canvas controls follow in tab order. The
    // three buttons below the content area are still never reached.
    for (const QString &name : window->memberNames())
        if (auto *c = dynamic_cast<Control *>(&window->find<Member>(name)))
            c->setEnabled(true);
    EXPECT_EQ(walk(),
              QStringList({"pbWIFI", "pbWarning", "pbNBSvar", "pbNBSphrase", "cbWifiFix", "cbWIFI", "cbModify",
                           "cbRemoveNBSpl", "cbRemoveNBS", "cbNBSvar", "cbNBSphraseFix", "cbNBSphrase", "cbNBSone",
                           "cbNBSnumbers", "cbNBS", "pbHelp", "cbIgnoreHTML", "canDoIt", "canRemove"}));

    // A click on a canvas leaves the focus where it was; Return and Escape
    // press no button.
    window->cbNBS().widget()->setFocus();
    // The click on the canvas reaches only its MouseDown handler. The focus stays on the box, and
    // Return and Escape add no call.
    calls.clear();
    QTest::mouseClick(window->canDoIt().widget(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), window->cbNBS().widget());
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // (the click's run leaves the text as it was, and writes nothing back)
    EXPECT_EQ(calls, QStringList({"canDoIt_MouseDown"}));
}

namespace {

// The reasons of the focus losses a widget sees.
struct FocusLosses : QObject {
    // The reason of each focus loss is recorded in order. The filter returns false, so the widget
    // still gets the event.
    QList<Qt::FocusReason> reasons;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            reasons << static_cast<QFocusEvent *>(event)->reason();
        return false;
    }
};

} // namespace

// The selection shows while the text area has the focus or a menu is open
// over it, and is hidden, the text drawn as without it, while another
// control has the focus.
TEST_F(LayoutTest, SelectionShowsOnlyWhileTheTextAreaHasTheFocus)
{
    window->open();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    MainTextArea &area = window->myTextAreaWidget();
    // A non-breaking hyphen's own ink is hidden under its marker; hiding the
    // selection must not bring it back.
    area.setText(QStringLiteral("Zaznaczony tekst z\u00A0Wi\u2011Fi w\u00A0polu"));
    // The highlight colour is read from the active group, the one the selection is drawn in while
    // the text area has the focus.
    const QColor highlight = area.palette().color(QPalette::Active, QPalette::Highlight);
    // Counts the pixels of the viewport that are exactly the highlight colour; more than zero
    // means a selection is drawn.
    auto highlighted = [&area, highlight] {
        const QImage image = area.viewport()->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == highlight ? 1 : 0;
        return n;
    };
    auto select = [&area](bool all) {
        QTextCursor c = area.textCursor();
        if (all)
            c.select(QTextCursor::Document);
        else
            c.clearSelection();
        // The changed cursor must be set back on the area, since a QTextCursor taken from it is a
        // separate value.
        area.setTextCursor(c);
    };

    area.setFocus();
    select(true);
    ASSERT_TRUE(area.hasFocus());
    EXPECT_GT(highlighted(), 0);

    // A menu open over the area (Edycja, the context menu) takes the focus
    // from it and keeps the selection in sight.
    FocusLosses losses;
    area.installEventFilter(&losses);
    QMenu menu;
    menu.addAction(QStringLiteral("Kopiuj"));
    menu.popup(area.mapToGlobal(QPoint(10, 10)));
    // Opening the popup takes the focus from the area exactly once, with PopupFocusReason, the
    // reason under which the selection stays shown.
    ASSERT_EQ(losses.reasons, QList<Qt::FocusReason>{Qt::PopupFocusReason});
    EXPECT_GT(highlighted(), 0) << "with a menu open";
    menu.close();
    ASSERT_TRUE(area.hasFocus());

    window->cbNBS().widget()->setFocus();
    ASSERT_FALSE(area.hasFocus());
    const QImage hidden = area.viewport()->grab().toImage();
    select(false);
    // With the focus elsewhere, the area looks the same with the whole text selected as with no
    // selection, so a hidden selection draws like none at all.
    EXPECT_EQ(hidden, area.viewport()->grab().toImage());

    select(true);
    area.setFocus();
    // The text is selected again before the focus returns, so the highlight must reappear when the
    // focus does.
    EXPECT_GT(highlighted(), 0) << "shown again with the focus";
}

// ---- The program's default window ----------------------------------------------------

TEST(MainWindowInstance, BuiltOpenedAndShownOnceAndAgainAfterClose)
{
    // No fixture runs here, so the application object is registered and the window module joined
    // by hand.
    App app;
    app.registerAsApplicationObject();
    mainwindow::join(app);
    ASSERT_TRUE(app.windows.winMain);
    QStringList calls;
    platform::WindowKitTestAccess::setHandlerTrace([&calls](const platform::ProgramWindow &w, const QString &handler) {
        if (dynamic_cast<const winMain *>(&w))
            calls << handler;
    });

    QPointer<QWidget> first = app.windows.winMain();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // Asking twice returns the same open window, and it was opened once: cbNBS_Opening ran a
    // single time.
    EXPECT_EQ(calls.count(QStringLiteral("cbNBS_Opening")), 1);
    EXPECT_EQ(app.windows.winMain(), first.data());

    first->close();
    QPointer<QWidget> second = app.windows.winMain();
    EXPECT_NE(second.data(), first.data());
    EXPECT_TRUE(second->isVisible());
    // After a close, the next request builds and opens a new window, and the opening handlers run
    // again.
    EXPECT_EQ(calls.count(QStringLiteral("cbNBS_Opening")), 2);

    app.windows.setMainText(second, QString::fromUtf16(u"a\u00A0b"));
    EXPECT_EQ(static_cast<winMain *>(second.data())->myTextAreaWidget().text(), QString::fromUtf16(u"a\u00A0b"));

    second->close();
    // Deferred deletes are flushed, so both closed windows are deleted and both guarded pointers
    // become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    // The trace lambda holds a reference to the local list, so it is cleared before that list goes
    // out of scope.
    platform::WindowKitTestAccess::setHandlerTrace({});
}
