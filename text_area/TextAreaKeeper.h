#pragma once
// Keeps the main text area's document sound, whatever changes it: attached
// to the document, as its layout is, and told of every change before the
// editor and the window are.
//
// After every change, in the same step of Undo, one repair: a soft break is
// only a separator placed here, no character of the text carries its mark,
// the paragraphs and chunks the change touched are within their bounds with
// no chunk empty and none parting a character from its marks, and every
// chunk of a paragraph goes the paragraph's way (the direction of its first
// strong letter). See TextAreaChunks.h for how soft breaks are told.
//
// The repair joins the step of Undo that made the change
// (QTextCursor::joinPreviousEditBlock), so that Undo and Redo take the two
// back and bring them again together. The document can join a step only to
// one made as an edit block: a key the editor records outside any (a
// letter typed, Backspace or Delete) stays a step of its own, so the area
// makes every key that a repair may follow in a step (TextAreaKeys.h).
// A step that ends with text put in ends so after its repair too (the text
// put in again as its last change), so that the editor runs the text typed
// next into it, as it does with no repair.
//
// It also counts the characters the document holds for its text and its
// undo history, which the undo budget (UndoBudget.h) keeps within bounds.
#include "text_area/TextAreaChunks.h"

#include <QObject>
#include <QTextCursor>

#include <functional>
#include <utility>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace textarea {

class TextAreaKeeper : public QObject {
    Q_OBJECT
public:
    // A child of document, connected to its changes: made before anything
    // else connects to them, so that the others see the repair made.
    explicit TextAreaKeeper(QTextDocument *document);

    // Paragraphs longer than longParagraph go in chunks of about chunkSize.
    void setChunkSizes(ChunkSizes sizes) { m_sizes = sizes; }
    ChunkSizes chunkSizes() const { return m_sizes; }

    // Puts text in place of the cursor's selection, a long line cut in
    // chunks as it goes in, in one step of Undo.
    void insertText(QTextCursor &cursor, const QString &text);

    // Puts text in at the cursor as QTextCursor::insertText does, with
    // the text after its last line end put in last, on its own: text typed
    // after it then joins it in one step of Undo, as it joins the editor's
    // own paste.
    static void insertLines(QTextCursor &cursor, const QString &text);
    static void insertLines(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);

    // Opens a step of Undo for an edit of the cursor's selection (closed by
    // endEditBlock() on any cursor) as the editor opens its own for typing,
    // pasting and deleting: Undo of the step puts the cursor where its first
    // change ends, not back where the cursor was, which Undo would do for a
    // step opened by the cursor's own beginEditBlock() when the cursor
    // stands at the selection's end.
    static void beginStep(const QTextCursor &cursor);

    // While on, the changes made are taken as leaving the document sound
    // and are not looked over: for text put in with insertText at the start
    // of a paragraph, its last line ended, none of its paragraphs longer
    // than the long-paragraph threshold, which never needs a repair. Spares
    // a text of many short lines a look at each paragraph as it goes in.
    void trustChanges(bool on) { m_trusted = on; }
    // Whether any soft break was ever placed in the document.
    bool placedSoftBreaks() const { return m_lastSoftBreak > 0; }
    // Where the soft breaks stand in the document as it stands, as found
    // once (by the worker that built it, or by the changes followed while
    // it was shown): remembered until the document changes, null then.
    // Spares a look at each paragraph.
    void rememberSoftBreaks(std::vector<qsizetype> places);
    const std::vector<qsizetype> *rememberedSoftBreaks() const;

    // Where the cursor stands once the change being made now is done
    // (asked before each repair; -1 or unset for no place). Redo of a step
    // puts the cursor where the step's last change ends; a repair joined
    // to the step ends there too.
    void setStepEnd(std::function<int()> stepEnd) { m_stepEnd = std::move(stepEnd); }

