// Loading the list into a sheet, OK and Anuluj, adding and removing rows, the
// row limit, editing the replacement pairs, and the sheets from the keyboard.
#include "sheet_support.h"

#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCursor>
#include <QTest>

#include <algorithm>
#include <ostream>
#include <vector>

// Texts in failure messages, every character outside ASCII as its code point.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << testenv::codePoints(text) << '"';
}

namespace {

// Builds n distinct entries "fraza-0" up to "fraza-(n-1)", so no entry is ever dropped as a
// duplicate when the list is saved; n of zero or less gives an empty list. The row-limit tests use
// it to fill a list to 255 or 256 entries.
QStringList numbered(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("fraza-%1").arg(i);
    return list;
}

// ---- Loading, OK and Anuluj ----------------------------------------------------

TEST_F(SheetTest, OpeningShowsTheStoredEntriesAsTheyAre)
{
    prefs::g.frazy = {"  a ", "", "b"};
    // The middle pair has an empty source and a non-empty target, and the last has the reverse.
    // Only the empty-source pair is left out of the rows, so the target column is expected as
    // {"1", ""}.
    prefs::g.modifySource = {"x", "", "y"};
    prefs::g.modifyTarget = {"1", "2", ""};
    EXPECT_EQ(rows(open<winPhrase>()), QStringList({"  a ", "b"}));
    winModify &pairs = open<winModify>();
    EXPECT_EQ(rows(pairs, 0), QStringList({"x", "y"}));
    EXPECT_EQ(rows(pairs, 1), QStringList({"1", ""}));
    // Opening selects no row, which the remove segment and the arrow-key tests depend on.
    EXPECT_EQ(pairs.lbModify().SelectedRowCount(), 0);
}

// One OK case: name becomes the test's suffix, sheet is the class name passed to open(QString),
// rows are put into the list box, and entries is what the store must hold after OK.
struct RebuildCase {
    const char *name;
    const char *sheet;
    QStringList rows;
    QStringList entries;
};

const RebuildCase kRebuild[] = {
    {"PhrasesTrimmedFirstOfEqualWins",
     "winPhrase",
     {"  Apple Watch  ", "Apple  Watch", "apple watch", "", "   ", "Łódź", "łÓDŹ", "Mac"},
     {"Apple Watch", "Apple  Watch", "Łódź", "Mac"}},
    {"TermsNeedTheirHyphenMinus",
     "winWiFi",
     {"Wi-Fi", "WI-FI", "WiFi", "USB\u2011C", "-", "-x", "x-", "Nowa-fraza"},
     {"Wi-Fi", "-", "-x", "x-", "Nowa-fraza"}},
    {"NoRowsEmptyTheList", "winPhrase", {}, {}},
};

// Fixture that gives each SheetTest one RebuildCase.
class Rebuild : public SheetTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(Rebuild, OkRebuildsTheListInPlace)
{
    const RebuildCase &c = GetParam();
    // Both lists start with a stale entry, so equal entries after OK show that the list was
    // replaced, not appended to.
    prefs::g.frazy = {"stara"};
    prefs::g.wifi = {"stary-termin"};
    RuleListSheet &sheet = open(QString::fromLatin1(c.sheet));
    // Clears the loaded "stara" row, so the list box holds exactly c.rows.
    sheet.listBox().RemoveAllRows();
    for (const QString &row : c.rows)
        sheet.listBox().AddRow({row});
    // Picks the store list the sheet writes to; kRebuild names only winWiFi and winPhrase.
    QStringList &list = QString::fromLatin1(c.sheet) == "winWiFi" ? prefs::g.wifi : prefs::g.frazy;
    const QStringList *before = &list;

