/*
 * Builds the placeholder sheet from two tables, kControls for its controls and kHandlers for the
 * events it takes, and keeps prefs.varA and prefs.varB in step with its boxes. Opening copies varA
 * into cbXcode and varB into cbJava. Each box change writes its setting at once, so prefs already
 * hold the boxes' state before OK or Anuluj is pressed. OK writes both settings again, applies the
 * both-off rule and closes; Anuluj only closes, and the Closing event applies the rule once more.
 * Keys go to pressForDialogKey before the base handler.
 */
#include "winVariables.h"

#include "platform/Sheet.h"
#include "app/ShellWindows.h"
#include "main_window/winMain.h"
#include "settings/fixedHelpButton.h"
#include "settings/prefs.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

using namespace platform;

namespace {

// The content size, fixed in Layout. The table places controls against it: OK at x 400 plus width
// 80 ends at 480, and y 206 plus 20 ends at 226, which leaves 20 pixels to the right and bottom
// edges.
constexpr QSize kDesignSize(500, 246);

// One-letter lock masks for the .locks fields. R|B on pbOK and pbCancel ties them to the
// bottom-right corner; L|B on pbHelp ties it to the bottom-left.
constexpr unsigned L = LockLeft, T = LockTop, R = LockRight, B = LockBottom;
constexpr QRgb kGrey = 0x929292; // red, green and blue 146

// The thirteen controls in creation order. U+00A0 follows the one-letter
// words "w" and "i" and joins "znak"/"znaku" to the sign after it; U+2026 is
// the ellipsis. The "<...>" option lies outside the sheet, hidden and off:
// nothing reads it.
// clang-format off
const ControlRow kControls[] = {
    {.name = "pbOK", .make = makeControl<PushButton>, .place = {400, 206, 80, 20}, .locks = R|B, .tab = 9, .text = u"OK", .isDefault = true},
    {.name = "pbCancel", .make = makeControl<PushButton>, .place = {308, 206, 80, 20}, .locks = R|B, .tab = 8, .text = u"Anuluj"},
    {.name = "labInfo", .make = makeControl<Label>, .place = {20, 20, 460, 36}, .locks = L|T|R, .tab = 0, .text = u"Zaznacz rodzaje zapisu zmiennych, po których odstęp ma być zastępowany twardą spacją:", .multiline = true},
    {.name = "pbHelp", .make = makeControl<HelpButton>, .place = {20, 206, 20, 20}, .locks = L|B, .tab = 7, .transparent = true, .keepsFont = true},
    {.name = "cbJava", .make = makeControl<CheckBox>, .place = {20, 136, 249, 20}, .tab = 4, .text = u"Dowolny ciąg znaków wewnątrz {\u2026}"},
    {.name = "cbXcode", .make = makeControl<CheckBox>, .place = {20, 68, 202, 20}, .tab = 1, .text = u"Dowolny ciąg znaków po %"},
    {.name = "Label1", .make = makeControl<Label>, .place = {318, 136, 162, 20}, .locks = T|R, .tab = 5, .text = u"{1}, {var}, ${number} itp.", .align = Qt::AlignRight, .textColour = kGrey},
    {.name = "Label2", .make = makeControl<Label>, .place = {217, 68, 263, 20}, .locks = T|R, .tab = 2, .text = u"%s, %number, %(var), %@, %1$@ itp.", .align = Qt::AlignRight, .textColour = kGrey},
    {.name = "cbHTML", .make = makeControl<CheckBox>, .place = {-171, 392, 249, 20}, .tab = 10, .enabled = false, .visible = false, .text = u"Dowolny ciąg znaków wewnątrz <\u2026>"},
    {.name = "Label3", .make = makeControl<Label>, .place = {141, 392, 148, 20}, .locks = T|R, .tab = 11, .text = u"<var>, $<variable> itp.", .align = Qt::AlignRight, .textColour = kGrey},
    {.name = "Label4", .make = makeControl<Label>, .place = {41, 92, 439, 32}, .locks = L|T|R, .tab = 3, .text = u"Twarda spacja będzie wstawiana w\u00A0miejscu pierwszej spacji po ciągu dowolnych znaków znajdujących się po znaku\u00A0%.", .font = FontRole::SmallSystem, .multiline = true},
    {.name = "Label5", .make = makeControl<Label>, .place = {41, 160, 439, 32}, .locks = L|T|R, .tab = 6, .text = u"Twarda spacja będzie wstawiana w\u00A0miejscu spacji znajdującej się bezpośrednio po zamkniętej klamrze, " u"przed którą jest ciąg dowolnych znaków i\u00A0otwarta klamra. ", .font = FontRole::SmallSystem, .multiline = true},
    {.name = "Label6", .make = makeControl<Label>, .place = {-150, 416, 439, 32}, .locks = L|T|R, .tab = 12, .enabled = false, .visible = false, .text = u"Twarda spacja będzie wstawiana w\u00A0miejscu spacji znajdującej się po znaku\u00A0>, " u"przed którym jest ciąg dowolnych znaków i\u00A0znak\u00A0<. ", .font = FontRole::SmallSystem, .multiline = true},
};
// clang-format on

// clang-format off
const HandlerRow<winVariables> kHandlers[] = {
    handle<&PushButton::Pressed, &winVariables::pbOK_Pressed>("pbOK", "Pressed"),
    handle<&PushButton::Pressed, &winVariables::pbCancel_Pressed>("pbCancel", "Pressed"),
    handle<&NativeButton::Pressed, &winVariables::pbHelp_Pressed>("pbHelp", "Pressed"),
    handle<&CheckBox::ValueChanged, &winVariables::cbJava_ValueChanged>("cbJava", "ValueChanged"),
    handle<&CheckBox::ValueChanged, &winVariables::cbXcode_ValueChanged>("cbXcode", "ValueChanged"),
};
// clang-format on

QPointer<winVariables> g_instance;

// Names the window and the hooks it takes. Event_Opening and Event_Closing below are the last two;
// Moved and CancelClosing are not among them.
constexpr HandledEvents kHandledEvents{"winVariables", "Layout CreateControls Opening Closing"};

// Both placeholder kinds off: the main window's option "Po zmiennych i
// tagach" goes off too, through its own box and handler.
void applyBothOffRule()
{
    // With varA false and varB true the main window is left alone. Only the case with both false
    // reaches cbNBSvar.
    if (!prefs::g.varA && !prefs::g.varB)
        winMain::instance()->cbNBSvar().setValue(false);
}

} // namespace

