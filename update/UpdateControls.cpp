/*
 * Builds the update window's controls on Qt widgets and shows the version-info page. Event filters
 * turn Qt's enter, leave and left-button press events into the kit's events, and a widget painted
 * in two fills draws the framed rectangle. LoadURL clears any earlier request, shows the fetching
 * notice and sends a GET; a 2xx answer goes to build, which hands it to a PageBuild with one
 * callback for the plain lines and one for the page's own document. A single-shot timer and an
 * elapsed clock decide whether the page came too late. showBuilt replaces only the fetching
 * notice, so the first document shown stays and any later one is dropped.
 */
#include "UpdateControls.h"

#include "app/App.h"
#include "settings/GEMDOS.h"
#include "update/SafePage.h"

#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

namespace updatewin {

PointerWatch::PointerWatch(QWidget *widget, std::function<void()> enter, std::function<void()> exit)
    : QObject(widget), m_enter(std::move(enter)), m_exit(std::move(exit))
{
    // The watch is parented to the widget, so it is destroyed with it and nobody needs to keep a
    // pointer to it.
    widget->installEventFilter(this);
}

bool PointerWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter)
        m_enter();
    else if (event->type() == QEvent::Leave)
        m_exit();
    // Enter and leave are only reported, never consumed, so the widget still gets every event.
    return QObject::eventFilter(watched, event);
}

LogoCanvas::LogoCanvas(QWidget *parent) : platform::Canvas(parent)
{
    // The watch is owned by the canvas's widget, so the pointer returned by new is not kept.
    new PointerWatch(
        widget(), [this] { MouseEnter.raise(*this); }, [this] { MouseExit.raise(*this); });
}

namespace {

// Hands a left-button press to the label's MouseDown.
class PressWatch : public QObject {
public:
    explicit PressWatch(LinkLabel *label) : QObject(label->widget()), m_label(label)
    {
        label->widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton) {
                // The position is relative to the label's widget, rounded to whole pixels.
                const QPoint p = e->position().toPoint();
                m_label->MouseDown.raise(*m_label, p.x(), p.y());
                // Consuming the left press keeps it from the widget; presses of other buttons and
                // all other events pass on.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    LinkLabel *m_label;
};

class FramedRectangle : public QWidget {
public:
    explicit FramedRectangle(QWidget *parent) : QWidget(parent) {}
    QColor border = Qt::black;
    QColor fill = Qt::white;
    double thickness = 1.0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), border);
        // The thickness is truncated, so 1.7 draws a one-pixel border and 0 leaves the whole
        // rectangle in the fill colour.
        const int t = static_cast<int>(thickness);
        p.fillRect(rect().adjusted(t, t, -t, -t), fill);
    }
};

FramedRectangle *framed(QWidget *w)
{
    // This cast is only valid because RectangleControl always builds its widget as a
    // FramedRectangle.
    return static_cast<FramedRectangle *>(w);
}

} // namespace

LinkLabel::LinkLabel(QWidget *parent) : platform::Label(parent)
{
    new PressWatch(this);
    new PointerWatch(
        widget(), [this] { MouseEnter.raise(*this); }, [this] { MouseExit.raise(*this); });
}

GroupBox::GroupBox(QWidget *parent) : platform::Control(new QGroupBox(parent))
{
    box()->setFlat(false);
}

QGroupBox *GroupBox::box() const
{
    return static_cast<QGroupBox *>(widget());
}

QString GroupBox::Caption() const
{
    return box()->title();
}

void GroupBox::setCaption(const QString &caption)
{
    box()->setTitle(caption);
}

RectangleControl::RectangleControl(QWidget *parent) : platform::Control(new FramedRectangle(parent)) {}

void RectangleControl::setBorderColor(const QColor &colour)
{
    framed(widget())->border = colour;
    widget()->update();
}

void RectangleControl::setFillColor(const QColor &colour)
{
    framed(widget())->fill = colour;
    widget()->update();
}

void RectangleControl::setBorderThickness(double thickness)
{
    framed(widget())->thickness = thickness;
    widget()->update();
}

