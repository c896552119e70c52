// The three sheets' window and controls: texts to the character, places at
// the designed size and at the limits, and the state right after opening.
#include "sheet_support.h"
#include "platform/WindowKit_p.h"

#include <QHeaderView>
#include <QPushButton>

namespace {

struct Place {
    const char *control; // "list" stands for the sheet's list box
    QRect rect;
};

// Resolves a place's name to a control: "list" goes to listBox() because each sheet names its list
// differently (lbPhrase, lbWiFi, lbModify), and any other name is looked up with
// find<platform::Control>.
platform::Control &control(const RuleListSheet &sheet, const char *name)
{
    if (qstrcmp(name, "list") == 0)
        return sheet.listBox();
    return sheet.find<platform::Control>(QString::fromLatin1(name));
}

QRect rectOf(const platform::Control &c)
{
    // Builds the rectangle from the control's own Left, Top, Width and Height, so it compares
    // directly with the rectangles in kCases.
    return QRect(c.Left(), c.Top(), c.Width(), c.Height());
}

// One row of expectations per sheet. The info text is checked three ways: by content, by length
// and by its count of U+00A0, so an ordinary space in place of the no-break space fails even where
// the two look alike. The place lists may be partial, and an empty headings list means the list
// must show no header.
struct LayoutCase {
    const char *sheet;
    const char *listName;
    const char16_t *info;
    int infoLength;
    int noBreakSpaces;
    QSize designed, minimum, maximum;
    std::vector<Place> atDesign; // the help button as it shows, 24 x 24
    std::vector<Place> atMinimum;
    int columns;
    QStringList headings;
};

// The 60-pixel drop from designed to minimum height moves the bottom row up and shrinks the list
// by the same amount. For winPhrase, OK goes from top 320 to 260 and the list from height 203 to
// 143, while labInfo stays at 20,20. winModify's list starts higher, at 47.
const LayoutCase kCases[] = {
    {"winPhrase",
     "lbPhrase",
     u"Wszystkie odstępy w\u00A0poniższych frazach będą zawsze zmieniane na twarde spacje.",
     78,
     1,
     {426, 360},
     {426, 300},
     {426, 32000},
     {{"pbOK", {326, 320, 80, 20}},
      {"pbCancel", {234, 320, 80, 20}},
      {"list", {20, 68, 386, 203}},
      {"labInfo", {20, 20, 386, 36}},
      {"sbAddRemove", {18, 283, 55, 25}},
      {"pbHelp", {20, 320, 24, 24}}},
     {{"pbOK", {326, 260, 80, 20}},
      {"pbCancel", {234, 260, 80, 20}},
      {"list", {20, 68, 386, 143}},
      {"labInfo", {20, 20, 386, 36}},
      {"sbAddRemove", {18, 223, 55, 25}},
      {"pbHelp", {20, 260, 24, 24}}},
     1,
     {}},
    {"winWiFi",
     "lbWiFi",
     u"Zwykły łącznik (U+002D, znak minus) w poniższych frazach będzie konwertowany na łącznik "
     u"nierozdzielający (U+2011).",
     114,
     0,
     {426, 360},
     {426, 300},
     {426, 32000},
     {{"list", {20, 68, 386, 203}}, {"sbAddRemove", {18, 283, 55, 25}}},
     {{"list", {20, 68, 386, 143}}, {"pbOK", {326, 260, 80, 20}}},
     1,
     {}},
    {"winModify",
     "lbModify",
     u"Poniższe frazy będą zastępowane.",
     32,
     0,
     {848, 446},
     {426, 300},
     {2500, 32000},
     {{"pbOK", {748, 406, 80, 20}},
      {"pbCancel", {656, 406, 80, 20}},
      {"list", {20, 47, 808, 310}},
      {"labInfo", {20, 20, 808, 36}},
      {"sbAddRemove", {18, 369, 55, 25}},
      {"pbHelp", {20, 406, 24, 24}}},
     {{"pbOK", {326, 260, 80, 20}},
      {"pbCancel", {234, 260, 80, 20}},
      {"list", {20, 47, 386, 164}},
      {"labInfo", {20, 20, 386, 36}},
      {"sbAddRemove", {18, 223, 55, 25}},
      {"pbHelp", {20, 260, 24, 24}}},
     2,
     {u"Fraza zastępowana"_qs, u"Fraza zastępująca"_qs}},
};

// Each LayoutCase runs as its own test, named by its sheet through the lambda given to
// INSTANTIATE_TEST_SUITE_P.
class SheetLayout : public SheetTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SheetLayout, TextsPlacesAndLimits)
{
    const LayoutCase &c = GetParam();
    RuleListSheet &sheet = open(QString::fromLatin1(c.sheet));

    const QString info = sheet.labInfo().Text();
    EXPECT_EQ(info, QString::fromUtf16(c.info));
    EXPECT_EQ(info.size(), c.infoLength);
    EXPECT_EQ(info.count(QChar(0x00A0)), c.noBreakSpaces);
    EXPECT_EQ(sheet.pbOK().Caption(), QStringLiteral("OK"));
    EXPECT_EQ(sheet.pbCancel().Caption(), QStringLiteral("Anuluj"));
    EXPECT_EQ(sheet.memberNames(),
              QStringList({"pbOK", "pbCancel", QString::fromLatin1(c.listName), "labInfo", "sbAddRemove", "pbHelp"}));

