#include "text_area/TextAreaKeys.h"

#include "text_area/TextAreaKeeper.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace textarea {

namespace {

// Whether a strong letter (outside isolates) comes before a place of a
// paragraph in chunks: the paragraph's text from its first chunk up to `at`
// characters into `block`. An edit with none before it may change the
// direction that all the paragraph's chunks take.
bool strongLetterBefore(QTextBlock block, int at)
{
    QTextBlock chunk = block;
    while (isSoftBreak(chunk))
        chunk = chunk.previous();
    int isolates = 0;
    for (;; chunk = chunk.next()) {
        const QString text = chunk.text();
        const QStringView before = chunk == block ? QStringView(text).left(std::max(at, 0)) : QStringView(text);
        if (firstStrongDirection(before, isolates) != Qt::LayoutDirectionAuto)
            return true;
        if (chunk == block)
            return false;
    }
}

// Which of the keys handled here a key event is. Left and Right go back and
// forward in the text, the other way in a right-to-left paragraph.
struct Key {
    bool lineEnd, backspace, deleteKey, typing;
    bool selectBack, selectForward, moveBack, moveForward;
    bool deleteWordBack, deleteWordForward, selectWordBack, selectWordForward, moveWordBack, moveWordForward;
};

Key keyOf(const QKeyEvent &event, bool rightToLeft)
{
    const auto is = [&event](QKeySequence::StandardKey key) { return event.matches(key); };
    Key key{};
    key.lineEnd = is(QKeySequence::InsertParagraphSeparator);
    key.backspace = event.key() == Qt::Key_Backspace && !(event.modifiers() & ~Qt::ShiftModifier);
    key.deleteKey = is(QKeySequence::Delete);
    key.typing = typesText(event);
    key.selectBack = is(QKeySequence::SelectPreviousChar);
    key.selectForward = is(QKeySequence::SelectNextChar);
    key.moveBack = is(QKeySequence::MoveToPreviousChar);
    key.moveForward = is(QKeySequence::MoveToNextChar);
    key.deleteWordBack = is(QKeySequence::DeleteStartOfWord);
    key.deleteWordForward = is(QKeySequence::DeleteEndOfWord);
    key.selectWordBack = is(QKeySequence::SelectPreviousWord);
    key.selectWordForward = is(QKeySequence::SelectNextWord);
    key.moveWordBack = is(QKeySequence::MoveToPreviousWord);
    key.moveWordForward = is(QKeySequence::MoveToNextWord);
    if (rightToLeft) {
        std::swap(key.selectBack, key.selectForward);
        std::swap(key.moveBack, key.moveForward);
        std::swap(key.selectWordBack, key.selectWordForward);
        std::swap(key.moveWordBack, key.moveWordForward);
    }
    return key;
}

KeyPlan at(KeyPlan::Action action, const QTextCursor &cursor)
{
    return {action, cursor.anchor(), cursor.position()};
}

} // namespace