    sheet.pbOK().button()->click();
    EXPECT_EQ(&list, before);
    EXPECT_EQ(list, c.entries);
    // OK also closes the sheet.
    EXPECT_TRUE(sheet.isClosed());
}

// The name lambda makes instance names such as
// Sheets/Rebuild.OkRebuildsTheListInPlace/PhrasesTrimmedFirstOfEqualWins. Case names must stay
// letters, digits or underscores for gtest to accept them.
INSTANTIATE_TEST_SUITE_P(Sheets, Rebuild, ::testing::ValuesIn(kRebuild),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SheetTest, CancelLeavesTheListAndTheNextOpeningIsNew)
{
    prefs::g.frazy = {"a", "b"};
    winPhrase &first = open<winPhrase>();
    // While a sheet is open, instance() hands out that same object.
    EXPECT_EQ(winPhrase::instance(), &first);
    // press(sheet, 0) is the add segment and press(sheet, 1) the remove segment, as the add and
    // remove tests show. Here a row is added and then row 0 is removed, so Anuluj has real changes
    // to throw away.
    press(first, 0);
    first.lbPhrase().setSelectedRowIndex(0);
    press(first, 1);
    first.pbCancel().button()->click();
    EXPECT_EQ(prefs::g.frazy, QStringList({"a", "b"}));

    // The closed sheet is never handed out again, even before it is deleted.
    winPhrase &second = open<winPhrase>();
    // A fresh sheet reloads the unchanged store. Add is enabled, and remove is disabled because no
    // row is selected yet.
    EXPECT_NE(&second, &first);
    EXPECT_EQ(rows(second), QStringList({"a", "b"}));
    EXPECT_TRUE(canAdd(second));
    EXPECT_FALSE(canRemove(second));
}

TEST_F(SheetTest, ReturnPressesOkAndEscapeAnuluj)
{
    prefs::g.frazy = {"a"};
    winPhrase &sheet = open<winPhrase>();
    // The rows are emptied first, so Escape has a change to discard and Return has a change to
    // keep.
    sheet.lbPhrase().RemoveAllRows();
    QTest::keyClick(sheet.lbPhrase().widget(), Qt::Key_Escape);
    EXPECT_TRUE(sheet.isClosed());
    EXPECT_EQ(prefs::g.frazy, QStringList({"a"}));

    winPhrase &again = open<winPhrase>();
    again.lbPhrase().RemoveAllRows();
    QTest::keyClick(again.lbPhrase().widget(), Qt::Key_Return);
    EXPECT_TRUE(again.isClosed());
    // An empty list box after OK gives an empty store, not the old entry.
    EXPECT_TRUE(prefs::g.frazy.isEmpty());
}

TEST_F(SheetTest, OkTakesTheTextStillBeingTyped)
{
    // The editor stays open on the new row while OK is clicked. OK must first keep the typed text
    // and then trim it: " E-mail " becomes "E-mail", which passes the hyphen rule.
    winWiFi &sheet = open<winWiFi>();
    press(sheet, 0);
    ASSERT_TRUE(editor(sheet));
    editor(sheet)->setText(QStringLiteral(" E-mail "));
    sheet.pbOK().button()->click();
    EXPECT_EQ(prefs::g.wifi, QStringList({"E-mail"}));
}

// ---- Adding and removing rows ----------------------------------------------------

TEST_F(SheetTest, AddAppendsTheDefaultRowOpenForTyping)
{
    prefs::g.frazy = {"a", "b", "c"};
    // Row 1 is selected before add, to show that the new row still goes to the end and that the
    // selection stays on row 1.
    winPhrase &sheet = open<winPhrase>();
    sheet.lbPhrase().setSelectedRowIndex(1);
    press(sheet, 0);
    EXPECT_EQ(rows(sheet), QStringList({"a", "b", "c", "Nowa fraza"}));
    EXPECT_TRUE(sheet.lbPhrase().isEditing());
    ASSERT_TRUE(editor(sheet));
    EXPECT_EQ(editor(sheet)->text(), QStringLiteral("Nowa fraza"));
    EXPECT_EQ(sheet.lbPhrase().SelectedRowIndex(), 1);
    EXPECT_EQ(sheet.lbPhrase().SelectedRowCount(), 1);
    EXPECT_TRUE(canAdd(sheet));

    // A second add keeps what was typed into the first new row.
    editor(sheet)->setText(QStringLiteral("typed"));
    // The second add first keeps "typed" from the open editor, then appends and opens another
    // default row.
    press(sheet, 0);
    EXPECT_EQ(rows(sheet), QStringList({"a", "b", "c", "typed", "Nowa fraza"}));
    ASSERT_TRUE(editor(sheet));
    editor(sheet)->setText(QStringLiteral("again"));
    // CommitOpenEdit keeps the editor's text in its cell without a key press.
    sheet.lbPhrase().CommitOpenEdit();
    EXPECT_EQ(rows(sheet), QStringList({"a", "b", "c", "typed", "again"}));

    // The other sheets open alongside the phrase sheet and have their own default rows. The term
    // default "Nowa-fraza" contains a hyphen-minus. The pair default is "Do zastąpienia" with an
    // empty target.
    winWiFi &terms = open<winWiFi>();
    press(terms, 0);
    winModify &pairs = open<winModify>();
    press(pairs, 0);
    EXPECT_EQ(rows(terms), QStringList({"Nowa-fraza"}));
    EXPECT_EQ(rows(pairs), QStringList({"Do zastąpienia"}));
    EXPECT_EQ(rows(pairs, 1), QStringList({""}));
}

// One remove case. selected holds the view rows marked before the press, remaining is the expected
// rows, and selectedAfter is compared with SelectedRowIndex, -1 meaning no selection.
struct RemoveCase {
    const char *name;
    std::vector<int> selected;
    QStringList remaining;
    std::int64_t selectedAfter;
};

// Removing index 2 of five leaves index 2 selected, which is now "r3", the next row. Removing
// index 4 has no next row, so the new last row, index 3, is selected. Removing two rows selects
// none.
const RemoveCase kRemove[] = {
    {"MiddleRowSelectsTheNext", {2}, {"r0", "r1", "r3", "r4"}, 2},
    {"LastRowSelectsTheNewLast", {4}, {"r0", "r1", "r2", "r3"}, 3},
    {"SeveralRowsSelectNone", {1, 2}, {"r0", "r3", "r4"}, -1},
    {"NothingSelectedRemovesNothing", {}, {"r0", "r1", "r2", "r3", "r4"}, -1},
};

class Remove : public SheetTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(Remove, RemovesTheSelectedRows)
{
    const RemoveCase &c = GetParam();
    prefs::g.frazy = {"r0", "r1", "r2", "r3", "r4"};
    winPhrase &sheet = open<winPhrase>();
    platform::ListBox &list = sheet.lbPhrase();
    // Selection type 1 lets several rows be selected, which the {1, 2} case needs. Rows are then
    // marked directly on the view's items.
    list.setRowSelectionType(1);
    for (int row : c.selected)
        list.view()->topLevelItem(row)->setSelected(true);
    sheet.sbAddRemove().SegmentAt(1).setEnabled(true);

