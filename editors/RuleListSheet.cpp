#include "RuleListSheet.h"

#include "platform/Sheet.h"
#include "app/App.h"
#include "app/Desktop.h"
#include "app/Pictures.h"
#include "app/ShellWindows.h"
#include "settings/GEMDOS.h"
#include "settings/fixedHelpButton.h"
#include "settings/prefs.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolButton>

#include <memory>

using namespace platform;

// ---- The design ------------------------------------------------------------------

// The sheet's content area and the places of its controls, in a sheet of the
// designed size.
struct SheetDesign {
    QSize size, minimum, maximum;
    QRect ok, cancel, list, label, segments, help;
    int columns;
    bool header;
};

namespace {

constexpr unsigned L = LockLeft, T = LockTop, R = LockRight, B = LockBottom;

// The phrase and term sheets: only their height can change.
const SheetDesign kListDesign = {
    {426, 360},
    {426, 300},
    {426, 32000},
    {326, 320, 80, 20},
    {234, 320, 80, 20},
    {20, 68, 386, 203},
    {20, 20, 386, 36},
    {18, 283, 55, 25},
    {20, 320, 20, 20},
    1,
    false,
};

// The pair sheet: two columns under their headings, wider and resizable both ways.
const SheetDesign kPairDesign = {
    {848, 446},
    {426, 300},
    {2500, 32000},
    {748, 406, 80, 20},
    {656, 406, 80, 20},
    {20, 47, 808, 310},
    {20, 20, 808, 36},
    {18, 369, 55, 25},
    {20, 406, 20, 20},
    2,
    true,
};

// Width of each of the two segments of sbAddRemove.
constexpr int kSegmentWidth = 27;

// The window events each of the three classes handles itself.
constexpr const char *kSheetEvents = "Layout CreateControls Opening";

// More rows than this and the store could not keep them all.
constexpr std::int64_t kRowLimit = prefs::kListSlots;

const SheetVariant kPhrase = {
    SheetVariant::List::Phrases,
    {"winPhrase", kSheetEvents},
    u"Frazy z twardą spacją",
    "lbPhrase",
    u"Wszystkie odstępy w\u00A0poniższych frazach będą zawsze zmieniane na twarde spacje.",
    u"Nowa fraza",
    "phrases",
    &kListDesign,
};
const SheetVariant kWiFi = {
    SheetVariant::List::Terms,
    {"winWiFi", kSheetEvents},
    u"Terminy z łącznikiem nierozdzielającym",
    "lbWiFi",
    u"Zwykły łącznik (U+002D, znak minus) w poniższych frazach będzie konwertowany na łącznik "
    u"nierozdzielający (U+2011).",
    u"Nowa-fraza",
    "wifi",
    &kListDesign,
};
const SheetVariant kModify = {
    SheetVariant::List::Pairs,
    {"winModify", kSheetEvents},
    u"Frazy do zastąpienia",
    "lbModify",
    u"Poniższe frazy będą zastępowane.",
    u"Do zastąpienia",
    "replace",
    &kPairDesign,
};

constexpr const char16_t *kSourceHeading = u"Fraza zastępowana";
constexpr const char16_t *kTargetHeading = u"Fraza zastępująca";

// The list box and the info label take what their variant says; the other
// controls are the same in every sheet.
Member *makeListBox(ProgramWindow &window, QWidget *parent, const ControlRow &)
{
    const SheetDesign &d = *static_cast<RuleListSheet &>(window).variant().design;
    auto *list = new ListBox(parent);
    list->setColumnCount(d.columns);
    list->setHasHeader(d.header);
    list->setDefaultRowHeight(20);
    list->setRowSelectionType(0);
    return list;
}

Member *makeInfoLabel(ProgramWindow &window, QWidget *parent, const ControlRow &row)
{
    ControlRow info = row;
    info.text = static_cast<RuleListSheet &>(window).variant().info;
    auto *label = new Label(parent);
    prepareLabel(*label, info);
    return label;
}

// The six controls in creation order, each placed by the variant's design
// (kPlaces). An empty name stands for the variant's list box. Tab goes from
// the list to the add and remove segments, "?", Anuluj and OK. Return
// presses the focused button, else OK; Escape presses Anuluj (keyPressEvent).
// clang-format off
const ControlRow kControls[] = {
    {.name = "pbOK", .make = makeControl<PushButton>, .locks = R|B, .tab = 5, .transparent = true, .text = u"OK", .isDefault = true},
    {.name = "pbCancel", .make = makeControl<PushButton>, .locks = R|B, .tab = 4, .transparent = true, .text = u"Anuluj"},
    {.name = "", .make = makeListBox, .locks = L|T|R|B, .tab = 1, .transparent = true},
    {.name = "labInfo", .make = makeInfoLabel, .locks = L|T|R, .tab = 0, .transparent = true, .multiline = true},
    {.name = "sbAddRemove", .make = makeControl<SegmentedButton>, .locks = L|B, .tab = 2, .transparent = true, .keepsFont = true},
    {.name = "pbHelp", .make = makeControl<HelpButton>, .locks = L|B, .tab = 3, .transparent = true, .keepsFont = true},
};
constexpr QRect SheetDesign::*kPlaces[] = {
    &SheetDesign::ok, &SheetDesign::cancel, &SheetDesign::list, &SheetDesign::label, &SheetDesign::segments, &SheetDesign::help,
};
// clang-format on

QString qs(const char16_t *s)
{
    return QString::fromUtf16(s);
}

bool editsPairs(const RuleListSheet &sheet)
{
    return sheet.variant().list == SheetVariant::List::Pairs;
}

// The handlers; an empty control name stands for the variant's list box,
// which is edited in place only in the pair sheet.
// clang-format off
const HandlerRow<RuleListSheet> kHandlers[] = {
    handle<&PushButton::Pressed, &RuleListSheet::pbOK_Pressed>("pbOK", "Pressed"),
    handle<&PushButton::Pressed, &RuleListSheet::pbCancel_Pressed>("pbCancel", "Pressed"),
    handle<&ListBox::SelectionChanged, &RuleListSheet::list_SelectionChanged>("", "SelectionChanged"),
    handle<&ListBox::DoublePressed, &RuleListSheet::list_DoublePressed>("", "DoublePressed", editsPairs),
    handle<&ListBox::DraftRemoved, &RuleListSheet::list_DraftRemoved>("", "DraftRemoved"),
    handle<&SegmentedButton::Pressed, &RuleListSheet::sbAddRemove_Pressed>("sbAddRemove", "Pressed"),
    handle<&SegmentedButton::Opening, &RuleListSheet::sbAddRemove_Opening>("sbAddRemove", "Opening"),
    handle<&NativeButton::Pressed, &RuleListSheet::pbHelp_Pressed>("pbHelp", "Pressed"),
};
// clang-format on

} // namespace