QColor RectangleControl::BorderColor() const
{
    return framed(widget())->border;
}

QColor RectangleControl::FillColor() const
{
    return framed(widget())->fill;
}

double RectangleControl::BorderThickness() const
{
    return framed(widget())->thickness;
}

PageDocument::PageDocument(QObject *parent) : QTextDocument(parent) {}

QVariant PageDocument::answer(int type)
{
    if (type == QTextDocument::ImageResource) {
        // The one transparent pixel is made once, on the first image request, and is shared by
        // every document.
        static const QImage nothing = [] {
            QImage image(1, 1, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            return image;
        }();
        return nothing;
    }
    // Style sheets, pages and every other kind of request get the same empty text.
    static const QString empty = QStringLiteral("");
    return empty;
}

QVariant PageDocument::loadResource(int type, const QUrl &)
{
    // The address is ignored, so the answer depends on the kind of request alone.
    return answer(type);
}

PageBrowser::PageBrowser(QWidget *parent) : QTextBrowser(parent)
{
    // The browser is the document's parent and so owns it.
    setDocument(new PageDocument(this));
    // With both switched off, a click only emits anchorClicked, and openLink decides what happens.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
}

QVariant PageBrowser::loadResource(int type, const QUrl &)
{
    return PageDocument::answer(type);
}

HTMLViewer::HTMLViewer(QWidget *parent) : platform::Control(new PageBrowser(parent))
{
    m_wait = new QTimer(browser());
    m_wait->setSingleShot(true);
    m_wait->setInterval(kPageWait);
    // If the lines are already built they are shown now; if not, the lines callback shows them
    // when they arrive, because late() is then true.
    QObject::connect(m_wait, &QTimer::timeout, browser(), [this] {
        m_waited = true;
        showLines();
    });
    QObject::connect(browser(), &QTextBrowser::anchorClicked, browser(), [this](const QUrl &link) { openLink(link); });
    QObject::connect(browser(), &QTextBrowser::highlighted, browser(), [this](const QUrl &link) { showTarget(link); });
}

QUrl HTMLViewer::target(const QUrl &link) const
{
    // Links resolve against the address asked for, not the one the page came from: a link c.html
    // on the page a/b.html leads to a/c.html.
    return QUrl(m_requested).resolved(link);
}

void HTMLViewer::showTarget(const QUrl &link)
{
    if (link.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), target(link).toString(QUrl::FullyEncoded), browser()->viewport());
}

void HTMLViewer::openLink(const QUrl &link)
{
    const QUrl target = this->target(link);
    // A relative link on an http page resolves to http and is refused here, as are addresses
    // without a host; a refusal is only logged.
    if (target.scheme() != u"https" || target.host().isEmpty()) {
        GEMDOS::DebugLog(QStringLiteral("nie otwieram odnośnika: ") + target.toString(), false);
        return;
    }
    const std::function<bool(const QUrl &)> &show = theApp().showUrl;
    // showUrl may be unset, and a false answer from it is logged the same way.
    if (!show || !show(target))
        GEMDOS::DebugLog(QStringLiteral("nie mogę otworzyć: ") + target.toString(), false);
}

HTMLViewer::~HTMLViewer() = default;

void HTMLViewer::setPageWait(std::chrono::milliseconds wait)
{
    m_wait->setInterval(wait);
}

PageBrowser *HTMLViewer::browser() const
{
    return static_cast<PageBrowser *>(widget());
}