winVariables::winVariables() : ProgramWindow(kHandledEvents)
{
    // Layout sets the font, fixed size, sheet role and title before CreateControls adds the
    // table's controls.
    Layout();
    CreateControls();
}

winVariables::~winVariables() = default;

winVariables *winVariables::instance()
{
    // g_instance is a QPointer, so it reads null once the sheet is destroyed.
    return sharedInstance(g_instance);
}

// ---- Building ------------------------------------------------------------------

void winVariables::Layout()
{
    // A sheet of fixed size (shown the program's one sheet way); no
    // background colour of its own. The controls are placed for a height of 246.
    setFont(uiFont(FontRole::System));
    setFixedContentSize(kDesignSize);
    platform::declareSheet(this);
    setWindowTitle(QStringLiteral("Składnia zmiennych"));
}

void winVariables::CreateControls()
{
    CreateControls0();
}

void winVariables::CreateControls0()
{
    // Controls are built in table order, not tab order. Handlers attach only after the loop, when
    // every control named in kHandlers exists.
    for (const ControlRow &row : kControls)
        buildControl(*this, row);
    attachHandlers(*this, kHandlers);
}

// ---- Accessors -----------------------------------------------------------------

#define ACCESSOR(Kind, control)                                                                                        \
    Kind &winVariables::control() const                                                                                \
    {                                                                                                                  \
        return find<Kind>(QStringLiteral(#control));                                                                   \
    }
// Each accessor finds its control by the stringized name. So ACCESSOR(PushButton, pbOK) looks up
// "pbOK", the same string as its kControls row.
ACCESSOR(PushButton, pbOK)
ACCESSOR(PushButton, pbCancel)
ACCESSOR(Label, labInfo)
ACCESSOR(HelpButton, pbHelp)
ACCESSOR(CheckBox, cbJava)
ACCESSOR(CheckBox, cbXcode)
ACCESSOR(Label, Label1)
ACCESSOR(Label, Label2)
ACCESSOR(CheckBox, cbHTML)
ACCESSOR(Label, Label3)
ACCESSOR(Label, Label4)
ACCESSOR(Label, Label5)
ACCESSOR(Label, Label6)
#undef ACCESSOR

// ---- Handlers ------------------------------------------------------------------

void winVariables::pbOK_Pressed(PushButton &)
{
    // cbXcode feeds varA and cbJava feeds varB. The rule runs after both are written, so it sees
    // the pair as the boxes show it: with both boxes clear, cbNBSvar goes off before the sheet
    // closes.
    prefs::g.varA = cbXcode().Value();
    prefs::g.varB = cbJava().Value();
    applyBothOffRule();
    Close(this);
}

void winVariables::pbCancel_Pressed(PushButton &)
{
    // Restores nothing. Box changes made while the sheet was open are already in prefs.
    Close(this);
}

void winVariables::pbHelp_Pressed(HelpButton &)
{
    showHelpPage(QStringLiteral("var"));
}

void winVariables::cbJava_ValueChanged(CheckBox &box)
{
    // Written on each change rather than at OK, so pressing Anuluj keeps the new value.
    prefs::g.varB = box.Value();
}

void winVariables::cbXcode_ValueChanged(CheckBox &box)
{
    prefs::g.varA = box.Value();
}

// ---- The sheet's events --------------------------------------------------------

void winVariables::Event_Opening()
{
    // The boxes start from prefs at each opening, with the same pairing the handlers use.
    cbXcode().setValue(prefs::g.varA);
    cbJava().setValue(prefs::g.varB);
}

void winVariables::Event_Closing()
{
    // The rule runs here too, so a sheet closed without OK, after its boxes turned both settings
    // off, still turns cbNBSvar off.
    applyBothOffRule();
}

void winVariables::keyPressEvent(QKeyEvent *event)
{
    // Keys that pressForDialogKey does not take fall through to the base handler.
    if (!platform::pressForDialogKey(event, pbOK(), pbCancel()))
        Window::keyPressEvent(event);
}
