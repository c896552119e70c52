/*
 * Builds the new-version window from the kControls and kHandlers tables, one shared instance kept
 * in g_instance, and switches it between offering a download and a single closing button. The
 * update checker and the shell call offerNewVersion, tellNewest or tellFailure, which all go
 * through present and then odśwież, so the mode, texts, link, beta warning and button set change
 * together. Event_Opening places the window and only then sets otwarte, which gates saving the
 * check-for-updates box to prefs. The buttons and the logo hand addresses on the maker's host to
 * the browser through App::showUrl.
 */
#include "winNowaWersja.h"

#include "app/App.h"
#include "app/Desktop.h"
#include "app/Pictures.h"
#include "app/ShellWindows.h"
#include "platform/Screens.h"
#include "settings/AES.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"
#include "update/HttpConnection.h"
#include "update/winNowaWersjaSheet.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <cmath>
#include <type_traits>

using namespace platform;
using namespace updatewin;

namespace {

// Short names for the lock flags, so each table row's .locks reads as L|T|R|B.
constexpr unsigned L = LockLeft, T = LockTop, R = LockRight, B = LockBottom;

// The ten controls in creation order. U+2026 ends the link's text; U+00A0
// follows the one-letter words "i" and "w" of the beta warning. lbInfo's
// text names the web host and is set when the window is built.
// clang-format off
const ControlRow kControls[] = {
    {.name = "can_QOR", .make = makeControl<LogoCanvas>, .place = {26, 25, 120, 120}, .tab = 1, .transparent = true, .keepsFont = true},
    {.name = "GroupBox1", .make = makeControl<GroupBox>, .place = {171, -34, 502, 279}, .locks = L|T|R|B, .tab = 2, .transparent = true},
    {.name = "lbMain", .make = makeControl<Label>, .parent = "GroupBox1", .place = {196, 21, 420, 20}, .tab = 0, .transparent = true, .text = u"Dostępna jest nowa wersja!", .bold = true},
    {.name = "lbInfo", .make = makeControl<Label>, .parent = "GroupBox1", .place = {196, 53, 420, 15}, .locks = L|T|R, .tab = 1, .transparent = true, .font = FontRole::SmallSystem, .multiline = true},
    {.name = "pbUpdate", .make = makeControl<PushButton>, .parent = "GroupBox1", .place = {544, 174, 72, 20}, .locks = R|B, .tab = 3, .transparent = true, .text = u"Pobierz", .isDefault = true},
    {.name = "pbCancel", .make = makeControl<PushButton>, .parent = "GroupBox1", .place = {460, 174, 72, 20}, .locks = R|B, .tab = 4, .transparent = true, .text = u"Anuluj"},
    {.name = "labMore", .make = makeControl<LinkLabel>, .parent = "GroupBox1", .place = {196, 71, 108, 15}, .locks = L|T|R, .tab = 5, .transparent = true, .text = u"Więcej informacji\u2026", .font = FontRole::SmallSystem, .multiline = true, .textColour = 0x5F44D8},
    {.name = "cbUpdate", .make = makeControl<CheckBox>, .parent = "GroupBox1", .place = {195, 174, 240, 20}, .locks = L|B, .tab = 6, .transparent = true, .text = u"Sprawdzaj dostępność uaktualnień"},
    {.name = "pbClose", .make = makeControl<PushButton>, .parent = "GroupBox1", .place = {544, 142, 72, 20}, .tab = 7, .enabled = false, .visible = false, .transparent = true, .text = u"Zamknij", .isDefault = true},
    {.name = "lbInfoBeta", .make = makeControl<Label>, .parent = "GroupBox1", .place = {196, 126, 420, 32}, .locks = L|T|R, .tab = 8, .visible = false, .transparent = true, .text = u"Wersja beta zawiera niedokończone funkcje i\u00A0nie wszystko w\u00A0niej może działać prawidłowo.", .font = FontRole::SmallSystem, .multiline = true, .textColour = 0x7D7F80},
};
// clang-format on

constexpr QSize kContentSize(636, 210);

// A QPointer becomes null when the window object is destroyed.
QPointer<winNowaWersja> g_instance;

// Passed to ProgramWindow at construction; names the three window events this class supplies.
constexpr HandledEvents kHandledEvents{"winNowaWersja", "Layout CreateControls Opening"};

// The twelve handlers, by control in creation order.
// clang-format off
const HandlerRow<winNowaWersja> kHandlers[] = {
    handle<&LogoCanvas::MouseExit, &winNowaWersja::can_QOR_MouseExit>("can_QOR", "MouseExit"),
    handle<&LogoCanvas::MouseEnter, &winNowaWersja::can_QOR_MouseEnter>("can_QOR", "MouseEnter"),
    handle<&LogoCanvas::MouseDown, &winNowaWersja::can_QOR_MouseDown>("can_QOR", "MouseDown"),
    handle<&LogoCanvas::Paint, &winNowaWersja::can_QOR_Paint>("can_QOR", "Paint"),
    handle<&PushButton::Pressed, &winNowaWersja::pbUpdate_Pressed>("pbUpdate", "Pressed"),
    handle<&PushButton::Pressed, &winNowaWersja::pbCancel_Pressed>("pbCancel", "Pressed"),
    handle<&LinkLabel::MouseDown, &winNowaWersja::labMore_MouseDown>("labMore", "MouseDown"),
    handle<&LinkLabel::MouseEnter, &winNowaWersja::labMore_MouseEnter>("labMore", "MouseEnter"),
    handle<&LinkLabel::MouseExit, &winNowaWersja::labMore_MouseExit>("labMore", "MouseExit"),
    handle<&CheckBox::Opening, &winNowaWersja::cbUpdate_Opening>("cbUpdate", "Opening"),
    handle<&CheckBox::ValueChanged, &winNowaWersja::cbUpdate_ValueChanged>("cbUpdate", "ValueChanged"),
    handle<&PushButton::Pressed, &winNowaWersja::pbClose_Pressed>("pbClose", "Pressed"),
};
// clang-format on

// An address on the maker's host, its port kept.
QString webAddress(const char *scheme, const QString &rest)
{
    // No separator is added: rest must start with the "/" or "?" it needs, as both callers'
    // strings do.
    return QString::fromLatin1(scheme) + update::webAuthority() + rest;
}

// Hands the address to the browser; a refusal goes to the journal.
bool openInBrowser(const QString &address)
{
    // An empty showUrl counts as a refusal; a refusal is journaled and returns false, which
    // pbUpdate_Pressed uses to keep the window open.
    const std::function<bool(const QUrl &)> &show = theApp().showUrl;
    if (show && show(QUrl(address)))
        return true;
    GEMDOS::DebugLog(QStringLiteral("nie mogę otworzyć: ") + address, false);
    return false;
}

} // namespace

