#include "winHelp.h"

#include "app/App.h"
#include "app/Desktop.h"
#include "help/HTMLViewer.h"
#include "help/toolHelp.h"
#include "help/winHelp_p.h"
#include "platform/Floating.h"
#include "platform/SystemLog.h"
#include "settings/AES.h"
#include "settings/ContentPlacement.h"
#include "settings/GEMDOS.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>

#include <algorithm>

using namespace platform;
using helpwin::HTMLViewer;

namespace {

constexpr QSize kDesignSize(600, 520);
constexpr QSize kMinimumSize(64, 64);
constexpr QSize kMaximumSize(32000, 32000);

QPointer<winHelp> g_instance;

constexpr HandledEvents kHandledEvents{"winHelp", "Layout CreateControls Opening Closing"};

// The toolbar and the viewer, which fills the content area and keeps the
// window's font and background.
// clang-format off
const ControlRow kControls[] = {
    {.name = "myToolHelp", .make = makeToolbar<toolHelp>, .place = {}, .textColour = std::nullopt},
    {.name = "HTMLhelp", .make = makeControl<HTMLViewer>, .place = {QPoint(0, 0), kDesignSize},
     .locks = LockLeft | LockTop | LockRight | LockBottom, .tab = 0, .transparent = true, .keepsFont = true,
     .textColour = std::nullopt},
};

const HandlerRow<winHelp> kHandlers[] = {
    handle<&toolHelp::Opening, &winHelp::myToolHelp_Opening>("myToolHelp", "Opening"),
    handle<&Toolbar::Pressed, &winHelp::myToolHelp_Pressed>("myToolHelp", "Pressed"),
    handle<&HTMLViewer::TitleChanged, &winHelp::HTMLhelp_TitleChanged>("HTMLhelp", "TitleChanged"),
};
// clang-format on

// The window the help explains: the program's window it is asked from, a
// sheet included; nullptr for none.
QWidget *explainedWindow(const QWidget *help)
{
    QWidget *owner = platform::ownerFor(QApplication::activeWindow());
    return owner == help ? nullptr : owner;
}

QString webPage(const char *host, const char *pathAndQuery)
{
    return QStringLiteral("https://") + QString::fromUtf8(host) + QString::fromUtf8(pathAndQuery);
}

} // namespace

namespace helpwin {
std::function<QString()> resourcesFolder = [] { return GEMDOS::Resources(); };
std::function<QIcon(const QString &)> systemImage = [](const QString &name) {
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
};
} // namespace helpwin

winHelp::winHelp() : ProgramWindow(kHandledEvents)
{
    Layout();
    CreateControls();
}

winHelp::~winHelp() = default;

winHelp *winHelp::instance()
{
    return sharedInstance(g_instance, true);
}

// ---- Building ------------------------------------------------------------------

void winHelp::Layout()
{
    // A resizable window with close, minimise and zoom buttons and no full
    // screen; it floats above one window of the program only (setVisible),
    // never above other programs. No background colour of its own: the
    // system's window background shows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(uiFont(FontRole::System));
    setContentLimits(kMinimumSize, kMaximumSize);
    setContentSize(kDesignSize);
    setWindowTitle(QStringLiteral("Pomoc Rovoveri riraza"));
}

void winHelp::CreateControls()
{
    CreateControls0();
}

void winHelp::CreateControls0()
{
    for (const ControlRow &row : kControls)
        buildControl(*this, row);
    attachHandlers(*this, kHandlers);
}

void winHelp::setVisible(bool visible)
{
    const bool shownAlready = isVisible();
    ProgramWindow::setVisible(visible);
    if (!visible)
        return;
    QWidget *owner = platform::ownerFor(QApplication::activeWindow());
    if (owner != this)
        setOwner(owner);
    platform::floatAbove(this, m_owner);
    // Asked for again from another window, it comes above that window, beside
    // it where there is room, and leaves the title bars and buttons of the
    // others in sight, as it does when it opens.
    if (shownAlready && owner != this && !isClosed()) {
        AES::ContentPlacement placement(*this, false);
        placement.setExplained(owner);
        placement.setShortest(usableSize());
        AES::wind_shown_again(placement, theApp().kWinHelp);
    }
}

void winHelp::setOwner(QWidget *owner)
{
    if (m_owner == owner)
        return;
    if (m_owner)
        m_owner->removeEventFilter(this);
    m_owner = owner;
    if (m_owner)
        m_owner->installEventFilter(this);
}

