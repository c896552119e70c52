#include "winAbout.h"

#include "app/App.h"
#include "app/Desktop.h"
#include "app/Pictures.h"
#include "platform/Screens.h"
#include "settings/AES.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

using namespace platform;

namespace {

constexpr QSize kDesignSize(284, 172);

// The five controls in creation order, which is also the tab order. All are
// locked to the left and top edges and centred on the window's middle, 142.
// clang-format off
const ControlRow kControls[] = {
    {.name = "Label1", .make = makeControl<Label>, .place = {20, 79, 244, 20}, .tab = 0, .text = u"Spinacz riraza", .bold = true, .align = Qt::AlignHCenter, .textColour = std::nullopt},
    {.name = "lbVersion", .make = makeControl<Label>, .place = {92, 101, 100, 20}, .tab = 1, .text = u"Wersja 1.0.0", .font = FontRole::SmallSystem, .align = Qt::AlignHCenter, .textColour = std::nullopt},
    {.name = "Label3", .make = makeControl<Label>, .place = {20, 126, 244, 14}, .tab = 2, .text = u"Copyright © riraza", .font = FontRole::SmallSystem, .fontSize = 10, .align = Qt::AlignHCenter, .multiline = true, .textColour = std::nullopt},
    {.name = "Canvas1", .make = makeControl<Canvas>, .place = {110, 8, 65, 65}, .tab = 3, .transparent = true, .keepsFont = true, .textColour = std::nullopt},
    {.name = "Label4", .make = makeControl<Label>, .place = {20, 139, 244, 16}, .tab = 4, .text = u"Wszelkie prawa zastrzeżone.", .font = FontRole::SmallSystem, .fontSize = 10, .align = Qt::AlignHCenter, .multiline = true, .textColour = std::nullopt},
};
// clang-format on

const HandlerRow<winAbout> kHandlers[] = {
    handle<&Canvas::Paint, &winAbout::Canvas1_Paint>("Canvas1", "Paint"),
};

QPointer<winAbout> g_instance;

constexpr HandledEvents kHandledEvents{"winAbout", "Opening KeyDown"};

} // namespace

winAbout::winAbout() : ProgramWindow(kHandledEvents)
{
    Layout();
    CreateControls();
}

winAbout::~winAbout() = default;

winAbout *winAbout::instance()
{
    return sharedInstance(g_instance, true);
}

// ---- Building ------------------------------------------------------------------

void winAbout::Layout()
{
    // A document window with a close button only and no title, never
    // resized. No background colour of its own.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(uiFont(FontRole::System));
    setContentLimits(kDesignSize, kDesignSize);
    setContentSize(kDesignSize);
    setWindowTitle(QString());
}

void winAbout::CreateControls()
{
    CreateControls0();
}

void winAbout::CreateControls0()
{
    for (const ControlRow &row : kControls)
        buildControl(*this, row);
    attachHandlers(*this, kHandlers);
}

// ---- Accessors -----------------------------------------------------------------

Label &winAbout::Label1() const
{
    return find<Label>(QStringLiteral("Label1"));
}
Label &winAbout::lbVersion() const
{
    return find<Label>(QStringLiteral("lbVersion"));
}
Label &winAbout::Label3() const
{
    return find<Label>(QStringLiteral("Label3"));
}
Canvas &winAbout::Canvas1() const
{
    return find<Canvas>(QStringLiteral("Canvas1"));
}
Label &winAbout::Label4() const
{
    return find<Label>(QStringLiteral("Label4"));
}

// ---- Handlers ------------------------------------------------------------------

void winAbout::Canvas1_Paint(Canvas &, Graphics &g, const std::vector<QRect> &)
{
    // The whole icon over the whole canvas, from a picture large enough for
    // the screen's scale; nothing without one.
    const QPixmap icon = ikonaFor(QSize(g.Width(), g.Height()), Canvas1().widget()->devicePixelRatioF());
    if (icon.isNull())
        return;
    g.DrawPicture(icon, 0, 0, g.Width(), g.Height(), 0, 0, icon.width(), icon.height());
}

QPoint winAbout::openingPlace(int availableWidth, int availableHeight, const QSize &window)
{
    // Cut toward zero, as the integer conversion of a double does.
    const auto left = static_cast<int>(0.5 * availableWidth + -0.5 * window.width());
    const auto top = static_cast<int>(availableHeight / 2.9 + -0.5 * window.height());
    return QPoint(left, top);
}

void winAbout::Event_Opening()
{
    // Counted from the first screen's corner, whatever its panels take.
    const std::vector<ScreenInfo> all = screens();
    if (!all.empty()) {
        const QPoint place = openingPlace(static_cast<int>(all.front().availableWidth),
                                          static_cast<int>(all.front().availableHeight), contentSize());
        AES::WidgetWindow client(this, true);
        client.setLeft(place.x());
        client.setTop(place.y());
    }
    const App &app = theApp();
    lbVersion().setText(QStringLiteral("Wersja ") + QString::number(app.MajorVersion) + QLatin1Char('.') +
                        QString::number(app.MinorVersion));
}

void winAbout::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    ProgramWindow::keyPressEvent(event);
}