    press(sheet, 1);
    EXPECT_EQ(rows(sheet), c.remaining);
    EXPECT_EQ(list.SelectedRowIndex(), c.selectedAfter);
    // Exactly one row is selected whenever an index is expected, and none otherwise.
    EXPECT_EQ(list.SelectedRowCount(), c.selectedAfter >= 0 ? 1 : 0);
    if (c.selected.empty()) {
        EXPECT_FALSE(canRemove(sheet));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Remove, ::testing::ValuesIn(kRemove),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SheetTest, RemovingTheOnlyRowLeavesAnEmptyList)
{
    prefs::g.modifySource = {"x"};
    prefs::g.modifyTarget = {"y"};
    winModify &sheet = open<winModify>();
    // Selecting row 0 of a one-row list enables remove. After the press there is no next or last
    // row left to select.
    sheet.lbModify().setSelectedRowIndex(0);
    EXPECT_TRUE(canRemove(sheet));
    press(sheet, 1);
    EXPECT_EQ(sheet.lbModify().RowCount(), 0);
    EXPECT_EQ(sheet.lbModify().SelectedRowCount(), 0);
}

TEST_F(SheetTest, OtherSegmentIndexesDoNothing)
{
    prefs::g.frazy = {"a"};
    winPhrase &sheet = open<winPhrase>();
    sheet.lbPhrase().setSelectedRowIndex(0);
    // The handler is called directly with indexes that are neither segment. A row is selected, so
    // -1 and 2 must not fall into the remove path either.
    sheet.sbAddRemove_Pressed(sheet.sbAddRemove(), 2);
    sheet.sbAddRemove_Pressed(sheet.sbAddRemove(), -1);
    EXPECT_EQ(rows(sheet), QStringList({"a"}));
}

TEST_F(SheetTest, AtMostTwoHundredFiftySixRows)
{
    prefs::g.frazy = numbered(255);
    winPhrase &sheet = open<winPhrase>();
    EXPECT_TRUE(canAdd(sheet));
    // The add press makes 255 rows into 256 and turns the add segment off at once.
    press(sheet, 0);
    EXPECT_EQ(sheet.lbPhrase().RowCount(), 256);
    EXPECT_FALSE(canAdd(sheet));

    // One row fewer and the add segment is back with the next selection change.
    sheet.lbPhrase().CommitOpenEdit();
    sheet.lbPhrase().setSelectedRowIndex(10);
    press(sheet, 1);
    EXPECT_EQ(sheet.lbPhrase().RowCount(), 255);
    // Setting -1 is the selection change that brings back the add segment, and it also leaves no
    // row selected.
    sheet.lbPhrase().setSelectedRowIndex(-1);
    EXPECT_TRUE(canAdd(sheet));
}

TEST_F(SheetTest, SheetOpenedOverAFullListTakesNoMoreRows)
{
    // A 257th entry would be lost at the next start: the store keeps 256.
    prefs::g.frazy = numbered(256);
    prefs::g.modifySource = numbered(256);
    prefs::g.modifyTarget = numbered(256);
    // Pointers to the common base let one loop check both sheets. The static_cast is needed
    // because a braced list needs one element type.
    for (RuleListSheet *sheet :
         {static_cast<RuleListSheet *>(&open<winPhrase>()), static_cast<RuleListSheet *>(&open<winModify>())}) {
        EXPECT_FALSE(canAdd(*sheet));
        // On opening, nothing is selected, so remove is off as well as add.
        EXPECT_FALSE(canRemove(*sheet));
        sheet->pbOK().button()->click();
    }
    EXPECT_EQ(prefs::g.frazy, numbered(256));
    EXPECT_EQ(prefs::g.modifySource.size(), 256);
}

// ---- Replacement pairs -----------------------------------------------------------

// The replacement tells letter case apart, so only exactly equal sources
// are one pair.
TEST_F(SheetTest, PairsGoInAsTypedFirstOfExactlyEqualSourcesWins)
{
    prefs::g.modifySource = {"old"};
    prefs::g.modifyTarget = {"kept?"};
    winModify &sheet = open<winModify>();
    platform::ListBox &list = sheet.lbModify();
    list.RemoveAllRows();
    // Sources go in untrimmed, so " a " and "a" are separate pairs, and "A", "łÓDŹ" and "ALA"
    // differ by case from earlier sources. A typed empty source with "4" stays. The later ("",
    // "5") and ("a", "6") repeat earlier sources and are dropped. ("b", "") keeps its empty
    // target.
    const QList<QStringList> typed = {{" a ", "1"}, {"a", "2"},         {"A", "3"},        {"b", ""},
                                      {"", "4"},    {"", "5"},          {"Łódź", "x"},     {"łÓDŹ", "y"},
                                      {"a", "6"},   {"Ala", "ma kota"}, {"ALA", "MA KOTA"}};
    for (const QStringList &row : typed)
        list.AddRow(row);
    sheet.pbOK().button()->click();
    EXPECT_EQ(prefs::g.modifySource, QStringList({" a ", "a", "A", "b", "", "Łódź", "łÓDŹ", "Ala", "ALA"}));
    EXPECT_EQ(prefs::g.modifyTarget, QStringList({"1", "2", "3", "", "4", "x", "y", "ma kota", "MA KOTA"}));
}

TEST_F(SheetTest, CancelKeepsAStoredPairWithAnEmptySource)
{
    prefs::g.modifySource = {"", "b"};
    prefs::g.modifyTarget = {"a", "c"};
    winModify &sheet = open<winModify>();
    // The stored pair with an empty source is not shown as a row. Anuluj therefore leaves it in
    // the store, while OK writes back only the rows and so drops it.
    EXPECT_EQ(rows(sheet), QStringList({"b"}));
    sheet.pbCancel().button()->click();
    EXPECT_EQ(prefs::g.modifySource, QStringList({"", "b"}));
    open<winModify>().pbOK().button()->click();
    EXPECT_EQ(prefs::g.modifySource, QStringList({"b"}));
    EXPECT_EQ(prefs::g.modifyTarget, QStringList({"c"}));
}

TEST_F(SheetTest, DoubleClickEditsTheSelectedRowInTheColumnUnderThePointer)
{
    prefs::g.modifySource = {"x", "y"};
    prefs::g.modifyTarget = {"1", "2"};
    winModify &sheet = open<winModify>();
    // The sheet is shown so that the viewport has its real width and mapToGlobal gives a real
    // screen point for the pointer.
    sheet.show();
    platform::ListBox &list = sheet.lbModify();
    QWidget *viewport = list.view()->viewport();
    // Three quarters of the width, near the top of the viewport, is taken as a point in the target
    // column.
    const QPoint inTarget(viewport->width() * 3 / 4, 5);

    // Nothing selected: nothing opens.
    QCursor::setPos(viewport->mapToGlobal(inTarget));
    sheet.list_DoublePressed(list);
    EXPECT_FALSE(list.isEditing());

    // With row 1 selected, the double press opens row 1's target cell: "2" becomes "two" and the
    // source "y" is untouched.
    list.setSelectedRowIndex(1);
    sheet.list_DoublePressed(list);
    ASSERT_TRUE(list.isEditing());
    editor(sheet)->setText(QStringLiteral("two"));
    sheet.pbOK().button()->click();
    EXPECT_EQ(prefs::g.modifyTarget, QStringList({"1", "two"}));
}

// ---- Typing into the cells ---------------------------------------------------------

// The sheet shown and active, as the user has it: keys go where the keyboard
// focus is.
class Typing : public SheetTest {
protected:
    // Shows and activates the sheet, then waits until its window is active, so that key clicks
    // sent to the focus widget land inside the sheet. EXPECT is used rather than ASSERT because
    // ASSERT only works in functions that return void.
    template <typename W>
    W &openShown()
    {
        W &sheet = open<W>();
        sheet.show();
        sheet.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
        return sheet;
    }
    static QWidget *focus() { return QApplication::focusWidget(); }
    static void type(const QString &text) { QTest::keyClicks(focus(), text); }
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus(), k, modifiers);
    }
    // Pairs column 0 with column 1 row by row; it relies on both columns having the same row
    // count.
    static QList<QStringList> pairs(const RuleListSheet &sheet)
    {
        QList<QStringList> out;
        const QStringList sources = rows(sheet, 0), targets = rows(sheet, 1);
        for (qsizetype i = 0; i < sources.size(); ++i)
            out.append({sources[i], targets[i]});
        return out;
    }
    // The cell open for typing, as (row, column); (-1, -1) for none.
    static std::pair<int, int> openCell(const RuleListSheet &sheet)
    {
        const platform::ListBoxView *view = sheet.listBox().view();
        if (!view->isEditing() || !view->openEditor || !view->openEditor->hasFocus())
            return {-1, -1};
        return {view->openCell.row(), view->openCell.column()};
    }
};