// ---- Building --------------------------------------------------------------------

RuleListSheet::RuleListSheet(const SheetVariant &variant) : ProgramWindow(variant.events), m_variant(variant)
{
    Layout();
    CreateControls();
}

RuleListSheet::~RuleListSheet() = default;

void RuleListSheet::Layout()
{
    // Shown the program's one sheet way (platform::showAsSheet), under a
    // title that names the list it edits.
    const SheetDesign &d = *m_variant.design;
    setFont(uiFont(FontRole::System));
    setContentLimits(d.minimum, d.maximum);
    setContentSize(d.size);
    platform::declareSheet(this);
    setWindowTitle(qs(m_variant.title));
}

void RuleListSheet::CreateControls()
{
    CreateControls0();
}

void RuleListSheet::CreateControls0()
{
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        ControlRow row = kControls[i];
        row.place = m_variant.design->*kPlaces[i];
        buildControl(*this, row);
    }
    auto &segments = sbAddRemove();
    segments.AddSegment(tmpNSAddFake(), kSegmentWidth);
    segments.AddSegment(tmpNSRemoveFake(), kSegmentWidth);
    segments.ResizeSegmentsToFit();
    // Tab stops that show only a picture: assistive technology names them.
    segments.SegmentAt(0).button()->setAccessibleName(QStringLiteral("Dodaj"));
    segments.SegmentAt(1).button()->setAccessibleName(QStringLiteral("Usuń"));
    attachHandlers(*this, kHandlers);
}

QString RuleListSheet::memberName(const char *rowName) const
{
    return *rowName ? QString::fromLatin1(rowName) : QString::fromLatin1(m_variant.listBoxName);
}

