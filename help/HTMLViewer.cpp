#include "HTMLViewer.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace helpwin {

namespace {
const QString kKeywordScheme = QStringLiteral("spinacz-tytul");

// Relative luminance and contrast ratio as the accessibility guidelines
// define them.
double luminance(const QColor &c)
{
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The link colour of the theme, lightened on a dark background and darkened
// on a light one just as far as it takes to stand out 4.5:1 (with a little
// to spare for the rounding of the pixels), keeping its hue.
QColor readableLink(const QColor &link, const QColor &background)
{
    constexpr double kWanted = 4.6;
    if (contrast(link, background) >= kWanted)
        return link;
    // Towards white or black, whichever the background lets stand out more.
    const double lb = luminance(background);
    const QColor far = (1.05 / (lb + 0.05) > (lb + 0.05) / 0.05) ? QColor(Qt::white) : QColor(Qt::black);
    QColor mixed = far;
    for (int step = 1; step <= 100; ++step) {
        const double t = step / 100.0;
        mixed = QColor::fromRgbF(float(link.redF() + (far.redF() - link.redF()) * t),
                                 float(link.greenF() + (far.greenF() - link.greenF()) * t),
                                 float(link.blueF() + (far.blueF() - link.blueF()) * t));
        if (contrast(mixed, background) >= kWanted)
            break;
    }
    return mixed;
}
} // namespace

HTMLViewer::HTMLViewer(QWidget *parent) : Control(new QTextBrowser(parent))
{
    m_browser = static_cast<QTextBrowser *>(widget());
    m_browser->setReadOnly(true);
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->setUndoRedoEnabled(false);
    applyPalette();
    watch(m_browser);
    QObject::connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { linkClicked(url); });
    QObject::connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl &) { pageShown(); });
}

void HTMLViewer::LoadPage(const QString &file)
{
    m_browser->setSource(QUrl::fromLocalFile(file), QTextDocument::HtmlResource);
}

void HTMLViewer::GoBack()
{
    m_browser->backward();
}

void HTMLViewer::GoForward()
{
    m_browser->forward();
}

void HTMLViewer::applyPalette()
{
    const QScopedValueRollback<bool> applying(m_applyingPalette, true);
    // The theme's palette as the viewer would inherit it, then no background
    // of its own: the window's background shows behind pages that set none.
    m_browser->setPalette(QPalette());
    QPalette palette = m_browser->palette();
    const QColor background = palette.color(QPalette::Window);
    palette.setColor(QPalette::Base, background);
    // Links stand out from that background. A page takes its link colour
    // when it is read, from the style sheet rather than the palette, so the
    // page shown is read again.
    const QColor link = readableLink(palette.color(QPalette::Link), background);
    for (const QPalette::ColorRole role : {QPalette::Link, QPalette::LinkVisited})
        palette.setColor(role, link);
    m_browser->setPalette(palette);
    const QString sheet = QStringLiteral("a { color: %1; }").arg(link.name());
    if (m_browser->document()->defaultStyleSheet() != sheet) {
        m_browser->document()->setDefaultStyleSheet(sheet);
        if (m_browser->source().isValid())
            m_browser->reload();
    }
}

bool HTMLViewer::eventFilter(QObject *watched, QEvent *event)
{
    // A new theme reaches the viewer as a change of its palette; the changes
    // the viewer makes itself are not followed.
    if (watched == m_browser && event->type() == QEvent::PaletteChange && !m_applyingPalette)
        applyPalette();
    return Control::eventFilter(watched, event);
}

QString HTMLViewer::currentFile() const
{
    return m_browser->source().toLocalFile();
}

QString HTMLViewer::titleKeyword(const QUrl &url)
{
    return url.scheme() == kKeywordScheme ? url.path() : QString();
}

void HTMLViewer::linkClicked(const QUrl &url)
{
    if (url.scheme() == kKeywordScheme) {
        TitleChanged.raise(*this, titleKeyword(url));
        return;
    }
    const QUrl current = m_browser->source();
    const QUrl target = current.resolved(url);
    if (url.isRelative() && !url.hasQuery() && url.path().isEmpty() && url.hasFragment()) {
        m_browser->scrollToAnchor(url.fragment());
        return;
    }
    // Only another page file beside the one shown; never anything outside.
    if (!target.isLocalFile() || !current.isLocalFile())
        return;
    const QFileInfo page(target.toLocalFile());
    if (page.absolutePath() != QFileInfo(current.toLocalFile()).absolutePath() || !page.isFile())
        return;
    m_browser->setSource(target, QTextDocument::HtmlResource);
}

void HTMLViewer::pageShown()
{
    const QString title = m_browser->documentTitle();
    if (title == m_title)
        return;
    m_title = title;
    TitleChanged.raise(*this, title);
}

} // namespace helpwin