void HTMLViewer::LoadURL(const QString &address)
{
    m_requested = address;
    // The earlier connection, build, lines and wait are all dropped, so nothing from a previous
    // page can replace this one's notice.
    if (m_connection)
        m_connection->abandon();
    m_build.reset();
    m_building = false;
    m_lines.reset();
    m_wait->stop();
    // Fetching is the only state in which showBuilt puts a document in place.
    showNotice(Shown::Fetching, QStringLiteral("<p><i>Pobieranie informacji o nowej wersji\u2026</i></p>"));
    m_connection = update::HttpConnection::make();
    m_connection->setMaximumBytes(kMaximumPageBytes);
    // The handlers test this guard before touching the viewer, because it is null once the browser
    // has been destroyed.
    QPointer<PageBrowser> browser = this->browser();
    // Each end of the request lets go of both handlers.
    m_connection->attachError([this, browser](update::HttpConnection &c, const QString &, update::RequestFailure why,
                                              const QString &detail) {
        c.detachContentReceived();
        c.detachError();
        GEMDOS::DebugLog(
            QStringLiteral("versioninfo: ") + update::failureText(why) + QStringLiteral(" [") + detail + u']', false);
        if (browser)
            showFailure(update::failureText(why));
    });
    m_connection->attachContentReceived([this, browser](update::HttpConnection &c, const QString &url, int status,
                                                        const QString &content) {
        c.detachContentReceived();
        c.detachError();
        if (!browser)
            return;
        // A status outside 2xx shows a failure and leaves m_loaded unchanged.
        if (status < 200 || status > 299) {
            showFailure(update::statusText(status));
            return;
        }
        m_loaded = url;
        build(content);
    });
    m_connection->Send(QStringLiteral("GET"), update::onServer(address).toString(), 60);
}

void HTMLViewer::build(const QString &content)
{
    const QTextDocument *shown = browser()->document();
    // The builder gets the shown document's font and margin and the viewport's current width.
    PageSetup setup{content, QUrl(m_requested), shown->defaultFont(), shown->documentMargin(),
                    qreal(browser()->viewport()->width())};
    m_waited = false;
    m_building = true;
    // Both clocks start together: m_wait fires the timeout, and m_answered lets late() tell
    // whether the interval has passed.
    m_answered.start();
    m_wait->start();
    m_build = std::make_unique<PageBuild>(
        std::move(setup),
        [this](BuiltPage lines) {
            m_builtAway = lines.builtAway;
            m_lines = std::move(lines.document);
            // Lines that arrive before the wait ends are kept until the timeout or the page
            // arrives.
            if (late())
                showLines();
        },
        [this](BuiltPage page) {
            m_building = false;
            m_wait->stop();
            // A page that lays out past the budget, or comes after the
            // wait, is shown as its lines.
            if (page.document && !late())
                showBuilt(std::move(page));
            else
                showLines();
            // Once the page callback has run, the lines are dropped whichever document was shown.
            m_lines.reset();
        });
}

bool HTMLViewer::late() const
{
    // The elapsed clock covers the case where the interval has passed but the timeout has not run
    // yet.
    return m_waited || m_answered.elapsed() >= m_wait->interval();
}

void HTMLViewer::showLines()
{
    // The lines are moved out, so they are shown at most once.
    if (m_lines)
        showBuilt({std::move(m_lines), PageForm::Lines, m_builtAway});
}

void HTMLViewer::showBuilt(BuiltPage built)
{
    // Only in place of the line saying that the page is being fetched.
    if (!built.document || m_shown != Shown::Fetching)
        return;
    QTextDocument *document = built.document.release();
    // The viewer owns it and lets go of the one it showed.
    document->setParent(browser());
    browser()->setDocument(document);
    // From here on m_shown is no longer Fetching, so any later call returns at once.
    m_shown = built.form == PageForm::Page ? Shown::Page : Shown::Lines;
    m_builtAway = built.builtAway;
    DocumentComplete.raise(*this, m_loaded);
    const QString title = browser()->documentTitle();
    // TitleChanged is raised only when the title differs from the last one shown.
    if (title != m_title) {
        m_title = title;
        TitleChanged.raise(*this, title);
    }
}

void HTMLViewer::showNotice(Shown what, const QString &html)
{
    // The notice replaces whatever document the browser shows, and m_shown then records which
    // notice it is.
    browser()->setHtml(html);
    m_shown = what;
}

void HTMLViewer::showFailure(const QString &reason)
{
    // The reason is escaped so it shows as text and not as markup.
    showNotice(Shown::Failure, QStringLiteral("<p><b>Nie udało się wczytać informacji o nowej wersji.</b></p><p>") +
                                   reason.toHtmlEscaped() + QStringLiteral("</p>"));
}

} // namespace updatewin
