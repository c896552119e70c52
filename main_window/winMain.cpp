/*
 * Builds and runs the program's main window, a text area with a side bar of options for adding or
 * removing hard spaces. The window is built from two tables: each kControls row is built in order,
 * then each kHandlers row ties a control's event, found by the control's name, to a method here.
 * The side bar's boxes mirror fields of prefs::g and switch their dependants on and off. Run and
 * remove requests queue behind the user's edits through MainTextArea::act. A large text is changed
 * on a pool thread by changeAway, and the result goes back on the main thread only if the text was
 * not edited meanwhile.
 */
#include "winMain.h"

#include "platform/Exceptions.h"
#include "platform/ThreadHandOver.h"
#include "app/App.h"
#include "app/MainMenuBar.h"
#include "app/Pictures.h"
#include "text_area/MainTextArea.h"
#include "text_area/TextAreaBuild.h"
#include "text_area/UndoBudget.h"
#include "main_window/winMain_p.h"
#include "settings/AES.h"
#include "settings/ContentPlacement.h"
#include "settings/FullDrag.h"
#include "settings/GEMDOS.h"
#include "settings/fixedHelpButton.h"
#include "settings/prefs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

using namespace platform;

// ---- The layout ------------------------------------------------------------------

namespace {

// Content area of the window, designed size and limits.
constexpr QSize kDesignSize(928, 442);
// Layout passes these two as the content limits; the design size 928×442 lies inside both ranges
// (696 to 1063 wide, 399 to 492 high).
constexpr QSize kMinimumSize(696, 399);
constexpr QSize kMaximumSize(1063, 492);

// Short names for the lock flags, so that a row's locks read as R|B rather than the full flag
// names.
constexpr unsigned L = LockLeft, T = LockTop, R = LockRight, B = LockBottom;

// Help tags. U+00A0 stands after one-letter words, U+2423 shows a hard space
// in the examples, U+201E/U+201D are the Polish quotation marks.
constexpr const char16_t *kTipNBSnumbers =
    u"Dodaje twardą spację po cyfrach, np. \u201E1\u2423kaczka\u201D lub \u201E150\u2423muszelek\u201D.";
// Tool tip of cbNBSvar, attached through that row's .tip in kControls.
constexpr const char16_t *kTipNBSvar = u"Dodaje twardą spację po ciągach zastępowanych wartością zmiennej, "
                                       u"np. \u201E%@\u2423kaczek\u201D, \u201E{var}\u2423muszelki\u201D.";
// Tool tip of cbNBSphrase.
constexpr const char16_t *kTipNBSphrase =
    u"Dodaje twarde spacje we frazach z\u00A0listy, np. \u201EQOR\u2423Player\u201D lub \u201EApple\u2423Watch\u201D.";
// Tool tip of cbNBSphraseFix.
constexpr const char16_t *kTipNBSphraseFix =
    u"Gdy w\u00A0tekście występuje fraza z\u00A0listy, wielkość liter zmieniana jest na podaną na liście "
    u"(np. \u201Eqor player\u201D zmieniany jest na \u201EQOR\u2423Player\u201D).";
// Tool tip of cbRemoveNBS.
constexpr const char16_t *kTipRemoveNBS = u"Usuwa z\u00A0tekstu istniejące twarde spacje.";
// Tool tip of cbRemoveNBSpl.
constexpr const char16_t
    *kTipRemoveNBSpl = u"Usuwa tylko twarde spacje znajdujące się po literach ą, ć, ę, ł, ń, ó, ś, ź oraz\u00A0ż "
                       u"(małych i\u00A0wielkich).";
// Tool tip of cbWifiFix.
constexpr const char16_t *kTipWifiFix =
    u"Gdy w\u00A0tekście występuje fraza z\u00A0listy, wielkość liter zmieniana jest na podaną na liście "
    u"(np. \u201Ewi-fi\u201D zmieniane jest na \u201EWi\u2011Fi\u201D).";

// Shared caption of pbWIFI, pbWarning and pbNBSphrase.
constexpr const char16_t *kFrazy = u"Frazy\u2026";

// The members the kit's makers do not know: the text area with its own
// widget and fixed colours, the toolbar and the timer, armed here one second
// before its single firing.
Member *makeTextArea(ProgramWindow &, QWidget *parent, const ControlRow &)
{
    // The wrapper must hold a MainTextArea: myTextAreaWidget casts the wrapper's edit() back to
    // this type with a static_cast.
    auto *edit = new textarea::MainTextArea(parent);
    auto *area = new TextArea(edit);
    // The area beeps as the window does.
    edit->setBeep([] { mainwindow::beep(); });
    // Off here; refreshTextArea later switches it on or off from prefs::g.underlineMistakes.
    edit->setSpellChecking(false);
    // The separator above the area draws its line over the area's top row
    // (kControls): the text shows below it.
    edit->leaveTopRows(1);
    // applyAppearance changes only the window background and the title, so these colours hold in
    // either appearance.
    area->setBackgroundColor(Qt::white);
    area->setTextColor(Qt::black);
    return area;
}

// Parented to the window, so the window owns the timer; its Action event goes to
// timer_updateShow_Action.
Member *makeTimer(ProgramWindow &window, QWidget *, const ControlRow &)
{
    auto *timer = new Timer(&window);
    timer->setRunMode(1);
    // The period is in milliseconds: 1000 gives the one second.
    timer->setPeriod(1000);
    timer->setEnabled(true);
    return timer;
}

// The 28 controls in creation order. The three command buttons lie below the
// content area at every size and so never take the focus: a Tab out of the
// text area must not land on a button that cannot be seen.
// clang-format off
const ControlRow kControls[] = {
    {.name = "myTextArea", .make = makeTextArea, .place = {326, 52, 602, 390}, .locks = L|T|R|B, .tab = 0, .transparent = true},
    {.name = "pbDodajTwarde", .make = makeControl<PushButton>, .place = {457, 472, 87, 20}, .locks = R|B, .tab = 19, .enabled = false, .transparent = true, .text = u"Konwertuj", .takesFocus = false},
    {.name = "pbWklej", .make = makeControl<PushButton>, .place = {313, 472, 60, 20}, .locks = R|B, .tab = 17, .transparent = true, .text = u"Wklej", .takesFocus = false},
    {.name = "pbKopiuj", .make = makeControl<PushButton>, .place = {385, 472, 60, 20}, .locks = R|B, .tab = 18, .transparent = true, .text = u"Kopiuj", .takesFocus = false},
    {.name = "canSidebar", .make = makeControl<Canvas>, .place = {0, 0, 326, 442}, .locks = L|T|B, .tab = 21, .transparent = true, .takesFocus = false, .keepsFont = true},
    {.name = "pbWIFI", .make = makeControl<PushButton>, .parent = "canSidebar", .place = {242, 248, 66, 20}, .tab = 0, .enabled = false, .text = kFrazy, .buttonStyle = 7, .font = FontRole::SmallSystem},
    {.name = "pbWarning", .make = makeControl<PushButton>, .parent = "canSidebar", .place = {242, 302, 66, 20}, .tab = 1, .enabled = false, .text = kFrazy, .buttonStyle = 7, .font = FontRole::SmallSystem},
    {.name = "pbNBSvar", .make = makeControl<PushButton>, .parent = "canSidebar", .place = {242, 118, 66, 20}, .tab = 2, .enabled = false, .text = u"Opcje\u2026", .buttonStyle = 7, .font = FontRole::SmallSystem},
    {.name = "pbNBSphrase", .make = makeControl<PushButton>, .parent = "canSidebar", .place = {242, 140, 66, 20}, .tab = 3, .enabled = false, .text = kFrazy, .buttonStyle = 7, .font = FontRole::SmallSystem},
    {.name = "cbWifiFix", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {36, 270, 184, 20}, .tab = 4, .enabled = false, .text = u"Poprawiaj także wielkość liter", .tip = kTipWifiFix, .font = FontRole::SmallSystem},
    {.name = "cbWIFI", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {19, 248, 225, 20}, .tab = 5, .text = u"Konwertuj łącznik na nierozdzielający", .font = FontRole::SmallSystem},
    {.name = "cbModify", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {19, 302, 201, 20}, .tab = 6, .text = u"Zastąp określone frazy", .font = FontRole::SmallSystem},
    {.name = "cbRemoveNBSpl", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {36, 216, 169, 20}, .tab = 7, .enabled = false, .text = u"Tylko po polskich znakach", .tip = kTipRemoveNBSpl, .font = FontRole::SmallSystem},
    {.name = "cbRemoveNBS", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {19, 194, 186, 20}, .tab = 8, .text = u"Usuń istniejące twarde spacje", .tip = kTipRemoveNBS, .font = FontRole::SmallSystem},
    {.name = "cbNBSvar", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {36, 118, 150, 20}, .tab = 9, .enabled = false, .text = u"Po zmiennych i tagach", .tip = kTipNBSvar, .font = FontRole::SmallSystem},
    {.name = "cbNBSphraseFix", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {57, 162, 186, 20}, .tab = 10, .enabled = false, .text = u"Poprawiaj także wielkość liter", .tip = kTipNBSphraseFix, .font = FontRole::SmallSystem},
    {.name = "cbNBSphrase", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {36, 140, 169, 20}, .tab = 11, .enabled = false, .text = u"W określonych frazach", .tip = kTipNBSphrase, .font = FontRole::SmallSystem},
    {.name = "cbNBSone", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {36, 74, 184, 20}, .tab = 12, .enabled = false, .text = u"Po wyrazach jednoliterowych", .font = FontRole::SmallSystem},
    {.name = "cbNBSnumbers", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {36, 96, 87, 20}, .tab = 13, .enabled = false, .text = u"Po cyfrach", .tip = kTipNBSnumbers, .font = FontRole::SmallSystem},
    {.name = "cbNBS", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {19, 52, 155, 20}, .tab = 14, .text = u"Dodaj twarde spacje", .font = FontRole::SmallSystem},
    {.name = "pbHelp", .make = makeControl<HelpButton>, .parent = "canSidebar", .place = {15, 403, 20, 20}, .locks = L|B, .tab = 15, .transparent = true, .keepsFont = true},
    {.name = "cbIgnoreHTML", .make = makeControl<CheckBox>, .parent = "canSidebar", .place = {19, 334, 286, 20}, .tab = 16, .text = u"Nie zmieniaj tekstu wewnątrz tagów HTML <\u2026>", .font = FontRole::SmallSystem},
    {.name = "canSeparator", .make = makeControl<Canvas>, .place = {326, 46, 602, 7}, .locks = L|T|R, .tab = 22, .transparent = true, .takesFocus = false, .keepsFont = true},
    {.name = "labTitle", .make = makeControl<Label>, .place = {347, 8, 336, 36}, .tab = 23, .text = u"Spinacz riraza", .takesFocus = false, .fontSize = 15, .bold = true, .textColour = 0x000000},
    {.name = "mainToolbar", .make = makeToolbar<toolMain>},
    {.name = "canDoIt", .make = makeControl<Canvas>, .place = {885, 13, 30, 30}, .locks = T|R, .tab = 24, .transparent = true, .keepsFont = true},
    {.name = "timer_updateShow", .make = makeTimer},
    {.name = "canRemove", .make = makeControl<Canvas>, .place = {850, 13, 30, 30}, .locks = T|R, .tab = 25, .transparent = true, .keepsFont = true},
};
// clang-format on

} // namespace