bool typesText(const QKeyEvent &event)
{
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c == u'\t' || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool nearSoftBreak(const QTextCursor &cursor)
{
    // The paragraphs of the selection, or the cursor's, and the soft breaks
    // around them; and the cursor's format, a soft break's in an emptied chunk.
    if (cursor.charFormat().hasProperty(kSoftBreakProperty))
        return true;
    const QTextDocument *document = cursor.document();
    for (QTextBlock block = document->findBlock(cursor.selectionStart());
         block.isValid() && block.position() <= cursor.selectionEnd(); block = block.next())
        if (isSoftBreak(block) || isSoftBreak(block.next()))
            return true;
    return false;
}

KeyPlan planKey(const QTextCursor &original, const QKeyEvent &event, ChunkSizes sizes)
{
    QTextCursor cursor = original;
    const bool selection = cursor.hasSelection();
    const Key key = keyOf(event, cursor.block().textDirection() == Qt::RightToLeft);

    if (key.lineEnd) {
        // The editor's own line end takes the format of the cursor, which in
        // an emptied chunk is the soft break's; and after an empty paragraph
        // it sets the selected paragraphs' formats anew, soft breaks and
        // all, in a step of Undo of its own. Near a soft break the line end
        // goes in here, in one step and with a plain format.
        return {nearSoftBreak(cursor) ? KeyPlan::LineEnd : KeyPlan::EditorsOwn};
    }

    // Over the soft breaks first, so that the key acts on the character
    // beyond them.
    const bool back = key.selectBack || (!selection && (key.backspace || key.moveBack));
    const bool forward = key.selectForward || (!selection && (key.deleteKey || key.moveForward));
    const QTextCursor::MoveMode mode = key.selectBack || key.selectForward ? QTextCursor::KeepAnchor
                                                                           : QTextCursor::MoveAnchor;
    bool moved = false;
    if (back && cursor.atBlockStart() && isSoftBreak(cursor.block())) {
        while (cursor.atBlockStart() && isSoftBreak(cursor.block()))
            cursor.setPosition(cursor.position() - 1, mode);
        moved = true;
    } else if (forward && cursor.atBlockEnd() && isSoftBreak(cursor.block().next())) {
        while (cursor.atBlockEnd() && isSoftBreak(cursor.block().next()))
            cursor.setPosition(cursor.position() + 1, mode);
        moved = true;
    }

    // A paragraph or chunk that an edit takes past its bound is cut, and an
    // emptied chunk joined to the next, in the same step of Undo as the
    // edit. The editor's own Backspace, Delete and typing are recorded
    // outside any step, where no repair can join them, so these are made
    // here, in steps, whenever a repair may follow: when they join two
    // paragraphs, type past the bound or at a chunk's edge, delete in a
    // chunk, or may turn a paragraph's direction.
    if (!cursor.hasSelection()) {
        const QTextBlock block = cursor.block();
        const bool deleteBack = key.backspace && !cursor.atBlockStart();
        const bool deleteForward = key.deleteKey && !cursor.atBlockEnd();
        const bool joinBack = key.backspace && cursor.atBlockStart() && block.previous().isValid();
        const bool joinForward = key.deleteKey && cursor.atBlockEnd() && block.next().isValid();
        qsizetype length = block.length() - 1;
        bool chunk = isSoftBreak(block) || isSoftBreak(block.next());
        if (joinBack) {
            length += block.previous().length() - 1;
            chunk = isSoftBreak(block.previous()) || isSoftBreak(block.next());
        } else if (joinForward) {
            length += block.next().length() - 1;
            chunk = isSoftBreak(block) || isSoftBreak(block.next().next());
        } else if (key.typing) {
            length += event.text().size();
        }
        // Backspace and Delete in a paragraph held in chunks, whatever they
        // delete: the repair may follow any of them (a chunk emptied, a mark
        // brought to a chunk's edge, the paragraph's first strong letter
        // gone or another paragraph's text put before it), and a row of
        // them is one step of Undo, across a soft break too, as the editor's
        // own row would be.
        const bool deletingInChunks = (deleteBack || deleteForward || joinBack || joinForward) && chunk;
        // A mark or joiner typed at a chunk's edge joins a character across
        // the soft break, which then goes.
        const bool atEdge = key.typing && ((cursor.atBlockStart() && isSoftBreak(block)) ||
                                           (cursor.atBlockEnd() && isSoftBreak(block.next())));
        // And a letter typed before the paragraph's first strong letter may
        // change the direction of all its chunks.
        const bool turning = chunk && key.typing && !strongLetterBefore(block, cursor.positionInBlock());
        const bool pastBound = (joinBack || joinForward || key.typing) &&
                               length > (chunk ? 2 * sizes.chunkSize : sizes.longParagraph);
        if (deletingInChunks || atEdge || turning || pastBound) {
            const KeyPlan::Action action = joinBack || deleteBack         ? KeyPlan::DeleteBack
                                           : joinForward || deleteForward ? KeyPlan::DeleteForward
                                                                          : KeyPlan::Type;
            return at(action, cursor);
        }
    }
    if (moved)
        return at(KeyPlan::EditorsOwn, cursor);

    const bool deleteWord = !selection && (key.deleteWordBack || key.deleteWordForward);
    const bool selectWord = key.selectWordBack || key.selectWordForward;
    const bool moveWord = key.moveWordBack || key.moveWordForward;
    if (!deleteWord && !selectWord && !moveWord)
        return {};
    const bool wordForward = deleteWord ? key.deleteWordForward : key.selectWordForward || key.moveWordForward;
    const int target = wordMoveInChunks(cursor.document(), cursor.position(), wordForward);
    if (target < 0)
        return {};
    cursor.setPosition(target, moveWord ? QTextCursor::MoveAnchor : QTextCursor::KeepAnchor);
    return at(deleteWord ? KeyPlan::DeleteSelection : KeyPlan::Move, cursor);
}

TextAreaQueue::Effect effectOfKey(const QKeyEvent &key)
{
    if (key.matches(QKeySequence::SelectAll))
        return selectsAll;
    if (key.matches(QKeySequence::Paste))
        return putsTextIn;
    if (key.matches(QKeySequence::Copy))
        return {};
    if (key.matches(QKeySequence::Cut) || key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo))
        return takesSelection;
    const bool shift = key.modifiers().testFlag(Qt::ShiftModifier);
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return putsTextIn;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return takesSelection;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return shift ? selectsAll : takesSelection;
    default:
        break;
    }
    return typesText(key) ? putsTextIn : TextAreaQueue::Effect();
}