TEST_F(Typing, TabTakesAPairFromTheFirstCellToTheSecondAndReturnKeepsIt)
{
    prefs::g.modifySource = {"np."};
    prefs::g.modifyTarget = {"na przykład"};
    winModify &sheet = openShown<winModify>();
    // With one stored pair, the add press opens the new row 1 in its source column.
    press(sheet, 0);
    EXPECT_EQ(openCell(sheet), std::make_pair(1, 0));
    type(QStringLiteral("proc."));
    // Tab keeps "proc." and opens the target cell of the same row.
    key(Qt::Key_Tab);
    EXPECT_EQ(openCell(sheet), std::make_pair(1, 1));
    type(QStringLiteral("procent"));
    key(Qt::Key_Return);
    EXPECT_EQ(openCell(sheet), std::make_pair(-1, -1));
    EXPECT_TRUE(sheet.isVisible()) << "Return ends the typing, not the sheet";
    EXPECT_EQ(pairs(sheet), QList<QStringList>({{"np.", "na przykład"}, {"proc.", "procent"}}));

    // The next Return presses OK.
    key(Qt::Key_Return);
    EXPECT_TRUE(sheet.isClosed());
    EXPECT_EQ(prefs::g.modifySource, QStringList({"np.", "proc."}));
    EXPECT_EQ(prefs::g.modifyTarget, QStringList({"na przykład", "procent"}));
}

TEST_F(Typing, EscapeRestoresOnlyTheCellBeingTypedAndShiftTabGoesBack)
{
    winModify &sheet = openShown<winModify>();
    press(sheet, 0);
    type(QStringLiteral("proc."));
    key(Qt::Key_Tab);
    type(QStringLiteral("procent"));
    // Escape throws away only "procent", which was never kept. The row stays, because Tab already
    // kept its source "proc.".
    key(Qt::Key_Escape);
    EXPECT_EQ(openCell(sheet), std::make_pair(-1, -1));
    EXPECT_TRUE(sheet.isVisible()) << "Escape ends the typing, not the sheet";
    EXPECT_EQ(pairs(sheet), QList<QStringList>({{"proc.", ""}}));

    // EditCellAt reopens row 0's target cell without a key press.
    sheet.lbModify().EditCellAt(0, 1);
    type(QStringLiteral("procent"));
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(openCell(sheet), std::make_pair(0, 0));
    EXPECT_EQ(pairs(sheet), QList<QStringList>({{"proc.", "procent"}}));
    // The source cell reached by Shift+Tab is replaced by typing, so its text must come up
    // selected: "proc." becomes "pr.", not "proc.pr.".
    type(QStringLiteral("pr."));
    sheet.pbOK().button()->click();
    EXPECT_EQ(prefs::g.modifySource, QStringList({"pr."}));
    EXPECT_EQ(prefs::g.modifyTarget, QStringList({"procent"}));
}

