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
#include <optional>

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
    if (isUndoRedoEnabled() && !withinBudget(bytes, m_history.budget())) {
        m_history.dropAllButShown();
        if (!withinBudget(bytes, m_history.budget())) {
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
    replaceAround(selection.selectionStart(), selection.selectionEnd(), with, textarea::countPutIn(with), false);
    return true;
}

void MainTextArea::replaceAround(int from, int to, const QString &with, textarea::PutInCount putIn,
                                 bool undoAfterFirstLine)
{
    // As the editor's own: the cursor after what came in; Undo leaves it
    // after what went out. The new text is joined on the worker: a fresh
    // copy of a large text costs the UI thread a while.
    const TextAreaHistory::Kept &shown = m_history.at(m_history.shown());
    if (shown.document == document() && shown.revision == document()->revision()) {
        // The whole text is known.
        const QString whole = text();
        const int start = textarea::placeInText(document(), whole.size(), from);
        const int end = textarea::placeInText(document(), whole.size(), to);
        int undone = end;
        if (end == 0 && undoAfterFirstLine) {
            const qsizetype lineEnd = whole.indexOf(u'\n');
            undone = lineEnd < 0 ? int(whole.size()) : int(lineEnd) + 1;
        }
        const qsizetype lineFeeds = QStringView(whole).left(start).count(u'\n') +
                                    QStringView(whole).mid(end).count(u'\n') + putIn.lineFeeds;
        replaceWholeAway(
            [whole, start, end, with] {
                return QList<QStringList>{{whole.left(start), with, whole.mid(end)}};
            },
            whole.size() - (end - start) + putIn.characters, lineFeeds, {start + int(putIn.characters), undone});
        return;
    }
    if (shown.document == document()) {
        if (std::optional<textarea::TextReplay> replay = m_changes.since(shown.revision, shown.text)) {
            // Changed by a few edits since it was last read: the text is made
            // of the one known and those edits on the worker. With no soft
            // breaks, places in the document are places in the text.
            const QTextDocument &doc = *document();
            const qsizetype length = doc.characterCount() - 1;
            int undone = to;
            if (to == 0 && undoAfterFirstLine)
                undone = doc.blockCount() > 1 ? doc.firstBlock().length() : int(length);
            const qsizetype lineFeeds = doc.findBlock(from).blockNumber() +
                                        (doc.blockCount() - 1 - doc.findBlock(to).blockNumber()) + putIn.lineFeeds;
            replaceWholeAway(
                [known = shown.text, replay = std::move(*replay), from, to, with] {
                    const QString whole = replay.applied(known);
                    return QList<QStringList>{{whole.left(from), with, whole.mid(to)}};
                },
                length - (to - from) + putIn.characters, lineFeeds, {from + int(putIn.characters), undone});
            return;
        }
    }
    // Changed since it was last read: the characters either side are read
    // out of the document, and made into text on the worker. The whole is
    // read when they are much of it, at a fraction of the cost a part of
    // it has.
    const QTextDocument &doc = *document();
    const qsizetype length = doc.characterCount() - 1;
    const bool readWhole = (from + (length - to)) * 3 > length;
    const auto before = std::make_shared<const textarea::DocumentRead>(
        textarea::readDocument(doc, 0, readWhole ? length : from));
    const auto after = readWhole
                           ? before
                           : std::make_shared<const textarea::DocumentRead>(textarea::readDocument(doc, to, length));
    const qsizetype softBefore = before->softBreaksBetween(0, from);
    const int start = int(from - softBefore);
    const qsizetype softInside = readWhole ? before->softBreaksBetween(from, to)
                                           : textarea::softBreaksBetween(doc, from, to);
    const int end = int(to - softBefore - softInside);
    const qsizetype softAfter = after->softBreaksBetween(to, length);
    int undone = end;
    if (end == 0 && undoAfterFirstLine) {
        // Nothing before: the whole text was read.
        qsizetype lineEnd = after->raw.indexOf(QChar::ParagraphSeparator);
        while (lineEnd >= 0 && std::binary_search(after->softBreaks.begin(), after->softBreaks.end(), lineEnd))
            lineEnd = after->raw.indexOf(QChar::ParagraphSeparator, lineEnd + 1);
        undone = lineEnd < 0 ? int(length - softAfter) : int(lineEnd - after->softBreaksBetween(0, lineEnd)) + 1;
    }
    // Line ends either side: one at each paragraph's start but the first,
    // soft breaks aside.
    const int blockFrom = doc.findBlock(from).blockNumber(), blockTo = doc.findBlock(to).blockNumber();
    const qsizetype lineFeeds = blockFrom - softBefore + (doc.blockCount() - 1 - blockTo) - softAfter + putIn.lineFeeds;
    replaceWholeAway(
        [before, after, from, to, length, with] {
            return QList<QStringList>{{before->text(0, from), with, after->text(to, length)}};
        },
        start + putIn.characters + (length - to - softAfter), lineFeeds, {start + int(putIn.characters), undone});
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