QTextCursor inputMethodRange(QTextDocument *document, int at, int start, int length)
{
    // The range an input method replaces: from `start` characters of the
    // text away from the cursor at `at`, `length` characters on, or back
    // when negative. A place outside the text is taken as the editor takes
    // it: a start outside leaves the range at the cursor, an end outside
    // leaves it empty. A range from the cursor itself starts there, so that
    // the cursor moves on with the text put in; its other end, and a range
    // from elsewhere, keep to the text's side of a soft break.
    const QTextDocument *doc = document;
    int from = start == 0 ? at : movedInText(doc, at, start, length >= 0);
    if (from < 0)
        from = at;
    int to = movedInText(doc, from, length, length < 0);
    if (to < 0)
        to = from;
    // A range that starts at the cursor's place in the text, counted back
    // from further on, starts at the cursor too, not after the soft breaks
    // that follow it: the cursor moves on with the text put in.
    if (to < from && to > at && onlySoftBreaksBetween(doc, at, to))
        to = at;
    QTextCursor range(document);
    range.setPosition(std::min(from, to));
    range.setPosition(std::max(from, to), QTextCursor::KeepAnchor);
    return range;
}

void KeyRows::edit(TextAreaKeeper &keeper, QTextCursor &cursor, int keyAt, KeyPlan::Action action, const QString &typed)
{
    // Each key a step of Undo that the repair after it joins, or part of
    // the step before, where the editor's own key would be: text typed
    // where the text put in last ends goes into that text's step, whatever
    // put it in; a Backspace or Delete goes on a row of them from where the
    // row left the cursor, as long as the characters it takes out were put
    // in together with those the row took out. A line end typed or deleted
    // is a step of its own, as the editor's is.
    const QTextDocument *doc = cursor.document();
    if (action == KeyPlan::Type) {
        const bool lineEnd = std::any_of(typed.begin(), typed.end(), endsLine);
        if (!lineEnd && keeper.insertionEndsAt(cursor.position()))
            cursor.joinPreviousEditBlock();
        else
            TextAreaKeeper::beginStep(cursor);
        cursor.insertText(typed);
        cursor.endEditBlock();
        m_row = Row();
        return;
    }
    const bool back = action == KeyPlan::DeleteBack;
    const bool lineEnd = back ? cursor.atBlockStart() : cursor.atBlockEnd();
    // The characters taken out: the one before, as the editor's Backspace
    // takes it (a pair of surrogates at once where the document holds the
    // two together); or the one after and the soft breaks before it: a row
    // of Delete over a soft break joins the two chunks, so that Undo of the
    // row puts the cursor after all it took out, as after the editor's.
    QTextCursor taken(cursor);
    if (back) {
        int from = cursor.position() - 1;
        if (!lineEnd && doc->characterAt(from).isLowSurrogate() && from > cursor.block().position() &&
            doc->characterAt(from - 1).isHighSurrogate())
            --from;
        taken.setPosition(from);
    } else {
        taken.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        const int to = taken.position();
        taken.setPosition(lineEnd ? cursor.position() : keyAt);
        taken.setPosition(to, QTextCursor::KeepAnchor);
    }
    const int from = back ? taken.position() : taken.selectionStart();
    const int to = back ? cursor.position() : taken.selectionEnd();
    const bool goesOn = !lineEnd && m_row.deleting && m_row.position == keyAt && m_row.revision == doc->revision() &&
                        (back ? m_row.joinsBefore : m_row.joinsAfter);
    Row row = goesOn ? m_row : Row{true, -1, -1, keeper.putInTogether(from), keeper.putInTogether(to)};
    if (back)
        row.joinsBefore = keeper.putInTogether(from);
    else
        row.joinsAfter = keeper.putInTogether(to);
    // The step opened where its first change is made.
    if (goesOn)
        cursor.joinPreviousEditBlock();
    else
        TextAreaKeeper::beginStep(taken);
    if (back) {
        cursor.deletePreviousChar();
    } else {
        taken.removeSelectedText();
        cursor.setPosition(taken.position());
    }
    cursor.endEditBlock();
    row.position = cursor.position();
    row.revision = doc->revision();
    m_row = lineEnd ? Row() : row;
}

} // namespace textarea