// Past the row's last cell (and before its first) Tab keeps the text and the
// keyboard leaves the list for the sheet's next (previous) control.
TEST_F(Typing, TabPastTheRowKeepsTheTextAndMovesOn)
{
    // The lambdas capture nothing, so they convert to the function pointer held in Case::focused.
    const auto add = [](const RuleListSheet &s) -> QWidget * { return s.sbAddRemove().SegmentAt(0).button(); };
    const auto ok = [](const RuleListSheet &s) -> QWidget * { return s.pbOK().button(); };
    struct Case {
        const char *sheet;
        int column;
        Qt::Key key;
        QWidget *(*focused)(const RuleListSheet &);
    };
    // Tab past the last cell reaches the add segment, and Shift+Tab before the first cell reaches
    // OK. In one-column sheets, column 0 is both the first and the last cell.
    const Case cases[] = {
        {"winWiFi", 0, Qt::Key_Tab, add},
        {"winPhrase", 0, Qt::Key_Backtab, ok},
        {"winModify", 1, Qt::Key_Tab, add},
        {"winModify", 0, Qt::Key_Backtab, ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " column " + std::to_string(c.column));
        RuleListSheet &sheet = open(QString::fromLatin1(c.sheet));
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        press(sheet, 0);
        // For the pair sheet the add press opened column 0, so column 1 is opened explicitly
        // before typing.
        if (c.column > 0)
            sheet.listBox().EditCellAt(0, c.column);
        type(QStringLiteral("E-mail"));
        key(c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(openCell(sheet), std::make_pair(-1, -1));
        EXPECT_EQ(sheet.listBox().CellTextAt(0, c.column), QStringLiteral("E-mail"));
        EXPECT_EQ(focus(), c.focused(sheet));
        // Anuluj closes each sheet, so the next case opens a fresh one over the unchanged store.
        sheet.pbCancel().button()->click();
    }
}

// ---- The sheets by keyboard alone ---------------------------------------------------

// Return and keypad Enter act on the focused button as Space does; in the
// list they press OK. Escape presses Anuluj wherever the keyboard is, outside
// a cell being typed.
TEST_F(Typing, ReturnActsOnTheFocusedButtonEscapeOnAnuluj)
{
    using Control = QWidget *(*)(const RuleListSheet &);
    struct Case {
        const char *name;
        Control focused;
        Qt::Key key;
        bool closed;
        QStringList rowsOrStored; // the rows while open, the store once closed
    };
    // widget() already returns QWidget*, so this lambda needs no explicit return type to convert
    // to Control.
    const Control list = [](const RuleListSheet &s) { return s.listBox().widget(); };
    const Control add = [](const RuleListSheet &s) -> QWidget * { return s.sbAddRemove().SegmentAt(0).button(); };
    const Control remove = [](const RuleListSheet &s) -> QWidget * { return s.sbAddRemove().SegmentAt(1).button(); };
    const Control help = [](const RuleListSheet &s) -> QWidget * { return s.pbHelp().button(); };
    const Control cancel = [](const RuleListSheet &s) -> QWidget * { return s.pbCancel().button(); };
    const Control ok = [](const RuleListSheet &s) -> QWidget * { return s.pbOK().button(); };
    const QStringList before = {"e-mail", "Wi-Fi"};
    const Case cases[] = {
        {"Anuluj by Return", cancel, Qt::Key_Return, true, before},
        {"Anuluj by Enter", cancel, Qt::Key_Enter, true, before},
        {"OK by Return", ok, Qt::Key_Return, true, {"e-mail", "Wi-Fi", "x-y"}},
        {"list by Enter", list, Qt::Key_Enter, true, {"e-mail", "Wi-Fi", "x-y"}},
        {"help by Return", help, Qt::Key_Return, false, {"e-mail", "Wi-Fi", "x-y"}},
        {"add by Return", add, Qt::Key_Return, false, {"e-mail", "Wi-Fi", "x-y", "Nowa-fraza"}},
        {"remove by Enter", remove, Qt::Key_Enter, false, {"Wi-Fi", "x-y"}},
        {"Escape on OK", ok, Qt::Key_Escape, true, before},
        {"Escape on the add segment", add, Qt::Key_Escape, true, before},
    };
    // The help hook returns this local widget, whose visibility shows whether help was opened;
    // showPage does nothing.
    QWidget helpWindow;
    app.windows.winHelp = [&]() -> QWidget * { return &helpWindow; };
    app.windows.showPage = [](QWidget *, const QString &) {};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prefs::g.wifi = before;
        helpWindow.hide();
        winWiFi &sheet = openShown<winWiFi>();
        // A term typed and kept, the first row selected.
        press(sheet, 0);
        type(QStringLiteral("x-y"));
        key(Qt::Key_Return);
        // Each case starts from the same state: "x-y" added and kept by Return, and row 0
        // selected, which the remove case needs.
        sheet.lbWiFi().setSelectedRowIndex(0);

        c.focused(sheet)->setFocus(Qt::TabFocusReason);
        // Key_Enter with the keypad modifier is keypad Enter. Return is sent plain.
        key(c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(sheet.isClosed(), c.closed);
        // A closed sheet is judged by the store and an open one by its rows.
        EXPECT_EQ(c.closed ? prefs::g.wifi : rows(sheet), c.rowsOrStored);
        EXPECT_EQ(helpWindow.isVisible(), c.focused == help);
        if (!c.closed)
            sheet.pbCancel().button()->click();
        EXPECT_EQ(prefs::g.wifi, c.closed ? c.rowsOrStored : before);
    }
}

// From opening to OK with the keys only: the keyboard starts in the list,
// Tab reaches the segments and the buttons, Space and Return press them.
TEST_F(Typing, KeyboardAloneAddsAndRemovesRowsAndEndsWithOk)
{
    prefs::g.wifi = {"e-mail", "Wi-Fi", "USB-C"};
    winWiFi &sheet = openShown<winWiFi>();
    QWidget *add = sheet.sbAddRemove().SegmentAt(0).button();
    QWidget *remove = sheet.sbAddRemove().SegmentAt(1).button();
    // The sheet opens with the keyboard in its list.
    ASSERT_EQ(focus(), sheet.lbWiFi().widget());

    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), add);
    // Space on the focused add segment adds a row and opens it for typing, as a click does.
    key(Qt::Key_Space);
    ASSERT_TRUE(sheet.lbWiFi().isEditing());
    type(QStringLiteral("Bluetooth-LE"));
    key(Qt::Key_Return);
    EXPECT_EQ(focus(), sheet.lbWiFi().widget());

    // The arrows pick a row; the remove segment takes it.
    key(Qt::Key_Home);
    key(Qt::Key_Down);
    ASSERT_EQ(sheet.lbWiFi().SelectedRowIndex(), 1);
    key(Qt::Key_Tab);
    // The first Tab reaches the add segment and the second the remove segment.
    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), remove);
    key(Qt::Key_Return);
    EXPECT_EQ(rows(sheet), QStringList({"e-mail", "USB-C", "Bluetooth-LE"}));
    // After "Wi-Fi" is removed, the selection moves to the next row, now index 1, "USB-C". The
    // focus stays on the remove segment, so Space removes that row as well.
    key(Qt::Key_Space);
    EXPECT_EQ(rows(sheet), QStringList({"e-mail", "Bluetooth-LE"}));

    // Past "?" and Anuluj to OK.
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(focus(), sheet.pbOK().button());
    key(Qt::Key_Return);
    EXPECT_TRUE(sheet.isClosed());
    EXPECT_EQ(prefs::g.wifi, QStringList({"e-mail", "Bluetooth-LE"}));
}