// ---- The handlers ----------------------------------------------------------------

namespace {

// The 46 handlers, grouped by control in creation order.
// clang-format off
const HandlerRow<winMain> kHandlers[] = {
    handle<&TextArea::TextChanged, &winMain::myTextArea_TextChanged>("myTextArea", "TextChanged"),
    handle<&TextArea::Opening, &winMain::myTextArea_Opening>("myTextArea", "Opening"),
    handle<&PushButton::Pressed, &winMain::pbDodajTwarde_Pressed>("pbDodajTwarde", "Pressed"),
    handle<&PushButton::Pressed, &winMain::pbWklej_Pressed>("pbWklej", "Pressed"),
    handle<&PushButton::Pressed, &winMain::pbKopiuj_Pressed>("pbKopiuj", "Pressed"),
    handle<&Canvas::Paint, &winMain::canSidebar_Paint>("canSidebar", "Paint"),
    handle<&Canvas::MouseDown, &winMain::canSidebar_MouseDown>("canSidebar", "MouseDown"),
    handle<&Canvas::MouseDrag, &winMain::canSidebar_MouseDrag>("canSidebar", "MouseDrag"),
    handle<&PushButton::Pressed, &winMain::pbWIFI_Pressed>("pbWIFI", "Pressed"),
    handle<&PushButton::Pressed, &winMain::pbWarning_Pressed>("pbWarning", "Pressed"),
    handle<&PushButton::Pressed, &winMain::pbNBSvar_Pressed>("pbNBSvar", "Pressed"),
    handle<&PushButton::Pressed, &winMain::pbNBSphrase_Pressed>("pbNBSphrase", "Pressed"),
    handle<&CheckBox::ValueChanged, &winMain::cbWifiFix_ValueChanged>("cbWifiFix", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbWifiFix_Opening>("cbWifiFix", "Opening"),
    handle<&CheckBox::ValueChanged, &winMain::cbWIFI_ValueChanged>("cbWIFI", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbWIFI_Opening>("cbWIFI", "Opening"),
    handle<&CheckBox::ValueChanged, &winMain::cbModify_ValueChanged>("cbModify", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbModify_Opening>("cbModify", "Opening"),
    handle<&CheckBox::ValueChanged, &winMain::cbRemoveNBSpl_ValueChanged>("cbRemoveNBSpl", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbRemoveNBSpl_Opening>("cbRemoveNBSpl", "Opening"),
    handle<&CheckBox::ValueChanged, &winMain::cbRemoveNBS_ValueChanged>("cbRemoveNBS", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbRemoveNBS_Opening>("cbRemoveNBS", "Opening"),
    handle<&CheckBox::ValueChanged, &winMain::cbNBSvar_ValueChanged>("cbNBSvar", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbNBSvar_Opening>("cbNBSvar", "Opening"),
    handle<&CheckBox::ValueChanged, &winMain::cbNBSphraseFix_ValueChanged>("cbNBSphraseFix", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbNBSphraseFix_Opening>("cbNBSphraseFix", "Opening"),
    handle<&CheckBox::ValueChanged, &winMain::cbNBSphrase_ValueChanged>("cbNBSphrase", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbNBSphrase_Opening>("cbNBSphrase", "Opening"),
    handle<&CheckBox::ValueChanged, &winMain::cbNBSone_ValueChanged>("cbNBSone", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbNBSone_Opening>("cbNBSone", "Opening"),
    handle<&CheckBox::ValueChanged, &winMain::cbNBSnumbers_ValueChanged>("cbNBSnumbers", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbNBSnumbers_Opening>("cbNBSnumbers", "Opening"),
    handle<&CheckBox::ValueChanged, &winMain::cbNBS_ValueChanged>("cbNBS", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbNBS_Opening>("cbNBS", "Opening"),
    handle<&HelpButton::Pressed, &winMain::pbHelp_Pressed>("pbHelp", "Pressed"),
    handle<&CheckBox::ValueChanged, &winMain::cbIgnoreHTML_ValueChanged>("cbIgnoreHTML", "ValueChanged"),
    handle<&CheckBox::Opening, &winMain::cbIgnoreHTML_Opening>("cbIgnoreHTML", "Opening"),
    handle<&Canvas::Paint, &winMain::canSeparator_Paint>("canSeparator", "Paint"),
    handle<&toolMain::Pressed, &winMain::mainToolbar_Pressed>("mainToolbar", "Pressed"),
    handle<&Canvas::Paint, &winMain::canDoIt_Paint>("canDoIt", "Paint"),
    handle<&Canvas::MouseDown, &winMain::canDoIt_MouseDown>("canDoIt", "MouseDown"),
    handle<&Canvas::Pressed, &winMain::canDoIt_Pressed>("canDoIt", "Pressed"),
    handle<&Timer::Action, &winMain::timer_updateShow_Action>("timer_updateShow", "Action"),
    handle<&Canvas::Paint, &winMain::canRemove_Paint>("canRemove", "Paint"),
    handle<&Canvas::MouseDown, &winMain::canRemove_MouseDown>("canRemove", "MouseDown"),
    handle<&Canvas::Pressed, &winMain::canRemove_Pressed>("canRemove", "Pressed"),
};
// clang-format on

} // namespace

// ---- The window ------------------------------------------------------------------

namespace {

// A QPointer reads as null once the window is deleted, so instance() never hands out a dangling
// window.
QPointer<winMain> g_instance;

// Names the window events this class handles; each word matches a method below, e.g. Opening goes
// to Event_Opening and CancelClosing goes to Event_CancelClosing.
constexpr HandledEvents kHandledEvents{"winMain", "Layout CreateControls Opening Closing Moved CancelClosing Resizing"};

} // namespace

// The content area gets its design size before the controls are built, so the rows' places in
// kControls apply to the 928×442 area they were laid out for.
winMain::winMain() : ProgramWindow(kHandledEvents)
{
    Layout();
    CreateControls();
}

winMain::~winMain() = default;

winMain *winMain::instance()
{
    return sharedInstance(g_instance, true);
}

void winMain::Layout()
{
    // The light background; in the dark appearance applyAppearance replaces it when the window
    // opens.
    setBackgroundColor(Qt::white);
    // The menu bar, which the window takes as it opens, too shows the
    // program's own font.
    setFont(uiFont(FontRole::System));
    // The limits are set before the size, so the design size is checked against the window's own
    // range.
    setContentLimits(kMinimumSize, kMaximumSize);
    setContentSize(kDesignSize);
    // An empty title; the large label labTitle shows the program's name inside the window.
    setWindowTitle(QString());
}

void winMain::CreateControls()
{
    // Only delegates; CreateControls0 does the building.
    CreateControls0();
}

void winMain::CreateControls0()
{
    // Rows are built in table order. canSidebar comes before every row that names it as parent, so
    // a child row always finds its parent already built.
    for (const ControlRow &row : kControls)
        buildControl(*this, row);
    // The run arrow and the remove cross are reached by Tab and act on
    // Space and Return as well.
    canDoIt().makePressable(QStringLiteral("Przetwórz tekst"));
    // The captions given here are the names these canvases carry for keyboard and accessibility
    // use; the tool tips come from the toolbar in Event_Opening.
    canRemove().makePressable(QStringLiteral("Usuń twarde spacje"));
    // Handlers are attached only after every row is built, because each HandlerRow finds its
    // control by name.
    attachHandlers(*this, kHandlers);
}

// ---- Accessors -------------------------------------------------------------------

#define ACCESSOR(Kind, control)                                                                                        \
    Kind &winMain::control() const                                                                                     \
    {                                                                                                                  \
        return find<Kind>(QStringLiteral(#control));                                                                   \
    }
// Each accessor looks its control up by name on every call, so the name in the macro must equal
// the row's .name in kControls exactly. A renamed row needs a renamed accessor.
ACCESSOR(TextArea, myTextArea)
ACCESSOR(PushButton, pbDodajTwarde)
ACCESSOR(PushButton, pbWklej)
ACCESSOR(PushButton, pbKopiuj)
ACCESSOR(Canvas, canSidebar)
ACCESSOR(PushButton, pbWIFI)
ACCESSOR(PushButton, pbWarning)
ACCESSOR(PushButton, pbNBSvar)
ACCESSOR(PushButton, pbNBSphrase)
ACCESSOR(CheckBox, cbWifiFix)
ACCESSOR(CheckBox, cbWIFI)
ACCESSOR(CheckBox, cbModify)
ACCESSOR(CheckBox, cbRemoveNBSpl)
ACCESSOR(CheckBox, cbRemoveNBS)
ACCESSOR(CheckBox, cbNBSvar)
ACCESSOR(CheckBox, cbNBSphraseFix)
ACCESSOR(CheckBox, cbNBSphrase)
ACCESSOR(CheckBox, cbNBSone)
ACCESSOR(CheckBox, cbNBSnumbers)
ACCESSOR(CheckBox, cbNBS)
ACCESSOR(HelpButton, pbHelp)
ACCESSOR(CheckBox, cbIgnoreHTML)
ACCESSOR(Canvas, canSeparator)
ACCESSOR(Label, labTitle)
ACCESSOR(toolMain, mainToolbar)
ACCESSOR(Canvas, canDoIt)
ACCESSOR(Timer, timer_updateShow)
ACCESSOR(Canvas, canRemove)
#undef ACCESSOR

#define MENU_ITEM(accessor, name)                                                                                      \
    MenuItem *winMain::accessor() const                                                                                \
    {                                                                                                                  \
        return menuItem(QStringLiteral(name));                                                                         \
    }
MENU_ITEM(PomocMenu, "PomocMenu")
MENU_ITEM(UntitledSeparator2, "UntitledSeparator2")
MENU_ITEM(PomocSprawdźczyjestnowawersja, "PomocSprawdźczyjestnowawersja")
MENU_ITEM(PomocWyślijuwagioSpinaczuriraza, "PomocWyślijuwagio\u00A0Spinaczuriraza")
MENU_ITEM(PomocPomocRovoveririraza, "PomocPomocRovoveririraza")
MENU_ITEM(EditMenu, "EditMenu")
MENU_ITEM(EditSelectAll, "EditSelectAll")
MENU_ITEM(EditSeparator2, "EditSeparator2")
MENU_ITEM(EditClear, "EditClear")
MENU_ITEM(EditPaste, "EditPaste")
MENU_ITEM(EditCopy, "EditCopy")
MENU_ITEM(EditCut, "EditCut")
MENU_ITEM(EditSeparator1, "EditSeparator1")
MENU_ITEM(EditUndo, "EditUndo")
MENU_ITEM(FileMenu, "FileMenu")
MENU_ITEM(PlikWyzerujustawienia, "PlikWyzerujustawienia\u2026")
MENU_ITEM(UntitledSeparator1, "UntitledSeparator1")
MENU_ITEM(PlikPreferencje, "PlikPreferencje")
MENU_ITEM(UntitledSeparator0, "UntitledSeparator0")
MENU_ITEM(PlikZamknijokno, "PlikZamknijokno")
MENU_ITEM(UntitledSeparator, "UntitledSeparator")
MENU_ITEM(PlikOtwórzSpinaczriraza, "PlikOtwórzSpinaczriraza")
MENU_ITEM(UntitledSeparator3, "UntitledSeparator3")
MENU_ITEM(PlikSpinaczriraza, "PlikSpinaczriraza\u2026")
MENU_ITEM(UntitledSeparator4, "UntitledSeparator4")
MENU_ITEM(PlikZakończSpinaczriraza, "PlikZakończSpinaczriraza")
#undef MENU_ITEM

MenuItem *winMain::menuItem(const QString &name) const
{
    // The menu bar is taken as the window opens, so before that every menu accessor throws instead
    // of returning null.
    if (!menuBarWidget())
        throw rt::NilObjectException("the main window has no menu bar");
    // The lookup uses the item's exact name. Some names carry characters that the accessor's
    // identifier drops, e.g. PlikWyzerujustawienia looks up a name that ends in an ellipsis.
    return MainMenuBar::lookupShownIn(menuBarWidget(), name);
}

textarea::MainTextArea &winMain::myTextAreaWidget() const
{
    // Safe only because makeTextArea always hands the TextArea a MainTextArea.
    return *static_cast<textarea::MainTextArea *>(myTextArea().edit());
}

// ---- Opening and the window's events ---------------------------------------------

namespace {

// The side bar's and the separator's lines: light grey, black in the dark
// appearance.
constexpr QRgb kLineLight = 0xDDDDDD;
// Lines drawn with this colour use pure black in the dark appearance.
constexpr QRgb kLineDark = 0x000000;

// Read at each paint, so a change of appearance shows as soon as odświeżWygląd repaints the two
// canvases.
QColor lineColour()
{
    return QColor::fromRgb(theApp().trybCiemny ? kLineDark : kLineLight);
}

} // namespace

// A replaceable std::function that rings the system bell by default; the text area and a failed
// copy both call it.
std::function<void()> mainwindow::beep = [] { QApplication::beep(); };

void winMain::Event_Opening()
{
    // Placement of the content area, handed to AES so the window opens where it was last placed.
    AES::ContentPlacement placement(*this, true);
    AES::wind_open(placement, AES::kWinMain);
    // Stays true while the window is open; Event_Closing sets it back to false.
    theApp().okno_otwarte = true;

    // The text area draws its markers itself (MainTextArea); the appearance
    // follows. Linux has no unified title bar to hold the toolbar: the window
    // goes without it, is moved by its background, and the run and remove
    // canvases carry the toolbar's commands and their tool tips.
    applyAppearance();
    // The toolbar stays built so that its buttons' tool tips can be copied below. Its Pressed
    // handler stays attached, but while it is hidden the canvases carry its commands.
    mainToolbar().setVisible(false);
    FullDrag::applyToWindow(this, {canDoIt().widget(), canRemove().widget()});
    // toolMain's constructor runs Constructor, so both buttons exist by now and these pointers are
    // set.
    canRemove().setTooltip(mainToolbar().toolREMOVE->Tooltip());
    canDoIt().setTooltip(mainToolbar().toolDOIT->Tooltip());

    // Event_Resizing applies the small size to the help button again at each resize.
    AES::setControlSize(pbHelp().widget(), AES::NSControlSize::Small);

    // Each box from its setting, parents before their dependants and the
    // master box first: its handlers set up the enabled states, and a
    // ticked joining option ticks the master box again.
    cbNBS().setValue(prefs::g.addNonBreakingSpaces);
    cbNBSone().setValue(prefs::g.spinajZnaki);
    cbRemoveNBS().setValue(prefs::g.usuwajTwardeSpacje);
    cbRemoveNBSpl().setValue(prefs::g.onlyAfterOgonki);
    cbNBSphrase().setValue(prefs::g.zawszeŁącz);
    cbNBSnumbers().setValue(prefs::g.afterNumbers);
    cbNBSvar().setValue(prefs::g.afterVariables);
    cbNBSphraseFix().setValue(prefs::g.fixCase);
    cbWIFI().setValue(prefs::g.nonbreakingHyphen);
    cbWifiFix().setValue(prefs::g.fixWifiCase);
    cbModify().setValue(prefs::g.modifyPhrases);
    cbIgnoreHTML().setValue(prefs::g.ignoreHTML);

    // The text area takes its font size and spell checking from prefs only now that prefs are
    // read.
    refreshTextArea();
}

// Saves the placement through wind_close and returns false in every case; okno_otwarte is cleared
// separately in Event_Closing.
bool winMain::Event_CancelClosing(bool)
{
    const AES::ContentPlacement placement(*this, true);
    AES::wind_close(placement, AES::kWinMain);
    return false;
}

void winMain::Event_Closing()
{
    theApp().okno_otwarte = false;
}

// Each move reports the new placement, so it is stored without waiting for the window to close.
void winMain::Event_Moved()
{
    AES::wind_moved(AES::ContentPlacement(*this, true), AES::kWinMain);
}

// A resize reports the placement as a move does.
void winMain::Event_Resizing()
{
    AES::setControlSize(pbHelp().widget(), AES::NSControlSize::Small);
    AES::wind_resized(AES::ContentPlacement(*this, true), AES::kWinMain);
}

void winMain::timer_updateShow_Action(Timer &)
{
    // From now on a newer version found later is shown by the application.
    App &app = theApp();
    // Set before the check below, so from this moment a version found later is shown by the
    // application and not by this handler.
    app.noticeTimerFired = true;
    if (App::jestNowaWersja)
        app.showNewVersionNotice();
}

// ---- Appearance ------------------------------------------------------------------

void winMain::applyAppearance()
{
    // Light: the white of the layout with a black title. Dark: the palette's
    // own window colours, so the side bar's captions and the title stay
    // readable; the text area keeps its white page and its blue markers.
    const bool dark = theApp().trybCiemny;
    // The palette is read at each call, so odświeżWygląd picks up a change of the system colours.
    const QPalette system = QApplication::palette();
    setBackgroundColor(dark ? system.color(QPalette::Window) : QColor(Qt::white));
    labTitle().setTextColor(dark ? system.color(QPalette::WindowText) : QColor(Qt::black));
}

// Call on a change of appearance: the window colours are applied again, and both line canvases
// repaint with the new lineColour.
void winMain::odświeżWygląd()
{
    applyAppearance();
    canSeparator().Refresh();
    canSidebar().Refresh();
}

void winMain::canSidebar_Paint(Canvas &canvas, Graphics &g, const std::vector<QRect> &)
{
    g.setDrawingColor(lineColour());
    g.setPenSize(1);
    // x is Width−1 so that the line falls inside the canvas: the 326-wide side bar draws at x=325,
    // from the top row to the bottom row.
    g.DrawLine(canvas.Width() - 1, 0, canvas.Width() - 1, canvas.Height() - 1);
}

void winMain::canSeparator_Paint(Canvas &canvas, Graphics &g, const std::vector<QRect> &)
{
    g.setDrawingColor(lineColour());
    g.setPenSize(1);
    // The bottom row is Height−1. For the 7-high separator at y=46, that is y=52 in the window,
    // the text area's top row, which leaveTopRows(1) keeps free of text.
    g.DrawLine(0, canvas.Height() - 1, canvas.Width(), canvas.Height() - 1);
}

// Does nothing and returns false; the row's handler in kHandlers points here.
bool winMain::canSidebar_MouseDown(Canvas &, std::int64_t, std::int64_t)
{
    return false;
}
void winMain::canSidebar_MouseDrag(Canvas &, std::int64_t, std::int64_t) {}

// ---- Text area -------------------------------------------------------------------

QString winMain::areaText() const
{
    // The whole text, whatever the selection.
    return myTextAreaWidget().text();
}

// The caller passes the text it read as before, so nothing is read twice. Example: a remove on a
// text without hard spaces returns an equal string and leaves the area and its Undo untouched.
void winMain::setAreaText(const QString &before, const QString &text)
{
    // A result that changes nothing is no step of Undo: the next Undo takes
    // back what the user did last, and Redo keeps what it would bring again.
    if (text == before)
        return;
    // The user's own command: its step is kept as any edit's.
    myTextAreaWidget().replaceText(text);
}

void winMain::refreshTextArea()
{
    textarea::MainTextArea &area = myTextAreaWidget();
    // The font size is converted to double because the area takes its size as a double.
    area.setFontSize(static_cast<double>(prefs::g.fontSize));
    area.setSpellChecking(prefs::g.underlineMistakes);
    // Repaints the visible page, so the new font and markers show at once.
    area.viewport()->update();
}

void winMain::myTextArea_Opening(TextArea &)
{
    myTextAreaWidget().setSpellChecking(false);
}

// Convert and copy follow whether the area holds any text; paste stays as it is, since it needs
// none.
void winMain::myTextArea_TextChanged(TextArea &)
{
    if (!myTextAreaWidget().isEmpty()) {
        pbDodajTwarde().setEnabled(true);
        pbKopiuj().setEnabled(true);
    } else {
        pbKopiuj().setEnabled(false);
        pbDodajTwarde().setEnabled(false);
    }
}

// ---- Run, remove, paste and copy ---------------------------------------------------

void winMain::runAction()
{
    // In its turn among what the user does in the text (MainTextArea::act).
    myTextAreaWidget().act([this] { runNow(); });
}

// Queued the same way as runAction, so a remove waits for the user's earlier edits.
void winMain::removeAction()
{
    myTextAreaWidget().act([this] { removeNow(); });
}

// Runs in the act queue. The size test picks the path, and small texts are converted at once on
// the UI thread.
void winMain::runNow()
{
    // The whole text, whatever is selected; written back in one undoable
    // step and only once the engine has answered. A large text is made and
    // converted away from the UI thread.
    if (textarea::worthBuildingAway(*myTextAreaWidget().document())) {
        // convertAway ends in changeAway, which may call runNow again if the text is edited while
        // the pool thread works.
        convertAway();
        return;
    }
    const QString before = areaText();
    // setAreaText skips the write when zepnijZnaki returns the text unchanged.
    setAreaText(before, theApp().zepnijZnaki(before));
}

// The conversion is taken from the app's settings with an empty text; the real text is put in on
// the pool thread. One shared object serves work and finish; work runs first on the pool thread,
// and finish runs after it on the main thread.
void winMain::convertAway()
{
    auto conversion = std::make_shared<App::Conversion>(theApp().conversionOf(QString()));
    changeAway([this] { runNow(); },
               [conversion](const QString &before) {
                   conversion->text = before;
                   conversion->run();
                   // True only when the conversion produced a result that differs from the input,
                   // so an unchanged text never becomes an Undo step.
                   return conversion->result && conversion->resultText != before;
               },
               [conversion] { return theApp().keep(std::move(*conversion)); });
}

// Runs work on a pool thread, then finish on the main thread. The result goes in only if the area
// still shows the same document at the same revision; otherwise again starts the whole command
// over on the current text.
void winMain::changeAway(std::function<void()> again, std::function<bool(const QString &before)> work,
                         std::function<QString()> finish)
{
    // What the user does meanwhile waits for the result.
    textarea::MainTextArea &area = myTextAreaWidget();
    // The returned function is called later on the pool thread, so the text is taken off the UI
    // thread.
    std::function<QString()> makeBefore = area.textLater();
    // Each hold is matched by a release below on every path where the window still exists: on
    // failure and on success.
    area.hold();
    m_convertedDocument = area.document();
    // The document and its revision are recorded so that the main thread can tell whether the text
    // changed during the work.
    m_convertedRevision = m_convertedDocument->revision();
    // The pool thread may outlive the window; the QPointer lets the main thread see that and stop.
    const QPointer<winMain> self(this);
    std::function<void()> convert = [makeBefore = std::move(makeBefore), again = std::move(again),
                                     work = std::move(work), finish = std::move(finish), self] {
        std::exception_ptr failure;
        bool changes = false;
        try {
            changes = work(makeBefore());
        } catch (...) {
            // Any exception is carried to the main thread and rethrown there, so the pool thread
            // never ends with an uncaught exception.
            failure = std::current_exception();
        }
        // Posted to the application object, so the rest runs on the main thread, where the area
        // may be touched.
        platform::runOn(QCoreApplication::instance(), [again, finish, self, failure, changes] {
            desktop::guarded("winMain.convertAway", [&] {
                // Runs before the window check, so finish is called even after the window has
                // closed or the work has failed; convertAway's conversion reaches theApp().keep in
                // every case.
                const QString result = finish();
                if (!self)
                    return;
                textarea::MainTextArea &area = self->myTextAreaWidget();
                if (failure) {
                    // Released first, so a failure never leaves the area holding the user's later
                    // edits.
                    area.release();
                    std::rethrow_exception(failure);
                }
                // The result goes in ahead of what the user did meanwhile;
                // a text changed by other means is changed again. A result
                // that changes nothing is no step of Undo.
                const QTextDocument *now = area.document();
                // Either a swapped document or a new revision counts as an edit, e.g. a key typed
                // during the work raises the revision, and the command runs again rather than
                // overwrite that key.
                const bool edited = now != self->m_convertedDocument || now->revision() != self->m_convertedRevision;
                // The choice is made inside release, so it takes effect ahead of the edits that
                // waited during the hold.
                area.release([&] {
                    if (edited)
                        again();
                    else if (changes)
                        area.replaceText(result);
                });
            });
        });
    };
    // Only the work runs on the pool; everything that touches the window is posted back to the
    // main thread.
    platform::runOnPool(std::move(convert));
}

// Coalesces texts arriving from outside. Example: three texts arrive before the queue runs; the
// first queues one act, the next two overwrite the waiting string, and only the third goes into
// the area.
void winMain::takeTextFromOutside(const QString &text)
{
    // lock succeeds only while the queued lambda still holds its shared_ptr, that is, until it has
    // run.
    if (const std::shared_ptr<QString> waiting = m_outsideWaiting.lock()) {
        *waiting = text;
        return;
    }
    auto outside = std::make_shared<QString>(text);
    m_outsideWaiting = outside;
    myTextAreaWidget().act([this, outside] {
        // Reset first, so a text arriving from now on queues a new act instead of writing into one
        // already applied.
        m_outsideWaiting.reset();
        // exchange empties the shared string, so its memory is not kept while the lambda lives on.
        textarea::replaceWithinUndoBudget(myTextAreaWidget(), std::exchange(*outside, QString()));
    });
}

namespace {
// Takes the text by value and returns the changed copy. With entities set, only the literal
// "&nbsp;" is replaced ("a&nbsp;b" becomes "a b") and U+00A0 characters stay; without it, each
// U+00A0 becomes a plain space.
QString withoutHardSpaces(QString text, bool entities)
{
    if (entities)
        text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "), Qt::CaseSensitive);
    else
        text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}
} // namespace

// Runs in the act queue, as runNow does, and is passed to changeAway as its own again.
void winMain::removeNow()
{
    // A large text is made and changed away from the UI thread, as a run's is.
    const bool entities = prefs::g.używajNBSP;
    // Small texts are changed at once on the UI thread.
    if (!textarea::worthBuildingAway(*myTextAreaWidget().document())) {
        const QString before = areaText();
        setAreaText(before, withoutHardSpaces(before, entities));
        return;
    }
    // Written by work on the pool thread and moved out by finish on the main thread, which runs
    // only after work.
    auto result = std::make_shared<QString>();
    changeAway([this] { removeNow(); },
               [result, entities](const QString &before) {
                   *result = withoutHardSpaces(before, entities);
                   // An unchanged text reports no changes, so no Undo step is made.
                   return *result != before;
               },
               [result] { return std::move(*result); });
}

void winMain::doKopiujTekst()
{
    // In its turn, after what the user did before it.
    myTextAreaWidget().act([this] {
        // A false result from the copy rings the bell through mainwindow::beep.
        if (!myTextAreaWidget().copyAllOrSelection())
            mainwindow::beep();
    });
}

void winMain::pbDodajTwarde_Pressed(PushButton &)
{
    runAction();
}
// Paste goes straight to the area and is not queued through act.
void winMain::pbWklej_Pressed(PushButton &)
{
    myTextAreaWidget().paste();
}
void winMain::pbKopiuj_Pressed(PushButton &)
{
    doKopiujTekst();
}

// The picture is drawn scaled to the whole canvas, e.g. to 30×30 for canDoIt and canRemove. A null
// picture is logged and nothing is drawn.
void winMain::paintPicture(Canvas &canvas, Graphics &g, const QPixmap &picture, const char *missingMessage)
{
    if (picture.isNull()) {
        GEMDOS::DebugLog(QString::fromUtf8(missingMessage), false);
        return;
    }
    g.DrawPicture(picture, 0, 0, canvas.Width(), canvas.Height(), 0, 0, picture.width(), picture.height());
}

void winMain::canDoIt_Paint(Canvas &canvas, Graphics &g, const std::vector<QRect> &)
{
    paintPicture(canvas, g, icon_doit(), "canDoit.paint: to nie powinno wystąpić!");
}

void winMain::canRemove_Paint(Canvas &canvas, Graphics &g, const std::vector<QRect> &)
{
    paintPicture(canvas, g, icon_x(), "canRemove.paint: to nie powinno wystąpić!");
}

// A mouse press runs the command at once; canDoIt_Pressed covers the keyboard path set up by
// makePressable.
bool winMain::canDoIt_MouseDown(Canvas &, std::int64_t, std::int64_t)
{
    GEMDOS::DebugLog(QStringLiteral("canDoit: nibyklinięcie"), false);
    runAction();
    return false;
}

// As canDoIt_MouseDown, for removing hard spaces.
bool winMain::canRemove_MouseDown(Canvas &, std::int64_t, std::int64_t)
{
    GEMDOS::DebugLog(QStringLiteral("canRemove: nibyklinięcie"), false);
    removeAction();
    return false;
}

// Reached by Space or Return once makePressable has made the canvas focusable.
void winMain::canDoIt_Pressed(Canvas &)
{
    runAction();
}

void winMain::canRemove_Pressed(Canvas &)
{
    removeAction();
}

// The button is picked by Name(); a button with any other name does nothing.
void winMain::mainToolbar_Pressed(toolMain &, ToolbarButton &item)
{
    const QString name = item.Name();
    if (name == QLatin1String("toolDOIT"))
        runAction();
    else if (name == QLatin1String("toolREMOVE"))
        removeAction();
}

// ---- Side bar --------------------------------------------------------------------

void winMain::cbNBS_ValueChanged(CheckBox &box)
{
    // The four sub-boxes always follow the master box. cbNBSphraseFix, pbNBSvar and pbNBSphrase
    // follow it only while their own box is ticked; otherwise they keep the state that their box's
    // handler gave them.
    const bool v = box.Value();
    cbNBSone().setEnabled(v);
    cbNBSnumbers().setEnabled(v);
    cbNBSvar().setEnabled(v);
    cbNBSphrase().setEnabled(v);
    if (cbNBSphrase().Value())
        cbNBSphraseFix().setEnabled(v);
    if (cbNBSvar().Value())
        pbNBSvar().setEnabled(v);
    if (cbNBSphrase().Value())
        pbNBSphrase().setEnabled(v);
    prefs::g.addNonBreakingSpaces = v;
}

// Ticking a sub-option ticks the master box too, but unticking leaves the master box as it is.
void winMain::cbNBSone_ValueChanged(CheckBox &box)
{
    prefs::g.spinajZnaki = box.Value();
    if (box.Value())
        cbNBS().setValue(true);
}

void winMain::cbNBSnumbers_ValueChanged(CheckBox &box)
{
    prefs::g.afterNumbers = box.Value();
    if (box.Value())
        cbNBS().setValue(true);
}

// The options button follows its box, whatever the master box's state.
void winMain::cbNBSvar_ValueChanged(CheckBox &box)
{
    prefs::g.afterVariables = box.Value();
    pbNBSvar().setEnabled(box.Value());
    if (box.Value())
        cbNBS().setValue(true);
}

// The phrase list button and the case fix both follow this box.
void winMain::cbNBSphrase_ValueChanged(CheckBox &box)
{
    prefs::g.zawszeŁącz = box.Value();
    pbNBSphrase().setEnabled(box.Value());
    cbNBSphraseFix().setEnabled(box.Value());
    if (box.Value())
        cbNBS().setValue(true);
}

void winMain::cbNBSphraseFix_ValueChanged(CheckBox &box)
{
    prefs::g.fixCase = box.Value();
}

// The Polish-letters box is enabled only with its parent; its value is kept when it is disabled.
void winMain::cbRemoveNBS_ValueChanged(CheckBox &box)
{
    prefs::g.usuwajTwardeSpacje = box.Value();
    cbRemoveNBSpl().setEnabled(box.Value());
}

void winMain::cbRemoveNBSpl_ValueChanged(CheckBox &box)
{
    prefs::g.onlyAfterOgonki = box.Value();
}

// The phrases button and the case fix follow this box.
void winMain::cbWIFI_ValueChanged(CheckBox &box)
{
    pbWIFI().setEnabled(box.Value());
    prefs::g.nonbreakingHyphen = box.Value();
    cbWifiFix().setEnabled(box.Value());
}

void winMain::cbWifiFix_ValueChanged(CheckBox &box)
{
    prefs::g.fixWifiCase = box.Value();
}

// The phrases button follows this box.
void winMain::cbModify_ValueChanged(CheckBox &box)
{
    prefs::g.modifyPhrases = box.Value();
    pbWarning().setEnabled(box.Value());
}

void winMain::cbIgnoreHTML_ValueChanged(CheckBox &box)
{
    prefs::g.ignoreHTML = box.Value();
}

// Each box takes the small control size when it opens.
#define SMALL_WHEN_OPENING(box)                                                                                        \
    void winMain::box##_Opening(CheckBox &b)                                                                           \
    {                                                                                                                  \
        AES::setControlSize(b.widget());                                                                               \
    }
// Generates the twelve _Opening handlers that kHandlers names; the pattern box##_Opening must
// match those names.
SMALL_WHEN_OPENING(cbWifiFix)
SMALL_WHEN_OPENING(cbWIFI)
SMALL_WHEN_OPENING(cbModify)
SMALL_WHEN_OPENING(cbRemoveNBSpl)
SMALL_WHEN_OPENING(cbRemoveNBS)
SMALL_WHEN_OPENING(cbNBSvar)
SMALL_WHEN_OPENING(cbNBSphraseFix)
SMALL_WHEN_OPENING(cbNBSphrase)
SMALL_WHEN_OPENING(cbNBSone)
SMALL_WHEN_OPENING(cbNBSnumbers)
SMALL_WHEN_OPENING(cbNBS)
SMALL_WHEN_OPENING(cbIgnoreHTML)
#undef SMALL_WHEN_OPENING

// The editor buttons open their sheets on this window; what a sheet changes
// it writes into prefs itself.
void winMain::showSheet(const std::function<QWidget *()> &accessor, const char *name)
{
    // Shows the sheet returned by the accessor and does nothing when seamWindow returns null.
    App &app = theApp();
    QWidget *sheet = seamWindow(accessor, name);
    if (!sheet)
        return;
    // The app's showModal hook is used when set; otherwise the sheet is shown on this window
    // through showAsSheet.
    if (app.windows.showModal)
        app.windows.showModal(sheet, this);
    else
        platform::showAsSheet(sheet, this);
}

// Opens the variables sheet, which cbNBSvar enables.
void winMain::pbNBSvar_Pressed(PushButton &)
{
    showSheet(theApp().windows.winVariables, "winVariables");
}
// Opens the phrase list sheet, which cbNBSphrase enables.
void winMain::pbNBSphrase_Pressed(PushButton &)
{
    showSheet(theApp().windows.winPhrase, "winPhrase");
}
// Opens the sheet enabled by cbWIFI.
void winMain::pbWIFI_Pressed(PushButton &)
{
    showSheet(theApp().windows.winWiFi, "winWiFi");
}
// Opens the sheet enabled by cbModify.
void winMain::pbWarning_Pressed(PushButton &)
{
    showSheet(theApp().windows.winModify, "winModify");
}

void winMain::pbHelp_Pressed(HelpButton &)
{
    // Opens the help page named "window".
    showHelpPage(QStringLiteral("window"));
}
