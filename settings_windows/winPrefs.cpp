#include "winPrefs.h"

#include "app/App.h"
#include "main_window/winMain.h"
#include "platform/Slider.h"
#include "settings/AES.h"
#include "settings/ContentPlacement.h"
#include "settings/fixedHelpButton.h"
#include "settings/prefs.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

using namespace platform;

namespace {

// The content area as built; the opening gives it the size of slot 2.
constexpr QSize kDesignSize(517, 136);

// The slider's positions 0..6 stand for 11..17 points.
constexpr std::int64_t kSmallestFontSize = 11;

constexpr unsigned L = LockLeft, T = LockTop, R = LockRight, B = LockBottom;

// The seven controls in creation order. U+00A0 follows the one-letter word
// "w". The check box shows its caption as written: one "&", no mnemonic.
// The two "A" labels reach over the slider's tick marks and so paint no
// background of their own, or the marks at both ends would be covered.
// clang-format off
const ControlRow kControls[] = {
    {.name = "cbUżywajNBSP", .make = makeControl<CheckBox>, .place = {20, 96, 477, 20}, .tab = 5, .transparent = true, .text = u"Do łączenia używaj tagu &nbsp; (zamiast twardej spacji)"},
    {.name = "cbSpellcheck", .make = makeControl<CheckBox>, .place = {20, 64, 298, 20}, .tab = 4, .text = u"Podkreślaj błędy pisowni w\u00A0polu tekstowym"},
    {.name = "Label1", .make = makeControl<Label>, .place = {20, 30, 228, 20}, .tab = 2, .text = u"Wielkość czcionki w\u00A0polu tekstowym:"},
    {.name = "slFontSize", .make = makeControl<Slider>, .place = {260, 29, 237, 30}, .tab = 3},
    {.name = "Label2", .make = makeControl<Label>, .place = {468, 2, 27, 33}, .tab = 1, .transparent = true, .text = u"A", .fontSize = 18, .align = Qt::AlignRight},
    {.name = "Label3", .make = makeControl<Label>, .place = {263, 5, 19, 33}, .tab = 0, .transparent = true, .text = u"A", .fontSize = 10},
    {.name = "pbHelp", .make = makeControl<HelpButton>, .place = {477, 97, 20, 20}, .locks = R|B, .tab = 8, .transparent = true, .keepsFont = true},
};
// clang-format on

// clang-format off
const HandlerRow<winPrefs> kHandlers[] = {
    handle<&CheckBox::ValueChanged, &winPrefs::cbUżywajNBSP_ValueChanged>("cbUżywajNBSP", "ValueChanged"),
    handle<&CheckBox::ValueChanged, &winPrefs::cbSpellcheck_ValueChanged>("cbSpellcheck", "ValueChanged"),
    handle<&Control::Opening, &winPrefs::slFontSize_Opening>("slFontSize", "Opening"),
    handle<&Slider::ValueChanged, &winPrefs::slFontSize_ValueChanged>("slFontSize", "ValueChanged"),
    handle<&NativeButton::Pressed, &winPrefs::pbHelp_Pressed>("pbHelp", "Pressed"),
};
// clang-format on

QPointer<winPrefs> g_instance;

constexpr HandledEvents kHandledEvents{"winPrefs", "Layout CreateControls Opening Moved CancelClosing"};

} // namespace

winPrefs::winPrefs() : ProgramWindow(kHandledEvents)
{
    Layout();
    CreateControls();
}

winPrefs::~winPrefs() = default;

winPrefs *winPrefs::instance()
{
    return sharedInstance(g_instance, true);
}

// ---- Building ------------------------------------------------------------------

void winPrefs::Layout()
{
    // A document window that can be closed and minimised, never resized,
    // zoomed or put in full screen. No background colour of its own: the
    // system's window background shows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(uiFont(FontRole::System));
    setFixedContentSize(kDesignSize);
    setWindowTitle(QStringLiteral("Preferencje Rovoveri riraza"));
}

