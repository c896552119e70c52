#pragma once
// The HTML viewer of the help window: a read-only QTextBrowser that runs no
// scripts and fetches nothing from the network. It follows links only to
// other pages in the folder of the page it shows. A page asks for an outside
// address through a link of the scheme "spinacz-tytul" whose path is a title
// keyword ("spinacz-tytul:FB"): the click raises TitleChanged with the
// keyword, as a page that set its title to it.
#include "platform/Controls.h"

class QTextBrowser;

namespace helpwin {

class HTMLViewer : public platform::Control {
public:
    explicit HTMLViewer(QWidget *parent);
    QTextBrowser *browser() const { return m_browser; }

    // Loads the local file as a page; the page shown before goes into the
    // back history.
    void LoadPage(const QString &file);
    // One page back or forward in the history; nothing at either end.
    void GoBack();
    void GoForward();
    // The file of the page shown; empty before the first page.
    QString currentFile() const;

    // A link's address that carries a title keyword gives the keyword;
    // any other address gives an empty text.
    static QString titleKeyword(const QUrl &url);

    platform::Event<void(HTMLViewer &, const QString &)> TitleChanged;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The theme's palette with the window's background behind the page and
    // links that stand out from it at least 4.5:1.
    void applyPalette();
    void linkClicked(const QUrl &url);
    void pageShown();

    QTextBrowser *m_browser;
    QString m_title;
    bool m_applyingPalette = false;
};

} // namespace helpwin
