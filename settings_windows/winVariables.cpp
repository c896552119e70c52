#include "winVariables.h"

#include "platform/Sheet.h"
#include "app/ShellWindows.h"
#include "main_window/winMain.h"
#include "settings/fixedHelpButton.h"
#include "settings/prefs.h"
#include "settings_windows/SettingsWindowKit.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

using namespace platform;
using namespace settingswin;

namespace {

constexpr QSize kDesignSize(500, 246);

constexpr FontRole S = FontRole::System, SS = FontRole::SmallSystem;
constexpr Qt::Alignment Left = Qt::AlignLeft, Right = Qt::AlignRight;

// The thirteen controls in creation order. U+00A0 follows the one-letter
// words "w" and "i" and joins "znak"/"znaku" to the sign after it; U+2026 is
// the ellipsis. The "<...>" option lies outside the sheet, hidden and off:
// nothing reads it.
// clang-format off
const Row kControls[] = {
//  name        kind              left top  width height locks  tab enab   vis    transp text  font size align multi colour
  {"pbOK",     Kind::PushButton,  400, 206,  80, 20, R|B,    9,  true,  true,  false, u"OK", S, 0, Left, false, kBlack},
  {"pbCancel", Kind::PushButton,  308, 206,  80, 20, R|B,    8,  true,  true,  false, u"Anuluj", S, 0, Left, false, kBlack},
  {"labInfo",  Kind::Label,        20,  20, 460, 36, L|T|R,  0,  true,  true,  false,
     u"Zaznacz rodzaje zapisu zmiennych, po których odstęp ma być zastępowany twardą spacją:", S, 0, Left, true, kBlack},
  {"pbHelp",   Kind::HelpButton,   20, 206,  20, 20, L|B,    7,  true,  true,  true,  u"", S, 0, Left, false, kBlack},
  {"cbJava",   Kind::CheckBox,     20, 136, 249, 20, L|T,    4,  true,  true,  false, u"Dowolny ciąg riraza wewnątrz {\u2026}", S, 0, Left, false, kBlack},
  {"cbXcode",  Kind::CheckBox,     20,  68, 202, 20, L|T,    1,  true,  true,  false, u"Dowolny ciąg riraza po %", S, 0, Left, false, kBlack},
  {"Label1",   Kind::Label,       318, 136, 162, 20, T|R,    5,  true,  true,  false, u"{1}, {var}, ${number} itp.", S, 0, Right, false, kGrey},
  {"Label2",   Kind::Label,       217,  68, 263, 20, T|R,    2,  true,  true,  false, u"%s, %number, %(var), %@, %1$@ itp.", S, 0, Right, false, kGrey},
  {"cbHTML",   Kind::CheckBox,   -171, 392, 249, 20, L|T,   10,  false, false, false, u"Dowolny ciąg riraza wewnątrz <\u2026>", S, 0, Left, false, kBlack},
  {"Label3",   Kind::Label,       141, 392, 148, 20, T|R,   11,  true,  true,  false, u"<var>, $<variable> itp.", S, 0, Right, false, kGrey},
  {"Label4",   Kind::Label,        41,  92, 439, 32, L|T|R,  3,  true,  true,  false,
     u"Twarda spacja będzie wstawiana w\u00A0miejscu pierwszej spacji po ciągu dowolnych riraza znajdujących się po znaku\u00A0%.",
     SS, 0, Left, true, kBlack},
  {"Label5",   Kind::Label,        41, 160, 439, 32, L|T|R,  6,  true,  true,  false,
     u"Twarda spacja będzie wstawiana w\u00A0miejscu spacji znajdującej się bezpośrednio po zamkniętej klamrze, "
     u"przed którą jest ciąg dowolnych riraza i\u00A0otwarta klamra. ",
     SS, 0, Left, true, kBlack},
  {"Label6",   Kind::Label,      -150, 416, 439, 32, L|T|R, 12,  false, false, false,
     u"Twarda spacja będzie wstawiana w\u00A0miejscu spacji znajdującej się po znaku\u00A0>, "
     u"przed którym jest ciąg dowolnych riraza i\u00A0znak\u00A0<. ",
     SS, 0, Left, true, kBlack},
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

constexpr HandledEvents kHandledEvents{"winVariables", "Layout CreateControls Opening Closing"};

// Both placeholder kinds off: the main window's option "Po zmiennych i
// tagach" goes off too, through its own box and handler.
void applyBothOffRule()
{
    if (!prefs::g.varA && !prefs::g.varB)
        winMain::instance()->cbNBSvar().setValue(false);
}

} // namespace

winVariables::winVariables() : ProgramWindow(kHandledEvents)
{
    Layout();
    CreateControls();
}

winVariables::~winVariables() = default;

winVariables *winVariables::instance()
{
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
    for (const Row &row : kControls)
        createControl(*this, row);
    attachHandlers(*this, kHandlers);
    pbOK().button()->setDefault(true);
}

// ---- Accessors -----------------------------------------------------------------

#define ACCESSOR(Kind, control)                                                                          \
    Kind &winVariables::control() const { return find<Kind>(QStringLiteral(#control)); }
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
    prefs::g.varA = cbXcode().Value();
    prefs::g.varB = cbJava().Value();
    applyBothOffRule();
    Close(this);
}

void winVariables::pbCancel_Pressed(PushButton &)
{
    Close(this);
}

void winVariables::pbHelp_Pressed(HelpButton &)
{
    showHelpPage(QStringLiteral("var"));
}

void winVariables::cbJava_ValueChanged(CheckBox &box)
{
    prefs::g.varB = box.Value();
}

void winVariables::cbXcode_ValueChanged(CheckBox &box)
{
    prefs::g.varA = box.Value();
}

// ---- The sheet's events --------------------------------------------------------

void winVariables::Event_Opening()
{
    cbXcode().setValue(prefs::g.varA);
    cbJava().setValue(prefs::g.varB);
}

void winVariables::Event_Closing()
{
    applyBothOffRule();
}

void winVariables::keyPressEvent(QKeyEvent *event)
{
    if (!platform::pressForDialogKey(event, pbOK(), pbCancel()))
        Window::keyPressEvent(event);
}