// ---- Accessors -------------------------------------------------------------------

PushButton &RuleListSheet::pbOK() const
{
    return find<PushButton>(QStringLiteral("pbOK"));
}
PushButton &RuleListSheet::pbCancel() const
{
    return find<PushButton>(QStringLiteral("pbCancel"));
}
ListBox &RuleListSheet::listBox() const
{
    return find<ListBox>(QString::fromLatin1(m_variant.listBoxName));
}
Label &RuleListSheet::labInfo() const
{
    return find<Label>(QStringLiteral("labInfo"));
}
SegmentedButton &RuleListSheet::sbAddRemove() const
{
    return find<SegmentedButton>(QStringLiteral("sbAddRemove"));
}
HelpButton &RuleListSheet::pbHelp() const
{
    return find<HelpButton>(QStringLiteral("pbHelp"));
}

// ---- The window ------------------------------------------------------------------

void RuleListSheet::Event_Opening()
{
    populate();
    if (m_variant.list == SheetVariant::List::Pairs) {
        listBox().setHeaderAt(0, qs(kSourceHeading));
        listBox().setHeaderAt(1, qs(kTargetHeading));
    }
    // The segments follow the loaded rows at once: a sheet opened over a full
    // list must not let one more row in, which the store could not keep.
    checkButtons();
    // The keyboard starts in the list.
    listBox().widget()->setFocus(Qt::OtherFocusReason);
}