winNowaWersja::winNowaWersja() : ProgramWindow(kHandledEvents)
{
    // Layout first: flags, font and the fixed size are set before the table's controls are built
    // into the window.
    Layout();
    CreateControls();
}

winNowaWersja::~winNowaWersja() = default;

winNowaWersja *winNowaWersja::instance()
{
    return sharedInstance(g_instance);
}

winNowaWersja *winNowaWersja::openInstance()
{
    return ProgramWindow::openInstance(g_instance);
}

QString winNowaWersja::downloadAddress()
{
    // The download page over https, the home page over http, both on the same authority.
    return webAddress("https://", QStringLiteral("/downloads/spinacz-dudovi"));
}

QString winNowaWersja::homeAddress()
{
    return webAddress("http://", QStringLiteral("?spinacz"));
}

// ---- Building ------------------------------------------------------------------

void winNowaWersja::Layout()
{
    // A document window of fixed size with close and minimise buttons only;
    // it keeps the platform's window background.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setFont(uiFont(FontRole::System));
    // Equal minimum and maximum fix the content at 636 by 210.
    setContentLimits(kContentSize, kContentSize);
    setContentSize(kContentSize);
    setWindowTitle(QStringLiteral("Uaktualnienia"));
}

void winNowaWersja::CreateControls()
{
    CreateControls0();
}

void winNowaWersja::CreateControls0()
{
    // Rows are built in table order; GroupBox1 comes before the eight rows that name it as parent.
    for (const ControlRow &row : kControls)
        buildControl(*this, row);
    // Attached only after every control exists, since each handler row names its control.
    attachHandlers(*this, kHandlers);
    // Set here rather than in the table because it includes the host; present and the shell's
    // setNotice replace it later.
    lbInfo()->setText(QStringLiteral("W witrynie ") + update::webHost() +
                      QStringLiteral(" dostępna jest nowa wersja tej aplikacji."));
}

