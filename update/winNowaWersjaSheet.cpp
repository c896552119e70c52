/*
 * Shows a sheet that loads a version-info page into an HTML viewer inside a framed rectangle,
 * under a bold label, and closes on "OK", Return, Enter or Escape. The constructor sets the window
 * up with Layout, then builds the controls from the kControls table and wires the kHandlers table.
 * On opening, the beta label's visibility in the new-version window picks which of two URLs is
 * loaded. One instance is shared through a guarded pointer that clears itself when the sheet is
 * destroyed.
 */
#include "winNowaWersjaSheet.h"

#include "app/App.h"
#include "app/Desktop.h"
#include "app/ShellWindows.h"
#include "platform/ThreadHandOver.h"
#include "update/winNowaWersja.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace platform;
using namespace updatewin;

namespace {

// The control places fit this size: the OK button at x 500 and width 80 ends at 580, leaving the
// same 20-pixel margin as the left edge, and 360 + 20 = 380 leaves 20 below.
constexpr QSize kContentSize(600, 400);
// Short names let the rows below combine locks, as R|B anchors the button to the bottom-right
// corner.
constexpr unsigned L = LockLeft, T = LockTop, R = LockRight, B = LockBottom;

// A QPointer becomes null when the sheet is deleted, so instance() and openInstance() never see a
// dangling sheet.
QPointer<winNowaWersjaSheet> g_instance;

constexpr HandledEvents kHandledEvents{"winNowaWersjaSheet", "CreateControls KeyDown Layout Opening"};

// The four controls in creation order; the viewer lies inside the frame.
// clang-format off
const ControlRow kControls[] = {
    {.name = "PushButton1", .make = makeControl<PushButton>, .place = {500, 360, 80, 20}, .locks = R|B, .tab = 1, .transparent = true, .text = u"OK", .isDefault = true},
    {.name = "Rectangle1", .make = makeControl<RectangleControl>, .place = {20, 46, 560, 302}, .locks = L|T|R|B, .tab = 2, .transparent = true, .keepsFont = true},
    {.name = "HTMLinfo", .make = makeControl<HTMLViewer>, .parent = "Rectangle1", .place = {21, 47, 558, 300}, .locks = L|T|R|B, .tab = 0, .transparent = true, .keepsFont = true},
    {.name = "labInfo", .make = makeControl<Label>, .place = {20, 17, 560, 20}, .tab = 3, .transparent = true, .text = u"Dostępne jest uaktualnienie", .bold = true},
};
// clang-format on

// clang-format off
const HandlerRow<winNowaWersjaSheet> kHandlers[] = {
    handle<&PushButton::Pressed, &winNowaWersjaSheet::PushButton1_Pressed>("PushButton1", "Pressed"),
    handle<&HTMLViewer::DocumentComplete, &winNowaWersjaSheet::HTMLinfo_DocumentComplete>("HTMLinfo", "DocumentComplete"),
    handle<&HTMLViewer::TitleChanged, &winNowaWersjaSheet::HTMLinfo_TitleChanged>("HTMLinfo", "TitleChanged"),
};
// clang-format on

} // namespace

winNowaWersjaSheet::winNowaWersjaSheet() : ProgramWindow(kHandledEvents)
{
    // Layout runs first so the window has its font and its 600 by 400 content size before controls
    // placed for that size are built.
    Layout();
    CreateControls();
}

winNowaWersjaSheet::~winNowaWersjaSheet()
{
    // The memory of the page's documents goes back to the system once the
    // sheet and its viewer are gone, at the next turn of the event loop.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { platform::giveFreedMemoryBack(); });
}

winNowaWersjaSheet *winNowaWersjaSheet::instance()
{
    return sharedInstance(g_instance);
}

winNowaWersjaSheet *winNowaWersjaSheet::openInstance()
{
    return ProgramWindow::openInstance(g_instance);
}