void RuleListSheet::showEvent(QShowEvent *event)
{
    ProgramWindow::showEvent(event);
    // Wherever the keyboard is in the sheet, its control shows the focus
    // mark from the start, not only after a Tab. Showing a window clears
    // the flag, so it is set once the sheet shows.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void RuleListSheet::keyPressEvent(QKeyEvent *event)
{
    // Return presses OK, Escape presses Anuluj. A focused button takes
    // Return first, and in a cell open for typing the list box takes both:
    // they end the typing only.
    if (!platform::pressForDialogKey(event, pbOK(), pbCancel()))
        Window::keyPressEvent(event);
}

// ---- Loading and saving the list -------------------------------------------------

QStringList &RuleListSheet::ruleList() const
{
    switch (m_variant.list) {
    case SheetVariant::List::Phrases:
        return prefs::g.frazy;
    case SheetVariant::List::Terms:
        return prefs::g.wifi;
    case SheetVariant::List::Pairs:
        break;
    }
    return prefs::g.modifySource;
}

void RuleListSheet::populate()
{
    ListBox &list = listBox();
    list.RemoveAllRows();
    if (m_variant.list == SheetVariant::List::Pairs) {
        const QStringList &sources = prefs::g.modifySource;
        const QStringList &targets = prefs::g.modifyTarget;
        for (qsizetype i = 0; i < sources.size(); ++i)
            if (!sources.at(i).isEmpty())
                list.AddRow({sources.at(i), i < targets.size() ? targets.at(i) : QString()});
        return;
    }
    for (const QString &entry : ruleList())
        if (!entry.isEmpty())
            list.AddRow({entry});
}

void RuleListSheet::pbOK_Pressed(PushButton &)
{
    // A cell still open for typing counts with what it holds now.
    listBox().CommitOpenEdit();
    if (m_variant.list == SheetVariant::List::Pairs)
        rebuildPairs();
    else
        rebuildList();
    close();
}

// The same list object is emptied and filled again: every holder sees the new
// entries. Rows go in trimmed, the first of equal rows (letter case aside)
// wins, and a hyphenated term needs its hyphen-minus.
void RuleListSheet::rebuildList()
{
    ListBox &list = listBox();
    QStringList &entries = ruleList();
    entries.clear();
    for (std::int64_t row = 0; row <= list.LastRowIndex(); ++row) {
        const QString text = list.CellTextAt(row, 0).trimmed();
        if (text.isEmpty() || entries.contains(text, Qt::CaseInsensitive))
            continue;
        if (m_variant.list == SheetVariant::List::Terms && !text.contains(u'-'))
            continue;
        entries.append(text);
    }
}

// Pairs go in as typed; of rows with exactly equal sources the first one
// wins, with its own target. The replacement tells letter case apart, so
// sources that differ only in case are pairs of their own.
void RuleListSheet::rebuildPairs()
{
    ListBox &list = listBox();
    QStringList &sources = prefs::g.modifySource;
    QStringList &targets = prefs::g.modifyTarget;
    sources.clear();
    targets.clear();
    for (std::int64_t row = 0; row <= list.LastRowIndex(); ++row) {
        const QString source = list.CellTextAt(row, 0);
        if (sources.contains(source, Qt::CaseSensitive))
            continue;
        sources.append(source);
        targets.append(list.CellTextAt(row, 1));
    }
}

void RuleListSheet::pbCancel_Pressed(PushButton &)
{
    close();
}

void RuleListSheet::pbHelp_Pressed(HelpButton &)
{
    // A press of any control keeps what is being typed, as Tab does.
    listBox().CommitOpenEdit();
    showHelpPage(QString::fromLatin1(m_variant.helpPage));
}

// ---- Adding and removing rows ----------------------------------------------------

void RuleListSheet::sbAddRemove_Opening(SegmentedButton &button)
{
    button.SegmentAt(1).setEnabled(false);
}

void RuleListSheet::sbAddRemove_Pressed(SegmentedButton &, std::int64_t segmentIndex)
{
    // What is being typed is kept first; the remove segment then takes the
    // rows that show as selected.
    listBox().CommitOpenEdit();
    if (segmentIndex == 1)
        removeRows();
    else if (segmentIndex == 0)
        addRow();
}

void RuleListSheet::list_SelectionChanged(ListBox &)
{
    // While rows go, the selection is empty for a moment: the remove
    // segment stays on, so that the keyboard on it stays there.
    if (!m_removingRows)
        checkButtons();
}

void RuleListSheet::list_DraftRemoved(ListBox &)
{
    checkButtons();
}

void RuleListSheet::list_DoublePressed(ListBox &list)
{
    // The pointer picks the column; the row is always the selected one.
    const QPoint p = list.widget()->mapFromGlobal(QCursor::pos());
    const int column = list.ColumnFromXY(p.x(), p.y());
    if (list.SelectedRowCount() == 1 && column >= 0)
        list.EditCellAt(list.SelectedRowIndex(), column);
}

// The new row goes to the end, the selection stays, and its text is open for
// typing; Escape before anything of it was kept takes it away again.
void RuleListSheet::addRow()
{
    listBox().AddDraftRow({qs(m_variant.newRow)});
    checkButtons();
}

// Removes the selected rows. After one row went, the row that took its place
// (or the new last row) is selected; after several, none.
void RuleListSheet::removeRows()
{
    ListBox &list = listBox();
    if (list.SelectedRowCount() <= 0) {
        sbAddRemove().SegmentAt(1).setEnabled(false);
        return;
    }
    {
        const QScopedValueRollback removing(m_removingRows, true);
        std::int64_t j = 0, removed = 0, last = 0;
        while (j <= list.LastRowIndex()) {
            if (list.RowSelectedAt(j)) {
                list.RemoveRowAt(j);
                ++removed;
                last = j;
            } else {
                ++j;
            }
        }
        std::int64_t target = removed < 2 ? last : -1;
        if (list.LastRowIndex() < target)
            target = list.LastRowIndex();
        if (target >= 0)
            list.setSelectedRowIndex(target);
    }
    checkButtons();
}

void RuleListSheet::checkButtons()
{
    ListBox &list = listBox();
    SegmentedButton &segments = sbAddRemove();
    segments.SegmentAt(0).setEnabled(list.RowCount() < kRowLimit);
    segments.SegmentAt(1).setEnabled(list.SelectedRowCount() > 0);
}

// ---- The three sheets and their single instances ---------------------------------

namespace {

QPointer<winPhrase> g_phrase;
QPointer<winWiFi> g_wifi;
QPointer<winModify> g_modify;

} // namespace

winPhrase::winPhrase() : RuleListSheet(kPhrase) {}
winWiFi::winWiFi() : RuleListSheet(kWiFi) {}
winModify::winModify() : RuleListSheet(kModify) {}

winPhrase *winPhrase::instance()
{
    return sharedInstance(g_phrase);
}
winWiFi *winWiFi::instance()
{
    return sharedInstance(g_wifi);
}
winModify *winModify::instance()
{
    return sharedInstance(g_modify);
}
