// The main text area's large edits: a large paste into a large text goes in
// in slices; a large selection, and what a large paste takes the place of,
// go as a change of the whole text, built away from the UI thread.
#include "main_window/MainTextArea.h"

#include "main_window/TextAreaChunks.h"
#include "main_window/TextAreaKeeper.h"
#include "main_window/TextAreaSlices.h"
#include "main_window/UndoBudget.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <memory>

bool MainTextArea::pasteInSlices(const QString &text, textarea::PutInCount count, bool lineEndFirst)
{
    const QTextCursor selection = textCursor();
    const qsizetype kept = document()->characterCount() - 1 -
                           qsizetype(selection.selectionEnd() - selection.selectionStart());
    if (!textarea::worthBuildingAway(count.characters, count.lineFeeds) ||
        !textarea::worthSlicing(count.characters, kept) || largeSelection())
        return false;
    // Over the budget, as for every large paste: the history goes, the
    // paste's own step is kept. A document whose history holds much text
    // taken out frees it only when filled anew: the whole new text is
    // built away then.
    const qsizetype bytes = textarea::bytesToHold(count.characters, count.lineFeeds);
    TextAreaHistory &history = m_documents.history();
    if (isUndoRedoEnabled() && !m_documents.withinBudget(bytes, history.budget())) {
        history.dropAllButShown();
        if (!m_documents.withinBudget(bytes, history.budget())) {
            const qsizetype held = document()->characterCount();
            if (m_keeper->heldCharacters() - held > held / 4)
                return false;
            const QSignalBlocker quiet(this);
            document()->clearUndoRedoStacks();
        }
    }
    // Undo of the editor's own paste at the very start of the text puts the
    // cursor at the start of the next paragraph (see insertFromMimeData).
    const bool atVeryStart = !selection.hasSelection() && selection.position() == 0 && !lineEndFirst;
    // What the user does meanwhile waits for the paste to be in.
    hold();
    m_slices = std::make_unique<textarea::SlicedInsert>(
        selection, text,
        [this, atVeryStart](QTextCursor &cursor, const QString &slice, bool first) {
            const StepEnd end(this, cursor);
            textarea::putSlice(*m_keeper, cursor, slice, first, atVeryStart);
        },
        [this](const QTextCursor &cursor) {
            m_slices.release()->deleteLater();
            QTextCursor after(cursor);
            after.clearSelection();
            setTextCursor(after);
            ensureCursorVisible();
            release();
        });
    m_slices->start();
    return true;
}

bool MainTextArea::largeSelection() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return false;
    const QTextDocument *doc = document();
    const int from = cursor.selectionStart(), to = cursor.selectionEnd();
    return textarea::worthBuildingAway(to - from,
                                       doc->findBlock(to).blockNumber() - doc->findBlock(from).blockNumber());
}

bool MainTextArea::replaceLargeSelection(const QString &with)
{
    if (isReadOnly() || !largeSelection())
        return false;
    const QTextCursor selection = textCursor();
    m_documents.replaceAround(selection.selectionStart(), selection.selectionEnd(), with, textarea::countPutIn(with),
                              false);
    return true;
}

bool MainTextArea::removeLargeSelectionByKey(const QKeyEvent *event)
{
    // The editor's Delete and Backspace take a selection out, with any
    // modifier but those of other commands; Cut copies it first.
    const bool cut = event->matches(QKeySequence::Cut);
    const bool remove = (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
                        !event->modifiers().testFlag(Qt::AltModifier) && !event->matches(QKeySequence::Undo) &&
                        !event->matches(QKeySequence::Redo);
    if (isReadOnly() || !(cut || remove) || !largeSelection())
        return false;
    if (cut)
        copySelection();
    return replaceLargeSelection(QString());
}