bool winHelp::eventFilter(QObject *watched, QEvent *event)
{
    // The window it floats above is closed or hidden (not minimised): a
    // sheet hands it on to the window the sheet belonged to, any other
    // window to none.
    if (watched == m_owner && event->type() == QEvent::Hide && !event->spontaneous()) {
        QWidget *parent = m_owner->parentWidget();
        setOwner(parent ? platform::ownerFor(parent->window()) : nullptr);
        if (isVisible())
            platform::floatAbove(this, m_owner);
    }
    // Its window made active again: some window managers raise a sheet
    // clicked together with the window it belongs to and put the sheet on
    // top of everything tied to that window, so the help window is raised
    // back over it (without taking the focus).
    if (watched == m_owner && event->type() == QEvent::WindowActivate && isVisible() && !isMinimized())
        raise();
    return ProgramWindow::eventFilter(watched, event);
}

// ---- Accessors -----------------------------------------------------------------

toolHelp &winHelp::myToolHelp() const
{
    return find<toolHelp>(QStringLiteral("myToolHelp"));
}
HTMLViewer &winHelp::HTMLhelp() const
{
    return find<HTMLViewer>(QStringLiteral("HTMLhelp"));
}

// ---- Pages ---------------------------------------------------------------------

const QStringList &winHelp::pageKeys()
{
    static const QStringList keys{QStringLiteral("Hello"),   QStringLiteral("window"), QStringLiteral("prefs"),
                                  QStringLiteral("phrases"), QStringLiteral("wifi"),   QStringLiteral("var"),
                                  QStringLiteral("replace")};
    return keys;
}

void winHelp::showPage(const QString &page)
{
    const QString folder = helpwin::resourcesFolder ? helpwin::resourcesFolder() : QString();
    if (folder.isEmpty())
        return;
    // Only the seven keys name a page: no path is ever built from another
    // text. A page that cannot be read is told once and leaves the viewer
    // on the page it shows.
    QString file;
    if (pageKeys().contains(page))
        file = QDir(folder).filePath(QStringLiteral("quickhelp_") + page + QStringLiteral(".html"));
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || !info.isReadable()) {
        platform::systemLog(QStringLiteral("Nie mogę otworzyć pomocy: ") + page);
        return;
    }
    HTMLhelp().LoadPage(info.absoluteFilePath());
}

QUrl winHelp::keywordAddress(const QString &title)
{
    if (title == QLatin1String("QOR"))
        return QUrl(webPage(SPINACZ_WEB_HOST, "?help_sz"));
    if (title == QLatin1String("KEYBOARD"))
        return QUrl(webPage(SPINACZ_WEB_HOST, "/downloads/kropnik?help_sz"));
    if (title == QLatin1String("FB"))
        return QUrl(QStringLiteral(SPINACZ_SOCIAL_PAGE));
    if (title == QLatin1String("TWEET"))
        return QUrl(QStringLiteral(SPINACZ_MICROBLOG_PAGE));
    return QUrl();
}

// ---- Handlers ------------------------------------------------------------------

void winHelp::myToolHelp_Opening(toolHelp &toolbar)
{
    if (theApp().ancient)
        return;
    // The desktop theme's own images replace the pictures only when it has
    // all three.
    const QIcon back = helpwin::systemImage(QStringLiteral("go-previous"));
    const QIcon forward = helpwin::systemImage(QStringLiteral("go-next"));
    const QIcon home = helpwin::systemImage(QStringLiteral("go-home"));
    if (back.isNull() || forward.isNull() || home.isNull())
        return;
    toolbar.buttonAt(0)->action()->setIcon(back);
    toolbar.buttonAt(1)->action()->setIcon(forward);
    toolbar.buttonAt(3)->action()->setIcon(home);
}

void winHelp::myToolHelp_Pressed(toolHelp &, ToolbarButton &item)
{
    GEMDOS::DebugLog(QStringLiteral("quickhelp: ") + item.Name(), false);
    const QString name = item.Name();
    if (name == QLatin1String("toolHelpBack"))
        HTMLhelp().GoBack();
    else if (name == QLatin1String("toolHelpForward"))
        HTMLhelp().GoForward();
    else if (name == QLatin1String("toolHelpHome"))
        showPage(QStringLiteral("Hello"));
}

void winHelp::HTMLhelp_TitleChanged(HTMLViewer &, const QString &newTitle)
{
    const QUrl address = keywordAddress(newTitle.trimmed());
    if (address.isValid())
        QDesktopServices::openUrl(address);
}

// ---- The window's events -------------------------------------------------------

void winHelp::Event_Opening()
{
    myToolHelp().Opening.raise(myToolHelp());
    // The keyboard starts in the page, where the arrows scroll it; Tab goes
    // through its links and on to the toolbar's buttons.
    HTMLhelp().widget()->setFocus(Qt::OtherFocusReason);
    // It opens beside the window it explains where the screen has room.
    AES::ContentPlacement placement(*this, false);
    placement.setExplained(explainedWindow(this));
    placement.setShortest(usableSize());
    AES::wind_open(placement, theApp().kWinHelp);
    showPage(QStringLiteral("Hello"));
}

void winHelp::Event_Closing()
{
    AES::wind_close(AES::ContentPlacement(*this, false), theApp().kWinHelp);
}