// ---- Accessors -----------------------------------------------------------------

#define ACCESSOR(Kind, control)                                                                                        \
    Kind *winNowaWersja::control() const                                                                               \
    {                                                                                                                  \
        return &find<Kind>(QStringLiteral(#control));                                                                  \
    }
// Each accessor looks its control up by the stringised name, so a name here must match the table's
// .name exactly.
ACCESSOR(LogoCanvas, can_QOR)
ACCESSOR(GroupBox, GroupBox1)
ACCESSOR(Label, lbMain)
ACCESSOR(Label, lbInfo)
ACCESSOR(PushButton, pbUpdate)
ACCESSOR(PushButton, pbCancel)
ACCESSOR(LinkLabel, labMore)
ACCESSOR(CheckBox, cbUpdate)
ACCESSOR(PushButton, pbClose)
ACCESSOR(Label, lbInfoBeta)
#undef ACCESSOR

// ---- Handlers ------------------------------------------------------------------

void winNowaWersja::can_QOR_MouseExit(LogoCanvas *canvas)
{
    canvas->setMouseCursor(Qt::ArrowCursor);
}

void winNowaWersja::can_QOR_MouseEnter(LogoCanvas *canvas)
{
    canvas->setMouseCursor(Qt::PointingHandCursor);
}

bool winNowaWersja::can_QOR_MouseDown(LogoCanvas *, qint64, qint64)
{
    // Returns false whether or not the browser took the address.
    openInBrowser(homeAddress());
    return false;
}

void winNowaWersja::can_QOR_Paint(LogoCanvas *, Graphics *g, const std::vector<QRect> &)
{
    // The picture stretched over the whole canvas; without the picture the
    // logo stays empty.
    const QPixmap picture = ikona();
    if (picture.isNull())
        return;
    g->DrawPicture(picture, 0, 0, g->Width(), g->Height(), 0, 0, picture.width(), picture.height());
}

void winNowaWersja::pbUpdate_Pressed(PushButton *)
{
    // Closing only once the browser has the page: otherwise the way to the
    // download would be gone.
    if (!openInBrowser(downloadAddress()))
        return;
    Close(this);
}

void winNowaWersja::pbCancel_Pressed(PushButton *)
{
    Close(this);
}

bool winNowaWersja::labMore_MouseDown(LinkLabel *, qint64, qint64)
{
    // The sheet is shown modally over this window.
    winNowaWersjaSheet::showModal(winNowaWersjaSheet::instance(), this);
    return false;
}

void winNowaWersja::labMore_MouseEnter(LinkLabel *label)
{
    label->setMouseCursor(Qt::PointingHandCursor);
}

void winNowaWersja::labMore_MouseExit(LinkLabel *label)
{
    label->setMouseCursor(Qt::ArrowCursor);
}

void winNowaWersja::cbUpdate_Opening(CheckBox *box)
{
    // Loaded from prefs each time the box opens.
    box->setValue(prefs::g.sprawdzajUaktualnienia);
}

void winNowaWersja::cbUpdate_ValueChanged(CheckBox *box)
{
    // otwarte is false until Event_Opening ends, so a value set while the window is building or
    // opening, such as the one cbUpdate_Opening loads, is not written back.
    if (!otwarte)
        return;
    prefs::g.sprawdzajUaktualnienia = box->Value();
}

void winNowaWersja::pbClose_Pressed(PushButton *)
{
    Close(this);
}

void winNowaWersja::odśwież()
{
    // Mode 1 hides the download pair and moves pbClose to pbUpdate's place, 544 by 174 in the
    // table, down from its own 142, so it sits where the default button was.
    if (mode == 1) {
        pbCancel()->setVisible(false);
        pbUpdate()->setVisible(false);
        pbClose()->setVisible(true);
        pbClose()->setEnabled(true);
        pbClose()->setLeft(pbUpdate()->Left());
        pbClose()->setTop(pbUpdate()->Top());
    } else {
        // Any mode other than 1 shows Pobierz and Anuluj; pbClose is disabled as well as hidden,
        // so keyPressEvent passes over it.
        pbCancel()->setVisible(true);
        pbUpdate()->setVisible(true);
        pbClose()->setVisible(false);
        pbClose()->setEnabled(false);
    }
}

void winNowaWersja::odswiez()
{
    odśwież();
}

// ---- What the window tells ------------------------------------------------------

void winNowaWersja::present(qint64 newMode, const QString &headline, const QString &message, bool moreInfo, bool beta)
{
    // All five settings are applied before odśwież, which reads mode to choose the buttons.
    mode = newMode;
    lbMain()->setText(headline);
    lbInfo()->setText(message);
    labMore()->setVisible(moreInfo);
    lbInfoBeta()->setVisible(beta);
    odśwież();
}

void winNowaWersja::offerNewVersion(const QString &announcement, bool beta)
{
    // Mode 0 with the more-info link shown and the beta warning as given.
    present(0, QStringLiteral("Dostępna jest nowa wersja Rovoveri riraza!"), announcement, true, beta);
    // Told now: the main window's timer and a reopen request leave it be.
    App::jestNowaWersja = false;
}

void winNowaWersja::tellNewest(const QString &message)
{
    // Passing the warning's current visibility keeps it as it was, for example still shown after
    // an earlier beta offer.
    present(1, QStringLiteral("Używasz najnowszej dostępnej wersji Rovoveri riraza"), message, false,
            lbInfoBeta()->Visible());
}

void winNowaWersja::tellFailure(const QString &reason)
{
    // Both the link and the beta warning are hidden for a failure.
    present(1, QStringLiteral("Nie udało się sprawdzić, czy jest nowa wersja"), reason, false, false);
}

// ---- The window's events -------------------------------------------------------

void winNowaWersja::Event_Opening()
{
    // Set at each opening, whatever headline the table gave.
    setWindowTitle(QStringLiteral("Spinacz riraza \u2014 uaktualnienia"));
    lbMain()->setText(QStringLiteral("Dostępna jest nowa wersja Rovoveri riraza!"));

    // Centred across the screen under the pointer, its middle two fifths
    // down that screen; the first screen when the pointer is on none.
    const platform::Point pointer = platform::mousePosition();
    // The index is checked against the screen list: a negative or too large one falls back to the
    // first screen.
    const std::int64_t n = AES::screen_number(pointer.x, pointer.y);
    const std::vector<ScreenInfo> all = platform::screens();
    const std::int64_t count = static_cast<std::int64_t>(all.size());
    const ScreenInfo &s = all.at(n < 0 || n > count - 1 ? 0 : static_cast<size_t>(n));
    AES::WidgetWindow placed(this, false);
    // Worked example: a screen at left 0, 1920 wide and 1080 high, and a window 636 by 210 give
    // left 960 − 318 = 642 and top 1080 / 2.5 − 105 = 327; trunc drops any fraction toward zero.
    const double left = static_cast<double>(s.width) * 0.5 + static_cast<double>(s.left) -
                        static_cast<double>(placed.Width()) * 0.5;
    placed.setLeft(static_cast<std::int64_t>(std::trunc(left)));
    const double top = static_cast<double>(placed.Height()) * (-0.5) +
                       (static_cast<double>(s.height) / 2.5 + static_cast<double>(s.top));
    placed.setTop(static_cast<std::int64_t>(std::trunc(top)));

    // Cleared because the window now shows the news; otwarte is set last, so the checkbox saves to
    // prefs only from here on.
    App::jestNowaWersja = false;
    otwarte = true;
}

bool winNowaWersja::IsEventImplemented(const QString &name) const
{
    // Defers entirely to ProgramWindow's answer.
    return ProgramWindow::IsEventImplemented(name);
}

void winNowaWersja::keyPressEvent(QKeyEvent *event)
{
    // A button counts only when visible and enabled, which after odśwież means the pair of mode 0
    // or pbClose of mode 1.
    const auto usable = [](PushButton *b) { return b->Visible() && b->Enabled(); };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return prefers Pobierz, which opens the browser and closes only on success, else
        // Zamknij.
        if (usable(pbUpdate()))
            pbUpdate()->button()->click();
        else if (usable(pbClose()))
            pbClose()->button()->click();
        return;
    case Qt::Key_Escape:
        // Escape prefers Anuluj, else Zamknij; with neither usable the key is consumed and does
        // nothing.
        if (usable(pbCancel()))
            pbCancel()->button()->click();
        else if (usable(pbClose()))
            pbClose()->button()->click();
        return;
    default:
        // Every other key goes to the base window's handling.
        Window::keyPressEvent(event);
    }
}
