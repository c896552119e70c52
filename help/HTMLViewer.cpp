#include "HTMLViewer.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace helpwin {

namespace {
const QString kKeywordScheme = QStringLiteral("spinacz-tytul");
}

HTMLViewer::HTMLViewer(QWidget *parent) : Control(new QTextBrowser(parent))
{
    m_browser = static_cast<QTextBrowser *>(widget());
    m_browser->setReadOnly(true);
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->setUndoRedoEnabled(false);
    // No background of its own: the window's background shows behind pages
    // that set none.
    QPalette palette = m_browser->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    m_browser->setPalette(palette);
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
