#pragma once
// The help window: one help page at a time from the resources folder, a
// toolbar to go back, forward and to the start page, and outside pages that
// a page asks for by a title keyword. A resizable window that floats above
// the program's window it was asked from (platform::floatAbove), a sheet
// included, and stays usable while that sheet is open; when the sheet
// closes, it floats above the window the sheet belonged to. Every window
// opened later stands above it. Placed from geometry slot App.kWinHelp when
// it opens.
#include "platform/WindowKit.h"

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QUrl>

#include <functional>

class toolHelp;
namespace helpwin {
class HTMLViewer;
}

class winHelp : public platform::ProgramWindow {
public:
    winHelp();
    ~winHelp() override;

    // The window's single shared instance, built, opened and shown when
    // there is none; a closed window counts as gone at once.
    static winHelp *instance();

    // Construction hooks.
    void Layout();
    void CreateControls();
    void CreateControls0();

    // Control accessors; each finds its control by name.
    toolHelp &myToolHelp() const;
    helpwin::HTMLViewer &HTMLhelp() const;

    // Event handlers.
    void myToolHelp_Opening(toolHelp &toolbar);
    void myToolHelp_Pressed(toolHelp &toolbar, platform::ToolbarButton &item);
    void HTMLhelp_TitleChanged(helpwin::HTMLViewer &viewer, const QString &newTitle);

    // Loads the help page of the key ("Hello", "window", "prefs", "phrases",
    // "wifi", "var", "replace"). It neither shows nor raises the window.
    void showPage(const QString &page);

    // Shown, it floats above the window that was active when it was asked
    // for; shown again from itself, it keeps its owner and its place. Shown
    // again from another window, it moves off the title bars and buttons of
    // the others as it does when it opens.
    void setVisible(bool visible) override;
    // The window it floats above; nullptr for none.
    QWidget *owner() const { return m_owner; }

    // The least page area that still reads as help (about ten lines, and the
    // toolbar's buttons side by side); to stand clear of the window it
    // explains, the window is made no smaller than this.
    static QSize usableSize() { return QSize(360, 200); }

    // The seven page keys.
    static const QStringList &pageKeys();
    // The address a title keyword stands for; empty for any other title.
    static QUrl keywordAddress(const QString &title);

protected:
    void Event_Opening() override;
    void Event_Closing() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setOwner(QWidget *owner);
    QPointer<QWidget> m_owner;
};