    // Right after opening, the content size must equal the designed size, and the places are
    // checked at that size before any resize.
    EXPECT_EQ(sheet.contentSize(), c.designed);
    for (const Place &p : c.atDesign)
        EXPECT_EQ(rectOf(control(sheet, p.control)), p.rect) << p.control;

    // 10 x 10 lies below every case's minimum and 5000 x 40000 above every maximum, so both
    // requests must be clamped. For winPhrase and winWiFi the minimum and maximum widths are both
    // 426, so the width never changes.
    sheet.setContentSize(QSize(10, 10));
    EXPECT_EQ(sheet.contentSize(), c.minimum);
    for (const Place &p : c.atMinimum)
        EXPECT_EQ(rectOf(control(sheet, p.control)), p.rect) << p.control << " at the minimum size";
    sheet.setContentSize(QSize(5000, 40000));
    EXPECT_EQ(sheet.contentSize(), c.maximum);

    // The column and header checks follow show(), so the section sizes are read from the shown
    // view.
    sheet.show();
    platform::ListBox &list = sheet.listBox();
    EXPECT_EQ(list.ColumnCount(), c.columns);
    EXPECT_EQ(list.HasHeader(), !c.headings.isEmpty());
    for (int i = 0; i < c.headings.size(); ++i)
        EXPECT_EQ(list.HeaderAt(i), c.headings.at(i));
    const QHeaderView *header = list.view()->header();
    if (c.columns == 2) {
        // Two equal columns may differ by one pixel when the width does not split evenly.
        EXPECT_LE(std::abs(header->sectionSize(0) - header->sectionSize(1)), 1);
    }

    // Two picture segments; only the add segment can be used at first.
    ASSERT_EQ(sheet.sbAddRemove().SegmentCount(), 2);
    EXPECT_TRUE(sheet.sbAddRemove().SegmentAt(0).button()->text().isEmpty());
    EXPECT_TRUE(canAdd(sheet));
    EXPECT_FALSE(canRemove(sheet));
    EXPECT_EQ(sheet.sbAddRemove().widget()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(sheet.pbOK().button()->isDefault());
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetLayout, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.sheet); });

// At 2500, winModify's maximum width, the list and the label are 2500 - 2 * 20 = 2460 wide. OK
// sits at 2500 - 20 - 80 = 2400, and Anuluj at 2400 - 12 - 80 = 2308, the same 92-pixel step seen
// at the designed width (748 and 656).
TEST_F(SheetTest, ModifySheetAtItsWidestKeepsTheColumnsEqual)
{
    winModify &sheet = open<winModify>();
    sheet.show();
    sheet.setContentSize(QSize(2500, 446));
    EXPECT_EQ(sheet.lbModify().Width(), 2460);
    EXPECT_EQ(sheet.labInfo().Width(), 2460);
    EXPECT_EQ(sheet.pbCancel().Left(), 2308);
    EXPECT_EQ(sheet.pbOK().Left(), 2400);
    const QHeaderView *header = sheet.lbModify().view()->header();
    EXPECT_LE(std::abs(header->sectionSize(0) - header->sectionSize(1)), 1);
}

TEST_F(SheetTest, HandlersAreAttachedByName)
{
    // Handlers are listed in attach order. winModify has one more than winPhrase,
    // lbModify_DoublePressed.
    EXPECT_EQ(platform::WindowKitTestAccess::attachedHandlers(open<winPhrase>()),
              QStringList({"pbOK_Pressed", "pbCancel_Pressed", "lbPhrase_SelectionChanged", "lbPhrase_DraftRemoved",
                           "sbAddRemove_Pressed", "sbAddRemove_Opening", "pbHelp_Pressed"}));
    EXPECT_EQ(platform::WindowKitTestAccess::attachedHandlers(open<winModify>()),
              QStringList({"pbOK_Pressed", "pbCancel_Pressed", "lbModify_SelectionChanged", "lbModify_DoublePressed",
                           "lbModify_DraftRemoved", "sbAddRemove_Pressed", "sbAddRemove_Opening", "pbHelp_Pressed"}));
}

// The keyboard starts in the list; Tab then reaches the add and the remove
// segment, "?", Anuluj and OK, and comes back to the list.
TEST_F(SheetTest, TabGoesFromTheListThroughTheSegmentsToOk)
{
    // One row, selected, turns the remove segment on. The walk below skips disabled widgets, so
    // without a selection that segment would be missing from the order.
    prefs::g.frazy = {"a"};
    winPhrase &sheet = open<winPhrase>();
    sheet.lbPhrase().setSelectedRowIndex(0);
    QWidget *list = sheet.lbPhrase().widget();
    EXPECT_EQ(sheet.focusWidget(), list);
    const std::vector<QWidget *> expected = {sheet.sbAddRemove().SegmentAt(0).button(),
                                             sheet.sbAddRemove().SegmentAt(1).button(),
                                             sheet.pbHelp().button(),
                                             sheet.pbCancel().button(),
                                             sheet.pbOK().button(),
                                             list};
    std::vector<QWidget *> order;
    // Follows the focus chain from the list, keeping only enabled widgets that take Tab focus and
    // are neither ancestors nor descendants of the list, such as its viewport. The cap of 40 ends
    // a chain that never returns to the list.
    for (QWidget *w = list->nextInFocusChain(); w != list && order.size() < 40; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isAncestorOf(list) && !list->isAncestorOf(w))
            order.push_back(w);
    // The list is appended to close the cycle, so the expectation also covers Tab coming back to
    // it after OK.
    order.push_back(list);
    EXPECT_EQ(order, expected);
}

} // namespace