void winPrefs::CreateControls()
{
    CreateControls0();
}

void winPrefs::CreateControls0()
{
    for (const ControlRow &row : kControls) {
        Member &control = buildControl(*this, row);
        if (auto *slider = dynamic_cast<Slider *>(&control)) {
            slider->setMinimumValue(0);
            slider->setMaximumValue(6);
            slider->setValue(0);
            slider->setLineStep(1);
            slider->setPageStep(1);
            slider->setAllowLiveScrolling(true);
            slider->setTickMarkStyle(Slider::TicksTop);
        }
    }
    attachHandlers(*this, kHandlers);
}

// ---- Accessors -----------------------------------------------------------------

CheckBox &winPrefs::cbUżywajNBSP() const
{
    return find<CheckBox>(QStringLiteral("cbUżywajNBSP"));
}
CheckBox &winPrefs::cbSpellcheck() const
{
    return find<CheckBox>(QStringLiteral("cbSpellcheck"));
}
Label &winPrefs::Label1() const
{
    return find<Label>(QStringLiteral("Label1"));
}
Slider &winPrefs::slFontSize() const
{
    return find<Slider>(QStringLiteral("slFontSize"));
}
Label &winPrefs::Label2() const
{
    return find<Label>(QStringLiteral("Label2"));
}
Label &winPrefs::Label3() const
{
    return find<Label>(QStringLiteral("Label3"));
}
HelpButton &winPrefs::pbHelp() const
{
    return find<HelpButton>(QStringLiteral("pbHelp"));
}

// ---- Handlers ------------------------------------------------------------------

void winPrefs::cbUżywajNBSP_ValueChanged(CheckBox &box)
{
    prefs::g.używajNBSP = box.Value();
}

void winPrefs::cbSpellcheck_ValueChanged(CheckBox &box)
{
    prefs::g.underlineMistakes = box.Value();
    applyToMainWindow();
}

void winPrefs::slFontSize_Opening(Slider &slider)
{
    slider.setAllowsTickMarkValuesOnly(true);
}

void winPrefs::slFontSize_ValueChanged(Slider &slider)
{
    prefs::g.fontSize = static_cast<std::int64_t>(slider.Value()) + kSmallestFontSize;
    applyToMainWindow();
}

void winPrefs::pbHelp_Pressed(HelpButton &)
{
    showHelpPage(QStringLiteral("prefs"));
}

void winPrefs::applyToMainWindow()
{
    // A closed main window is never made for this: it reads the settings
    // when it opens.
    if (theApp().okno_otwarte)
        winMain::instance()->refreshTextArea();
}

// ---- The window's events -------------------------------------------------------

void winPrefs::Event_Opening()
{
    AES::ContentPlacement placement(*this, true, AES::ContentPlacement::Sizing::Fixed);
    AES::wind_open(placement, AES::kWinPrefs);
    cbUżywajNBSP().setValue(prefs::g.używajNBSP);
    // The box shows the underlining as it is, so the window never claims it
    // off while the main text is underlined.
    cbSpellcheck().setValue(prefs::g.underlineMistakes);
    setWindowTitle(theApp().string_pref_ventura + QStringLiteral(" Rovoveri riraza"));

    // A size the slider cannot show leaves it at its first position and the
    // setting as it is.
    const std::int64_t position = prefs::g.fontSize - kSmallestFontSize;
    Slider &slider = slFontSize();
    if (position <= slider.MaximumValue() && position >= slider.MinimumValue())
        slider.setValue(static_cast<int>(position));
}

void winPrefs::Event_Moved()
{
    AES::wind_moved(AES::ContentPlacement(*this, true, AES::ContentPlacement::Sizing::Fixed), AES::kWinPrefs);
}

bool winPrefs::Event_CancelClosing(bool)
{
    AES::wind_close(AES::ContentPlacement(*this, true, AES::ContentPlacement::Sizing::Fixed), AES::kWinPrefs);
    return false;
}

void winPrefs::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    ProgramWindow::keyPressEvent(event);
}
