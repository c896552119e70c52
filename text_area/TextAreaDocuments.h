#pragma once
// The documents the main text area shows, and the steps between them.
//
// A new whole text, or a change too large for the shown document, is built
// into a document of its own away from the UI thread (TextAreaBuild.h) and
// shown once built; the documents shown before stay in the undo history
// (TextAreaHistory.h), within its budget. Undo and Redo of a step between
// two documents show the other one, built again first when it was kept as
// text alone. All this happens here; of the editor that shows the
// documents, only what View offers is asked, and the inputs given while
// the work is under way wait in the area's queue (TextAreaQueue.h). The
// text of the shown document made later, on any thread, is
// TextAreaLaterText's, from the texts known here and the changes since.
#include "text_area/TextAreaBuild.h"
#include "text_area/TextChanges.h"
#include "text_area/TextAreaHistory.h"
#include "text_area/TextAreaLaterText.h"
#include "text_area/TextAreaQueue.h"
#include "text_area/TextAreaSlices.h"

#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;

namespace textarea {

class TextAreaDocuments {
public:
    using Places = TextAreaHistory::Places;

    // What the documents ask of the editor that shows them.
    class View {
    public:
        // The document shown now.
        virtual QTextDocument *shownDocument() const = 0;
        // Shows document, set up as the area's settings say; its cursor is
        // set after.
        virtual void showDocument(QTextDocument *document) = 0;
        virtual QTextCursor viewCursor() const = 0;
        virtual void setViewCursor(const QTextCursor &cursor) = 0;
        virtual void bringCursorIntoView() = 0;
        // Where the view is scrolled to, and back there.
        virtual int scrolledTo() const = 0;
        virtual void scrollBackTo(int value) = 0;
        // text in place of the whole text of the shown document, in one step
        // that Undo takes back.
        virtual void putWholeText(const QString &text) = 0;
        // What a document built to be shown is set up with.
        virtual DocumentSetup setupForBuild() = 0;
        // A text built away from the UI thread is shown.
        virtual void builtShown() = 0;

    protected:
        ~View() = default;
    };

    // area is the parent of every document shown, and its signals stay quiet
    // while steps go with their documents; view shows them; queue holds the
    // inputs while work is under way (isWorking()) and replays them after.
    TextAreaDocuments(QObject *area, View &view, TextAreaQueue &queue);
    TextAreaDocuments(const TextAreaDocuments &) = delete;
    TextAreaDocuments &operator=(const TextAreaDocuments &) = delete;
    // A build under way ends, and the steps between documents go with them.
    void letGo();

    // Shows document, the first of the history.
    void showFirst(QTextDocument *document);

    TextAreaHistory &history() { return m_history; }
    const TextAreaHistory &history() const { return m_history; }
    // The whole text shown, with its hard spaces, line ends as line feeds.
    QString text() const;
    // The text of the shown document's characters, made later.
    TextAreaLaterText &laterText() { return m_laterText; }
    const TextAreaLaterText &laterText() const { return m_laterText; }
    // Whether holding bytes more keeps the history within budgetBytes.
    bool withinBudget(qsizetype bytes, qsizetype budgetBytes) const;

    // Whether a text is being built to be shown, or read to be built.
    bool isBuilding() const { return m_build != nullptr || m_awaitedText != 0; }
    // Whether work is under way that the inputs wait for: a build, or a
    // step between documents still to be shown.
    bool isWorking() const { return m_build || m_stepPending; }
    // What the work under way leaves for the Edit commands.
    TextAreaQueue::Turn leftByWork() const { return m_leftByWork; }

    // Puts the text made of parts (joined on a worker when large, their
    // line ends put in as the editor's paste puts them) in place of the
    // whole text, the cursor at places (as the editor's own replace leaves
    // it: at the end). With budgetBytes (a text from another program), the
    // older steps go when the history would be over it; without, as for
    // every edit of the user's own, every step stays within the memory
    // bound (TextAreaHistory::keepWithinMemory).
    void replaceWhole(const QStringList &parts, std::optional<qsizetype> budgetBytes, Places places);
    // with, its line ends put in on the worker as the editor's paste puts
    // them (counted in putIn), in place of the document's from..to as a
    // change of the whole text, built away, the cursor after it; Undo leaves
    // the cursor after what it took the place of, or with undoAfterFirstLine
    // and nothing before it, after the first line end.
    void replaceAround(int from, int to, const QString &with, PutInCount putIn, bool undoAfterFirstLine);

    // Where a large paste shown in a document of its own ends, and the
    // document's revision then: text typed there joins the paste's step.
    struct PasteEnd {
        int position = -1;
        int revision = -1;
    };
    const PasteEnd &pasteEnd() const { return m_pasteEnd; }
    // The shown document was changed since its revision `before` by what
    // changes no character (what an input method composes): text typed at
    // the paste's end still joins its step.
    void pasteEndKept(int before)
    {
        if (m_pasteEnd.revision == before)
            m_pasteEnd.revision = document()->revision();
    }

private:
    // Puts the cursor at place, in positions of the text, -1 for its end.
    void placeCursor(int place);
    // The text made of parts on the worker, of characters and lineFeeds, in
    // place of the whole text, built away. Within the history's budget,
    // where budgeted (a text from another program): over it, the text
    // shown now is kept as text alone once the new one is shown, its
    // history and those before it dropped. Text typed right after what it
    // putsText in joins its step (pasteEnd()).
    void replaceWholeAway(DocumentBuild::Texts parts, qsizetype characters, qsizetype lineFeeds, Places places,
                          bool putsText = true, bool budgeted = false);
    // Builds texts into documents on a worker, done given them once built;
    // leavesText when the last holds any.
    void startBuild(QList<QStringList> texts, DocumentBuild::Done done);
    void startBuild(DocumentBuild::Texts texts, bool leavesText, DocumentBuild::Done done);
    void adoptBuilt(std::vector<std::unique_ptr<QTextDocument>> built, QStringList texts, Places places,
                    bool beforeAlone, bool putsText);
    void adoptRebuilt(quint64 id, std::unique_ptr<QTextDocument> built, QString text);
    // Undo or Redo has taken the step to the text known by target.
    void stepTaken(quint64 target);
    void stepTo(quint64 target);
    void showKept(std::size_t index);
    // After Undo or Redo has shown another document.
    void stepped();
    QTextDocument *document() const { return m_view.shownDocument(); }
    QTextCursor textCursor() const { return m_view.viewCursor(); }

    QObject *m_area;
    View &m_view;
    TextAreaQueue &m_queue;
    TextAreaHistory m_history;
    // The changes to the shown document since it was shown, since a step
    // between documents ended, or since its text was read once to be made
    // later (TextAreaLaterText).
    TextChanges m_changes;
    TextAreaLaterText m_laterText;
    std::unique_ptr<DocumentBuild> m_build;
    // A step between documents taken by Undo or Redo, shown once the
    // document's own undo or redo has ended.
    bool m_stepPending = false;
    // The text kept alone that a step pending waits for, being read; 0 for none.
    quint64 m_awaitedText = 0;
    // What the work under way leaves for the Edit commands (a text shown,
    // nothing selected).
    TextAreaQueue::Turn m_leftByWork;
    PasteEnd m_pasteEnd;
};

} // namespace textarea