    // Whether the last change, with nothing since, put text in that ends at
    // position (or across soft breaks from it): the editor runs text typed
    // there into that change's step of Undo, whatever made the change.
    bool insertionEndsAt(int position) const;
    // Ends the run of text put in last: the next text typed starts a step
    // of its own (after a new whole text, say).
    void forgetInsertion();

    // Whether the characters either side of position were put in together,
    // as the editor asks before it runs a row of deletes into one step of
    // Undo: never either side of a line end, nor at either end of the text
    // put in last; otherwise taken as put in together (the document does
    // not tell).
    bool putInTogether(int position) const;

    // The characters the document holds for its text and its undo history:
    // every character put in since it was last emptied, whatever put it in
    // (typing, pasting, a new text), as the document keeps them until then.
    // Undo and Redo bring back characters it already holds, and a change of
    // format tells of its characters as put in anew; both count as put in:
    // the figure may run over, never under.
    qsizetype heldCharacters() const { return m_held; }

signals:
    // Around a repair that cuts or joins chunks of the paragraphs from
    // `from` to `to`: what is drawn into a paragraph's layout besides its
    // text (an input method's composing) is taken off before and put back
    // at the cursor after.
    void repairing(int from, int to);
    void repaired();

private:
    // Document positions from `from` to `to`.
    struct Range {
        int from;
        int to;
    };
    // A mark to take off the characters from `from` to `to`.
    struct Unmark {
        int from;
        int to;
        QTextCharFormat format;
    };

    QTextDocument *document() const;
    std::vector<qsizetype> softBreaksFor(const QString &text, qsizetype longParagraph) const;
    QTextCharFormat softBreakFormat(const QTextCharFormat &format);
    void noteChange(int from, int removed, int added);

    // The repair after a change, in its steps.
    void restoreInvariants();
    Range takeChangedRange();
    std::vector<Unmark> marksToTakeOff(Range range) const;
    bool anyUntidy(Range range) const;
    bool needsTidying(const QTextBlock &block) const;
    qsizetype chunkBound() const;
    std::vector<std::pair<int, Qt::LayoutDirection>> directionsToSet(int from, int to) const;
    // Gives where the text put in last ends after the repair, -1 for none.
    int repair(Range range, const std::vector<Unmark> &unmarks, int stepEndAt, int insertedFrom);
    void takeOffMarks(QTextCursor &cursor, const std::vector<Unmark> &unmarks);
    // Each gives where its last change ends, -1 for none.
    int tidyChunks(QTextCursor &cursor, Range range);
    int tidy(QTextCursor &cursor, QTextBlock block);
    int splitIfLong(QTextCursor &cursor, const QTextBlock &block);
    // Whether it set any.
    bool setDirections(QTextCursor &cursor, Range range);
    void endWhereTheStepEnds(QTextCursor &cursor, int position);
    bool putInAgain(QTextCursor &cursor, int from, int to);

    ChunkSizes m_sizes;
    // The number the last soft break placed was given.
    qint64 m_lastSoftBreak = 0;
    // The document range changed since the invariants were last restored.
    int m_changeFrom = -1;
    int m_changeTo = -1;
    bool m_restoring = false;
    bool m_trusted = false;
    // Whether the change being repaired only took characters out.
    bool m_removalOnly = false;
    // Where the last change's text put in ends, -1 for none, and the
    // document's revision after it.
    int m_insertEnd = -1;
    int m_insertRevision = -1;
    // The text put in last, one change or a row of them one after another,
    // followed through the changes since.
    QTextCursor m_lastInsert;
    // The steps of Undo after the last change, and whether the document
    // added one since.
    int m_undoSteps = 0;
    bool m_stepAdded = false;
    std::function<int()> m_stepEnd;
    qsizetype m_held;
    void rememberNoSoftBreaks();
    std::vector<qsizetype> m_softBreaksRemembered;
    // The document's length when they were remembered; -1 for none.
    qsizetype m_rememberedLength = -1;
};

} // namespace textarea