// A sheet opens with the keyboard in its list and no row selected: the first
// Down or Up selects the first row, the next Down the second, also when the
// keyboard comes back to the list by Shift+Tab.
TEST_F(Typing, FirstArrowKeySelectsTheFirstRow)
{
    prefs::g.frazy = {"Apple Watch", "Mac OS", "iPhone"};
    prefs::g.wifi = {"e-mail", "Wi-Fi", "USB-C"};
    prefs::g.modifySource = {"np.", "tzw.", "ok."};
    prefs::g.modifyTarget = {"na przykład", "tak zwany", "około"};
    for (const char *name : {"winPhrase", "winWiFi", "winModify"}) {
        for (const bool tabbedBack : {false, true}) {
            for (const Qt::Key first : {Qt::Key_Down, Qt::Key_Up}) {
                SCOPED_TRACE(testing::Message() << name << (tabbedBack ? " tabbed back" : "")
                                                << (first == Qt::Key_Down ? " Down" : " Up"));
                RuleListSheet &sheet = open(QString::fromLatin1(name));
                sheet.show();
                sheet.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
                const platform::ListBox &list = sheet.listBox();
                ASSERT_EQ(focus(), list.widget());
                ASSERT_EQ(list.SelectedRowCount(), 0);
                if (tabbedBack) {
                    // Tab goes to the add segment, and Shift+Tab brings the keyboard back to the
                    // list.
                    key(Qt::Key_Tab);
                    key(Qt::Key_Backtab, Qt::ShiftModifier);
                    ASSERT_EQ(focus(), list.widget());
                }
                key(first);
                EXPECT_EQ(list.SelectedRowIndex(), 0);
                EXPECT_EQ(list.SelectedRowCount(), 1);
                key(Qt::Key_Down);
                EXPECT_EQ(list.SelectedRowIndex(), 1);
                // Anuluj closes each round's sheet, so the next round opens a fresh sheet with no
                // row selected.
                sheet.pbCancel().button()->click();
                ASSERT_TRUE(sheet.isClosed());
            }
        }
    }
}

// Only the button Return presses looks like the default one: OK while the
// keyboard is in the list, the focused push button while one is focused
// (Anuluj too), none while a segment or "?" is focused; OK has the look back
// once the keyboard leaves the buttons.
TEST_F(Typing, OnlyTheButtonReturnPressesLooksLikeTheDefault)
{
    prefs::g.wifi = {"e-mail", "Wi-Fi"};
    winWiFi &sheet = openShown<winWiFi>();
    sheet.lbWiFi().setSelectedRowIndex(0);
    QPushButton *ok = sheet.pbOK().button();
    QPushButton *cancel = sheet.pbCancel().button();
    // OK must look default when it has the focus or when the focus is on no button at all.
    // Segments and "?" are QAbstractButton too, so while they are focused no button looks default.
    // Anuluj looks default only while it is focused.
    const auto check = [&] {
        QWidget *at = focus();
        SCOPED_TRACE(at ? at->metaObject()->className() + std::string(" ") + at->objectName().toStdString()
                        : std::string("no focus"));
        const bool onButton = qobject_cast<QAbstractButton *>(at) != nullptr;
        EXPECT_EQ(ok->isDefault(), at == ok || !onButton);
        EXPECT_EQ(cancel->isDefault(), at == cancel);
    };
    ASSERT_EQ(focus(), sheet.lbWiFi().widget());
    check();

    // Once round the sheet by Tab, then from OK straight back to Anuluj.
    std::vector<QWidget *> seen;
    // Tabs round the sheet until the list has the focus again. The cap of ten stops the loop if
    // the focus never returns there.
    do {
        key(Qt::Key_Tab);
        seen.push_back(focus());
        check();
    } while (focus() != sheet.lbWiFi().widget() && seen.size() < 10);
    // Each of these must have received the focus somewhere in the round.
    const std::vector<QWidget *> buttons = {cancel, ok, sheet.pbHelp().button(),
                                            sheet.sbAddRemove().SegmentAt(0).button()};
    for (QWidget *w : buttons)
        EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end());
    ok->setFocus(Qt::TabFocusReason);
    check();
    // Shift+Tab from OK goes straight to Anuluj, the previous tab stop.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focus(), cancel);
    check();

    // What looks pressed by Return is what Return presses.
    key(Qt::Key_Return);
    EXPECT_TRUE(sheet.isClosed());
    // Anuluj kept nothing, so the store is the list set at the start.
    EXPECT_EQ(prefs::g.wifi, QStringList({"e-mail", "Wi-Fi"}));
}

