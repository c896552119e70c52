#pragma once
// The controls of the new-version window and its sheet that the common kit
// has not got: a canvas and a link label that answer the pointer, a group
// box, a framed rectangle and the viewer of the version-info page.
#include "platform/Controls.h"
#include "update/HttpConnection.h"
#include "update/PageBuild.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>

class QGroupBox;
class QTimer;

namespace updatewin {

// Raises Enter and Exit as the pointer enters and leaves the widget.
class PointerWatch : public QObject {
public:
    PointerWatch(QWidget *widget, std::function<void()> enter, std::function<void()> exit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_enter, m_exit;
};

// The logo: a canvas with pointer events and its own mouse cursor.
class LogoCanvas : public platform::Canvas {
public:
    explicit LogoCanvas(QWidget *parent);
    void setMouseCursor(Qt::CursorShape shape) { widget()->setCursor(shape); }
    Qt::CursorShape MouseCursor() const { return widget()->cursor().shape(); }

    platform::Event<void(LogoCanvas &)> MouseEnter;
    platform::Event<void(LogoCanvas &)> MouseExit;
};

// A label that takes presses: MouseDown (its answer is not used), MouseEnter
// and MouseExit, and a mouse cursor of its own.
class LinkLabel : public platform::Label {
public:
    explicit LinkLabel(QWidget *parent);
    void setMouseCursor(Qt::CursorShape shape) { widget()->setCursor(shape); }
    Qt::CursorShape MouseCursor() const { return widget()->cursor().shape(); }

    platform::Event<bool(LinkLabel &, std::int64_t, std::int64_t)> MouseDown;
    platform::Event<void(LinkLabel &)> MouseEnter;
    platform::Event<void(LinkLabel &)> MouseExit;
};

// A frame with a caption (here always empty) that holds other controls.
class GroupBox : public platform::Control {
public:
    explicit GroupBox(QWidget *parent);
    QGroupBox *box() const;
    QString Caption() const;
    void setCaption(const QString &caption);
};

// A filled rectangle with a border of the given thickness.
class RectangleControl : public platform::Control {
public:
    explicit RectangleControl(QWidget *parent);
    void setBorderColor(const QColor &colour);
    void setFillColor(const QColor &colour);
    void setBorderThickness(double thickness);
    QColor BorderColor() const;
    QColor FillColor() const;
    double BorderThickness() const;
};

// The document of the page viewer. The toolkit's document keeps every
// resource it was given under the resource's address alone, whatever kind
// was asked for, and where an image request gets something that is no image
// it reads the address as a file itself. This document answers each request
// by its kind alone, whatever the address: an image with one transparent
// pixel, a style sheet, a page or anything else with an empty text; the
// answers are kept per kind, and nothing goes into the document's cache by
// address. So no request can reach the file system, not even where the page
// escaped its rebuild.
class PageDocument : public QTextDocument {
public:
    explicit PageDocument(QObject *parent);
    // The answer to a request of that kind (a QTextDocument::ResourceType).
    static QVariant answer(int type);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// A text browser that shows only the HTML it is given, in a PageDocument:
// it runs no script, loads no picture or style sheet from anywhere, not from
// the file system either, and follows no link.
class PageBrowser : public QTextBrowser {
public:
    explicit PageBrowser(QWidget *parent);
    QVariant loadResource(int type, const QUrl &name) override;
};

// How long the viewer waits for a page's own document, built and laid out
// within the budget, before it shows the page's plain lines.
constexpr std::chrono::milliseconds kPageWait{2000};

// The viewer of a page of the maker's server: LoadURL fetches it, saying
// meanwhile that it is being fetched, and shows what the server answers,
// rebuilt from the allowlist (SafePage.h) and built into its document away
// from the UI thread (PageBuild.h): the page itself when it lays out within
// the budget and arrives within kPageWait, else its text as plain lines. A
// page that cannot be fetched, or that the server answers with a status
// other than 2xx, is replaced by a message saying so and why. A link clicked on
// the page opens in the user's browser when it is an https address (a
// relative one is taken from the page's address); any other is left alone.
// The pointer over a link shows the address it opens in a tooltip at once.
class HTMLViewer : public platform::Control {
public:
    explicit HTMLViewer(QWidget *parent);
    ~HTMLViewer() override;
    PageBrowser *browser() const;

    // What the viewer shows: nothing yet, the line saying that the page is
    // being fetched, why it could not be, the page, or its plain lines.
    enum class Shown { Nothing, Fetching, Failure, Page, Lines };
    Shown shown() const { return m_shown; }
    // Whether the page or lines shown were built on a thread other than
    // the viewer's.
    bool shownBuiltAway() const { return m_builtAway; }
    // Whether the page's own document is still on its way from the worker.
    bool building() const { return m_building; }
    // How long the viewer waits for the page's own document before it shows
    // the plain lines: kPageWait unless set.
    void setPageWait(std::chrono::milliseconds wait);

    // Starts loading the page and returns at once.
    void LoadURL(const QString &address);
    // The address last asked for.
    QString requestedAddress() const { return m_requested; }

    platform::Event<void(HTMLViewer &, const QString &)> DocumentComplete;
    platform::Event<void(HTMLViewer &, const QString &)> TitleChanged;

private:
    void openLink(const QUrl &link);
    // The address a link on the page leads to.
    QUrl target(const QUrl &link) const;
    void showTarget(const QUrl &link);
    void showFailure(const QString &reason);
    void showNotice(Shown what, const QString &html);
    // Starts building the page's documents from the server's answer.
    void build(const QString &content);
    // Puts a built document in place of the line saying that the page is
    // being fetched; the plain lines kept, if any.
    void showBuilt(BuiltPage built);
    void showLines();
    // Whether the wait for the page's own document has passed.
    bool late() const;

    std::shared_ptr<update::HttpConnection> m_connection;
    std::unique_ptr<PageBuild> m_build;
    // The page's plain lines, kept until the page itself arrives, and
    // whether kPageWait has passed since the answer came.
    std::unique_ptr<QTextDocument> m_lines;
    bool m_waited = false;
    QElapsedTimer m_answered;
    bool m_building = false;
    QTimer *m_wait = nullptr;
    Shown m_shown = Shown::Nothing;
    bool m_builtAway = false;
    QString m_requested;
    // The address the page came from.
    QString m_loaded;
    QString m_title;
};

} // namespace updatewin