void winNowaWersjaSheet::showModal(winNowaWersjaSheet *sheet, QWidget *parent)
{
    // Attached to the parent as the program's other sheets are; shown on its
    // own while no sheet module is part of the program.
    const ShellWindows &windows = theApp().windows;
    if (windows.showModal)
        windows.showModal(sheet, parent);
    else
        Show(sheet);
}

// ---- Building ------------------------------------------------------------------

void winNowaWersjaSheet::Layout()
{
    // A resizable sheet with close, minimise and maximise buttons; the
    // platform's window background.
    setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setFont(uiFont(FontRole::System));
    setContentLimits(QSize(64, 64), QSize(32000, 32000));
    setContentSize(kContentSize);
    setWindowTitle(QStringLiteral("Informacje o nowej wersji"));
}

void winNowaWersjaSheet::CreateControls()
{
    CreateControls0();
}

void winNowaWersjaSheet::CreateControls0()
{
    // Rows are built in array order, and HTMLinfo names "Rectangle1" as its parent, so the
    // rectangle's row must come before the viewer's.
    for (const ControlRow &row : kControls)
        buildControl(*this, row);
    // The viewer sits at 21,47 with size 558×300, one pixel inside the rectangle's 20,46 and
    // 560×302, so this 1-pixel black border stays visible around it.
    Rectangle1()->setBorderColor(Qt::black);
    Rectangle1()->setFillColor(Qt::white);
    Rectangle1()->setBorderThickness(1.0);

    // Handlers are attached after every control exists, because each handler row looks up its
    // control by name.
    attachHandlers(*this, kHandlers);
}

// ---- Accessors -----------------------------------------------------------------

#define ACCESSOR(Kind, control)                                                                                        \
    Kind *winNowaWersjaSheet::control() const                                                                          \
    {                                                                                                                  \
        return &find<Kind>(QStringLiteral(#control));                                                                  \
    }
// Each accessor finds its control by the stringified argument, so the name must match a kControls
// row exactly.
ACCESSOR(PushButton, PushButton1)
ACCESSOR(RectangleControl, Rectangle1)
ACCESSOR(HTMLViewer, HTMLinfo)
ACCESSOR(Label, labInfo)
#undef ACCESSOR

// ---- Handlers ------------------------------------------------------------------

void winNowaWersjaSheet::PushButton1_Pressed(PushButton *)
{
    Close(this);
}

void winNowaWersjaSheet::HTMLinfo_DocumentComplete(HTMLViewer *, const QString &) {}

void winNowaWersjaSheet::HTMLinfo_TitleChanged(HTMLViewer *, const QString &) {}

bool winNowaWersjaSheet::Event_KeyDown(const QString &key)
{
    if (!key.isEmpty() && key.at(0).unicode() == 27)
        Close(this);
    // Always false, so every key, Escape included, also reaches the base class's handler.
    return false;
}

// ---- The sheet's events --------------------------------------------------------

void winNowaWersjaSheet::Event_Opening()
{
    // This replaces the shorter label text given in the control's row.
    labInfo()->setText(QStringLiteral("Dostępne jest uaktualnienie Rovoveri riraza"));
    // The page follows the new-version window's beta warning.
    const bool beta = winNowaWersja::instance()->lbInfoBeta()->Visible();
    HTMLinfo()->LoadURL(beta ? App::kURL_versioninfoBeta : App::kURL_versioninfo);
}

bool winNowaWersjaSheet::IsEventImplemented(const QString &name) const
{
    return ProgramWindow::IsEventImplemented(name);
}

void winNowaWersjaSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return or Enter presses the default OK button, which closes the sheet; the key is not
        // passed on.
        PushButton1()->button()->click();
        return;
    }
    QString key = event->text();
    // Escape often comes with empty text, so character 27 is put in so that Event_KeyDown still
    // sees it.
    if (event->key() == Qt::Key_Escape && key.isEmpty())
        key = QString(QChar(27));
    bool handled = false;
    desktop::guarded("winNowaWersjaSheet.Event_KeyDown", [&] { handled = Event_KeyDown(key); });
    if (!handled)
        Window::keyPressEvent(event);
}