// Escape in a row the add segment made, before anything of it was kept,
// takes the row away; in a row that was kept once, it restores the cell.
TEST_F(Typing, EscapeInARowJustAddedTakesItAway)
{
    for (const char *name : {"winPhrase", "winWiFi", "winModify"}) {
        SCOPED_TRACE(name);
        // The whole model is reset for each sheet, so nothing from the previous sheet's round
        // carries over.
        prefs::g = prefs::Model{};
        prefs::g.frazy = numbered(255);
        prefs::g.wifi = numbered(255);
        prefs::g.modifySource = numbered(255);
        prefs::g.modifyTarget = numbered(255);
        RuleListSheet &sheet = open(QString::fromLatin1(name));
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        sheet.listBox().setSelectedRowIndex(3);

        press(sheet, 0);
        EXPECT_FALSE(canAdd(sheet)) << "the 256th row";
        type(QStringLiteral("pol-"));
        // Nothing of the new row was kept, so Escape takes the row away. The keyboard returns to
        // the list and row 3 is selected again, as before the add.
        key(Qt::Key_Escape);
        EXPECT_TRUE(sheet.isVisible()) << "Escape ends the typing, not the sheet";
        EXPECT_EQ(rows(sheet), numbered(255));
        EXPECT_EQ(focus(), sheet.listBox().widget());
        EXPECT_EQ(sheet.listBox().SelectedRowIndex(), 3);
        EXPECT_TRUE(canAdd(sheet)) << "room for the row again";

        // Kept once, by Return: Escape later restores only the cell.
        press(sheet, 0);
        type(QStringLiteral("a-b"));
        key(Qt::Key_Return);
        // Row 255 is the 256th row, kept as "a-b" by Return; its typing is reopened.
        sheet.listBox().EditCellAt(255, 0);
        type(QStringLiteral("c-d"));
        key(Qt::Key_Escape);
        EXPECT_EQ(sheet.listBox().CellTextAt(255, 0), QStringLiteral("a-b"));

        // Escape once more, outside any cell, is Anuluj.
        key(Qt::Key_Escape);
        EXPECT_TRUE(sheet.isClosed());
        // Only the phrase list is checked, but for each sheet the numbered(255) phrases set at the
        // start must be unchanged.
        EXPECT_EQ(prefs::g.frazy, numbered(255));
    }
}

// Wherever the keyboard is in a sheet, from its opening on, its control shows
// it: each tab stop looks different with the focus than without.
TEST_F(Typing, EveryControlShowsTheFocusFromTheOpeningOn)
{
    prefs::g.wifi = {"e-mail", "Wi-Fi"};
    winWiFi &sheet = openShown<winWiFi>();
    // A row is selected, so the list's focus mark is compared on a list that already shows a
    // selection.
    sheet.lbWiFi().setSelectedRowIndex(1);
    const std::pair<const char *, QWidget *> stops[] = {
        {"list", sheet.lbWiFi().widget()},
        {"add", sheet.sbAddRemove().SegmentAt(0).button()},
        {"remove", sheet.sbAddRemove().SegmentAt(1).button()},
        {"help", sheet.pbHelp().button()},
        {"Anuluj", sheet.pbCancel().button()},
        {"OK", sheet.pbOK().button()},
    };
    // Each stop is grabbed with the focus, then the focus moves to OK, or to Anuluj when OK itself
    // is the stop, and the widget is grabbed again. The two images must differ.
    for (const auto &[name, widget] : stops) {
        SCOPED_TRACE(name);
        // Given as the program gives it, not by Tab.
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(focus(), widget);
        const QImage focused = widget->grab().toImage();
        (widget == sheet.pbOK().button() ? sheet.pbCancel().button() : sheet.pbOK().button())->setFocus();
        EXPECT_NE(widget->grab().toImage(), focused);
    }

    // An empty list, which has no row to carry the mark, as it opens.
    sheet.pbCancel().button()->click();
    // The first sheet is closed and the list emptied, so the next sheet opens with no rows at all.
    prefs::g.wifi.clear();
    winWiFi &empty = openShown<winWiFi>();
    QWidget *list = empty.lbWiFi().widget();
    ASSERT_EQ(focus(), list);
    const QImage focused = list->grab().toImage();
    empty.pbOK().button()->setFocus();
    EXPECT_NE(list->grab().toImage(), focused);
}

// ---- A press elsewhere keeps what is being typed ----------------------------------

// What the user has in the sheet when the press comes: the stored list, the
// row clicked first, what is typed into the row "+" adds (a pair: the source,
// Tab, the target).
struct SheetCase {
    // stored holds one cell per row for the lists and two for pairs. clicked is the row clicked
    // before the add press. typed is what goes into the new row's cells, with a Tab between cells.
    const char *sheet;
    QList<QStringList> stored;
    int clicked;
    QStringList typed;
};

const SheetCase kSheets[] = {
    {"winPhrase", {{"Apple Watch"}, {"Mac OS"}, {"iPhone"}}, 1, {"nowy wpis"}},
    {"winWiFi", {{"e-mail"}, {"Wi-Fi"}, {"USB-C"}}, 1, {"nowy-wpis"}},
    {"winModify", {{"np.", "na przykład"}, {"tzw.", "tak zwany"}, {"ok.", "około"}}, 1, {"proc.", "procent"}},
};

// What is pressed while the new row is still being typed. Ok presses nothing extra before the
// final OK.
enum class Pressed { Add, Remove, Row, Help, Ok };

struct PressCase {
    const char *name;
    Pressed pressed;
};

const PressCase kPresses[] = {
    {"Add", Pressed::Add},   {"Remove", Pressed::Remove}, {"Row", Pressed::Row},
    {"Help", Pressed::Help}, {"Ok", Pressed::Ok},
};

// Combines the three sheets with the five presses into fifteen tests.
class PressWhileTyping : public SheetTest, public ::testing::WithParamInterface<std::tuple<SheetCase, PressCase>> {
protected:
    // Real mouse clicks, so the sheet sees the press as a user's, focus change included.
    static void click(QWidget *w, const QPoint &at) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at); }
    static void click(QWidget *w) { click(w, w->rect().center()); }
    // Row rectangles are in viewport coordinates, so the click goes to the viewport at the centre
    // of the row's rectangle.
    static void clickRow(const RuleListSheet &sheet, int row)
    {
        platform::ListBoxView *view = sheet.listBox().view();
        click(view->viewport(), view->visualItemRect(view->topLevelItem(row)).center());
    }
    // Reads every cell, row by row, from row 0 up to LastRowIndex inclusive, across all
    // ColumnCount columns.
    static QList<QStringList> table(const RuleListSheet &sheet)
    {
        QList<QStringList> out;
        for (std::int64_t row = 0; row <= sheet.listBox().LastRowIndex(); ++row) {
            QStringList cells;
            for (int column = 0; column < sheet.listBox().ColumnCount(); ++column)
                cells << sheet.listBox().CellTextAt(row, column);
            out << cells;
        }
        return out;
    }
};

// Each press first keeps the cell being typed, as Tab and Return do; the
// remove segment then takes the row that shows as selected. What OK keeps
// is what the store holds after the save at quit and the next start.
TEST_P(PressWhileTyping, KeepsTheTypedRowThenActs)
{
    const auto &[c, p] = GetParam();
    const bool pairs = QString::fromLatin1(c.sheet) == "winModify";
    // The store is filled before opening: column 0 goes to the sheet's list, and for pairs column
    // 1 goes to the targets.
    for (const QStringList &row : c.stored) {
        QStringList &list = pairs                                       ? prefs::g.modifySource
                            : QString::fromLatin1(c.sheet) == "winWiFi" ? prefs::g.wifi
                                                                        : prefs::g.frazy;
        list << row.at(0);
        if (pairs)
            prefs::g.modifyTarget << row.at(1);
    }
    QWidget help;
    app.windows.winHelp = [&]() -> QWidget * { return &help; };
    app.windows.showPage = [](QWidget *, const QString &) {};

    RuleListSheet &sheet = open(QString::fromLatin1(c.sheet));
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // Row 1 is clicked, so it is the selected row when the add segment is clicked. The new row is
    // appended and opened for typing.
    clickRow(sheet, c.clicked);
    click(sheet.sbAddRemove().SegmentAt(0).button());
    for (qsizetype i = 0; i < c.typed.size(); ++i) {
        if (i > 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), c.typed.at(i));
    }

    // The typed row is expected at the end, after the stored rows, whatever row was selected.
    QList<QStringList> expected = c.stored;
    expected << c.typed;
    switch (p.pressed) {
    case Pressed::Add:
        click(sheet.sbAddRemove().SegmentAt(0).button());
        expected << QStringList(sheet.listBox().CellTextAt(sheet.listBox().LastRowIndex(), 0));
        if (pairs)
            expected.last() << QString();
        // The text expected from the sheet is the sheet variant's newRow.
        EXPECT_EQ(expected.last().at(0), QString::fromUtf16(sheet.variant().newRow));
        break;
    case Pressed::Remove:
        click(sheet.sbAddRemove().SegmentAt(1).button());
        // The typed row is kept first, then the row still selected, index 1, is removed.
        expected.removeAt(c.clicked);
        break;
    case Pressed::Row:
        clickRow(sheet, 0);
        // Clicking row 0 keeps the typed row and moves the selection there.
        EXPECT_EQ(sheet.listBox().SelectedRowIndex(), 0);
        break;
    case Pressed::Help:
        click(sheet.pbHelp().button());
        EXPECT_TRUE(help.isVisible());
        break;
    case Pressed::Ok:
        break;
    }
    if (p.pressed != Pressed::Ok) {
        if (p.pressed != Pressed::Add) {
            EXPECT_FALSE(sheet.listBox().isEditing()) << "the typing ended with the press";
            EXPECT_FALSE(editor(sheet) && editor(sheet)->isVisible());
        }
        EXPECT_EQ(table(sheet), expected);
    }

    click(sheet.pbOK().button());
    EXPECT_TRUE(sheet.isClosed());
    // prefs::g.wczytane is set before prefs::zapisz(), which the test requires to return false.
    // prefs::g is then reset and prefs::wczytaj() refills it, so the comparison is made on what
    // comes back.
    prefs::g.wczytane = true;
    ASSERT_FALSE(prefs::zapisz());
    prefs::g = prefs::Model{};
    prefs::wczytaj();
    QList<QStringList> stored;
    if (pairs) {
        // value(i) gives an empty string if the targets are shorter, so the loop never reads past
        // their end.
        for (qsizetype i = 0; i < prefs::g.modifySource.size(); ++i)
            stored << QStringList({prefs::g.modifySource.at(i), prefs::g.modifyTarget.value(i)});
    } else {
        for (const QString &entry : QString::fromLatin1(c.sheet) == "winWiFi" ? prefs::g.wifi : prefs::g.frazy)
            stored << QStringList(entry);
    }
    // The store keeps only whole pairs.
    expected.removeIf([](const QStringList &row) { return row.contains(QString()); });
    EXPECT_EQ(stored, expected);
}

// Names such as winPhrase_Add join the sheet and the press with an underscore.
INSTANTIATE_TEST_SUITE_P(
    Sheets, PressWhileTyping, ::testing::Combine(::testing::ValuesIn(kSheets), ::testing::ValuesIn(kPresses)),
    [](const auto &info) { return std::string(std::get<0>(info.param).sheet) + "_" + std::get<1>(info.param).name; });

} // namespace
