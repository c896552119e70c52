#include "text_area/TextAreaKeeper.h"

#include "text_area/TextAreaLayout.h"
#include "platform/EndRequest.h"

#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace textarea {

TextAreaKeeper::TextAreaKeeper(QTextDocument *document)
    : QObject(document), m_lastInsert(document), m_held(document->characterCount())
{
    connect(document, &QTextDocument::contentsChange, this, &TextAreaKeeper::noteChange);
    connect(document, &QTextDocument::contentsChanged, this, &TextAreaKeeper::restoreInvariants);
    // The document tells of a step added before it tells of the change;
    // Undo and Redo add none.
    connect(document, &QTextDocument::undoCommandAdded, this, [this] { m_stepAdded = true; });
}

QTextDocument *TextAreaKeeper::document() const
{
    return static_cast<QTextDocument *>(parent());
}

std::vector<qsizetype> TextAreaKeeper::softBreaksFor(const QString &text, qsizetype longParagraph) const
{
    // Each chunk ends where a line of the layout at the area's width ends,
    // so that the paragraph looks as it would in one chunk.
    const QTextDocument *doc = document();
    const auto *layout = qobject_cast<const TextAreaLayout *>(doc->documentLayout());
    const QFont font = doc->defaultFont();
    const QTextOption option = doc->defaultTextOption();
    const qreal width = layout ? layout->lineWidth(font) : 0;
    const auto lineEnd = [&](qsizetype from, qsizetype to, qsizetype stop) -> qsizetype {
        // Once the program is to end, no chunk waits for a layout.
        if (width <= 0 || platform::endRequested())
            return -1;
        // A few lines more than the chunk: the layout's last lines are left
        // out, as the excerpt's end cuts them.
        const QString excerpt = text.mid(from, std::min(stop, to + std::max<qsizetype>((to - from) / 8, 512)) - from);
        QTextLayout lines(excerpt, font);
        TextAreaLayout::layOutLines(lines, excerpt, option, width, doc->documentMargin());
        for (int l = lines.lineCount() - 3; l >= 0; --l) {
            const QTextLine line = lines.lineAt(l);
            const qsizetype end = from + line.textStart() + line.textLength();
            if (end <= to)
                return end;
        }
        return -1;
    };
    return softBreaksIn(text, {longParagraph, m_sizes.chunkSize}, lineEnd);
}

void TextAreaKeeper::rememberSoftBreaks(std::vector<qsizetype> places)
{
    m_softBreaksRemembered = std::move(places);
    m_rememberedLength = document()->characterCount() - 1;
}

const std::vector<qsizetype> *TextAreaKeeper::rememberedSoftBreaks() const
{
    return m_rememberedLength == document()->characterCount() - 1 ? &m_softBreaksRemembered : nullptr;
}

void TextAreaKeeper::rememberNoSoftBreaks()
{
    m_softBreaksRemembered = {};
    m_rememberedLength = -1;
}

void TextAreaKeeper::insertText(QTextCursor &cursor, const QString &text)
{
    // Cut in chunks as it goes in: laid out whole, a long line would cost
    // what the chunks are there to spare. The paragraphs that the text
    // before and after the cursor joins are tidied when the step ends.
    QTextCharFormat format = withoutSoftBreak(cursor.charFormat());
    format.clearProperty(QTextFormat::ObjectType);
    const std::vector<qsizetype> breaks = softBreaksFor(text, m_sizes.longParagraph);
    const QTextBlock startBlock = document()->findBlock(cursor.selectionStart());
    const bool atParagraphStart = startBlock.position() == cursor.selectionStart() && !isSoftBreak(startBlock);
    beginStep(cursor);
    qsizetype from = 0;
    // The chunks of a paragraph that begins in text go its way from the
    // start (see directionsToSet); the others are set when the step ends.
    qsizetype lineStart = -1;
    qsizetype start = 0; // of the paragraph the chunk ends, in text
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    for (const qsizetype at : breaks) {
        cursor.insertText(text.mid(from, at - from), format);
        for (qsizetype i = from; i < at; ++i)
            if (endsLine(text.at(i)))
                start = i + 1;
        if (start != lineStart) {
            lineStart = start;
            direction = Qt::LayoutDirectionAuto;
            if (start > 0 || atParagraphStart) {
                qsizetype stop = start;
                while (stop < text.size() && !endsLine(text.at(stop)))
                    ++stop;
                direction = firstStrongDirection(QStringView(text).mid(start, stop - start));
                if (direction == Qt::LayoutDirectionAuto)
                    direction = Qt::LeftToRight;
            }
        }
        QTextBlockFormat blockFormat = cursor.blockFormat();
        if (direction != Qt::LayoutDirectionAuto)
            blockFormat.setLayoutDirection(direction);
        cursor.insertBlock(blockFormat, softBreakFormat(format));
        from = at;
    }
    insertLines(cursor, from == 0 ? text : text.mid(from), format);
    cursor.endEditBlock();
}

namespace {

// Where the text after text's last line end starts, 0 for none.
qsizetype lastLineStart(const QString &text)
{
    for (qsizetype i = text.size(); i > 0; --i)
        if (endsLine(text.at(i - 1)))
            return i;
    return 0;
}

} // namespace

void TextAreaKeeper::insertLines(QTextCursor &cursor, const QString &text)
{
    // QTextCursor::insertText keeps the text it is given, line ends and
    // all, and adds each paragraph's separator after it: the last line's
    // characters would not be followed by the next typed.
    const qsizetype last = lastLineStart(text);
    if (last == 0 || last == text.size()) {
        cursor.insertText(text);
        return;
    }
    cursor.beginEditBlock();
    cursor.insertText(text.left(last));
    cursor.insertText(text.mid(last));
    cursor.endEditBlock();
}

void TextAreaKeeper::insertLines(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    const qsizetype last = lastLineStart(text);
    if (last == 0 || last == text.size()) {
        cursor.insertText(text, format);
        return;
    }
    cursor.beginEditBlock();
    cursor.insertText(text.left(last), format);
    cursor.insertText(text.mid(last), format);
    cursor.endEditBlock();
}

void TextAreaKeeper::beginStep(const QTextCursor &cursor)
{
    // The step opened at the selection's start, where its first change is
    // made: the editor records no place of the cursor then.
    QTextCursor start(cursor);
    start.setPosition(cursor.selectionStart());
    start.beginEditBlock();
}

QTextCharFormat TextAreaKeeper::softBreakFormat(const QTextCharFormat &format)
{
    return textarea::softBreakFormat(withoutSoftBreak(format), ++m_lastSoftBreak);
}

int TextAreaKeeper::splitIfLong(QTextCursor &cursor, const QTextBlock &block)
{
    // A paragraph grown past the threshold goes in chunks, a chunk grown
    // to twice its size in two or more: soft breaks only, the text stays.
    const bool chunk = isSoftBreak(block) || isSoftBreak(block.next());
    const qsizetype bound = chunk ? chunkBound() : m_sizes.longParagraph;
    if (!block.isValid() || block.length() - 1 <= bound)
        return -1;
    const std::vector<qsizetype> breaks = softBreaksFor(block.text(), bound);
    const int start = block.position();
    // From the last, so that the places before stay where they are; gives
    // where the first ends, -1 for none.
    for (auto at = breaks.rbegin(); at != breaks.rend(); ++at) {
        cursor.setPosition(start + int(*at));
        cursor.insertBlock(cursor.blockFormat(), softBreakFormat(cursor.charFormat()));
    }
    return breaks.empty() ? -1 : cursor.position();
}

qsizetype TextAreaKeeper::chunkBound() const
{
    // A chunk grown to twice its size is cut. One grown by taking out the
    // soft break before the next (a row of Delete going on over it) may
    // grow to a long paragraph's size: a chunk cut in the middle of a row
    // of keys would part the row's step of Undo.
    return m_removalOnly ? std::max(2 * m_sizes.chunkSize, m_sizes.longParagraph) : 2 * m_sizes.chunkSize;
}

bool TextAreaKeeper::needsTidying(const QTextBlock &block) const
{
    const bool chunk = isSoftBreak(block) || isSoftBreak(block.next());
    return block.isValid() && (chunk ? block.length() == 1 || block.length() - 1 > chunkBound() || partsCharacter(block)
                                     : block.length() - 1 > m_sizes.longParagraph);
}

int TextAreaKeeper::tidy(QTextCursor &cursor, QTextBlock block)
{
    // An emptied chunk would show as an empty line, and a soft break
    // between a letter and its marks would part them: such a soft break
    // goes, and the chunk joined is looked at again.
    int lastEnd = -1;
    for (;;) {
        int at = -1;
        if (block.length() == 1)
            at = isSoftBreak(block) ? block.position() - 1 : isSoftBreak(block.next()) ? block.position() : -1;
        else if (partsCharacter(block))
            at = block.position() - 1;
        if (at < 0)
            break;
        cursor.setPosition(at);
        cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        lastEnd = at;
        block = document()->findBlock(at);
    }
    const int split = splitIfLong(cursor, block);
    return split >= 0 ? split : lastEnd;
}

void TextAreaKeeper::noteChange(int from, int removed, int added)
{
    // The soft breaks remembered may stand elsewhere now.
    if (m_rememberedLength >= 0)
        rememberNoSoftBreaks();
    // The document frees what it holds only when it is emptied with its
    // history (QTextDocument::clear()); until then it keeps every character
    // put in, those that Undo may bring back.
    QTextDocument *doc = document();
    if (doc->characterCount() == 1 && !doc->isUndoAvailable() && !doc->isRedoAvailable())
        m_held = 1;
    else
        m_held += added;
    if (m_changeFrom < 0) {
        m_changeFrom = from;
        m_changeTo = from + added;
        return;
    }
    if (from <= m_changeTo)
        m_changeTo = std::max(m_changeTo, from + removed) + added - removed;
    m_changeFrom = std::min(m_changeFrom, from);
    m_changeTo = std::max(m_changeTo, from + added);
}

void TextAreaKeeper::restoreInvariants()
{
    // After every change of the document, whatever made it: a soft break is
    // only a separator the area placed, no character of the text carries
    // its mark, and the paragraphs and chunks the change touched are within
    // their bounds with no chunk empty. Mended in the step of Undo of the
    // change. Undo and Redo bring back a text that was kept so; a change
    // made then would end what Redo could still bring back, or change the
    // text Redo brings back.
    if (m_restoring || m_changeFrom < 0)
        return;
    QTextDocument *doc = document();
    // The text the change put in last: from where the change starts, or
    // the start of the chunk or paragraph, to where the step ends. Undo
    // puts in no text that typing goes on from.
    // Redo brings back more steps with none added.
    const int steps = doc->availableUndoSteps();
    const bool history = doc->isRedoAvailable() || (steps > m_undoSteps && !m_stepAdded);
    m_undoSteps = steps;
    m_stepAdded = false;
    const int stepEndAt = m_stepEnd ? m_stepEnd() : -1;
    int insertedFrom = -1;
    if (!history && stepEndAt > m_changeFrom && stepEndAt <= m_changeTo && stepEndAt < doc->characterCount()) {
        insertedFrom = std::max(m_changeFrom, doc->findBlock(stepEndAt).position());
        if (insertedFrom >= stepEndAt)
            insertedFrom = -1;
    }
    // Where the run of text put in starts: this change's start, or the
    // start of the text put in just before, that this change goes on from
    // (the end of that moved on with the text put in after it). Followed
    // through the repair.
    QTextCursor runStart(doc);
    runStart.setKeepPositionOnInsert(true);
    if (insertedFrom >= 0) {
        const bool goesOn = m_lastInsert.hasSelection() && m_lastInsert.position() == stepEndAt &&
                            m_lastInsert.anchor() < m_changeFrom;
        runStart.setPosition(goesOn ? m_lastInsert.anchor() : m_changeFrom);
    }
    m_removalOnly = m_changeTo <= m_changeFrom;
    const Range range = takeChangedRange();
    m_insertEnd = insertedFrom >= 0 ? stepEndAt : -1;
    if (!history && !m_trusted) {
        const std::vector<Unmark> unmarks = marksToTakeOff(range);
        if (!unmarks.empty() || anyUntidy(range) || !directionsToSet(range.from, range.to).empty())
            m_insertEnd = repair(range, unmarks, stepEndAt, insertedFrom);
    }
    m_insertRevision = doc->revision();
    m_undoSteps = doc->availableUndoSteps();
    m_stepAdded = false;
    if (m_insertEnd >= 0) {
        m_lastInsert.setPosition(std::min(runStart.position(), m_insertEnd));
        m_lastInsert.setPosition(m_insertEnd, QTextCursor::KeepAnchor);
    }
}

bool TextAreaKeeper::putInTogether(int position) const
{
    const QTextDocument *doc = document();
    const QTextBlock block = doc->findBlock(position);
    if (position == block.position() && !isSoftBreak(block))
        return false;
    if (position == block.position() + block.length() - 1 && !isSoftBreak(block.next()))
        return false;
    if (!m_lastInsert.hasSelection())
        return true;
    for (const int end : {m_lastInsert.selectionStart(), m_lastInsert.selectionEnd()}) {
        if (end == position || onlySoftBreaksBetween(doc, std::min(end, position), std::max(end, position)))
            return false;
    }
    return true;
}

bool TextAreaKeeper::insertionEndsAt(int position) const
{
    const QTextDocument *doc = document();
    if (m_insertEnd < 0 || m_insertRevision != doc->revision())
        return false;
    return m_insertEnd == position ||
           onlySoftBreaksBetween(doc, std::min(m_insertEnd, position), std::max(m_insertEnd, position));
}

void TextAreaKeeper::forgetInsertion()
{
    m_insertEnd = -1;
    m_lastInsert.setPosition(m_lastInsert.position());
}

TextAreaKeeper::Range TextAreaKeeper::takeChangedRange()
{
    // The paragraph after the change too: a character typed at a chunk's
    // end may join the first of the next.
    const QTextDocument *doc = document();
    const int changed = std::clamp(m_changeTo, 0, doc->characterCount() - 1);
    const QTextBlock after = doc->findBlock(changed).next();
    const int last = after.isValid() ? after.position() : changed;
    const int from = std::clamp(m_changeFrom, 0, last);
    m_changeFrom = m_changeTo = -1;
    return {from, last};
}

std::vector<TextAreaKeeper::Unmark> TextAreaKeeper::marksToTakeOff(Range range) const
{
    // On characters of the text, and on a separator numbered as one before
    // it (the first such is the soft break copied).
    std::vector<Unmark> unmarks;
    const QTextDocument *doc = document();
    const QTextBlock first = doc->findBlock(range.from);
    const QTextBlock end = doc->findBlock(range.to);
    QSet<qint64> seen;
    if (isSoftBreak(first))
        seen.insert(softBreakId(first.charFormat()));
    for (QTextBlock block = first;; block = block.next()) {
        if (block != first && isSoftBreak(block)) {
            const QTextCharFormat format = block.charFormat();
            if (seen.contains(softBreakId(format)))
                unmarks.push_back({block.position() - 1, block.position(), withoutSoftBreak(format)});
            else
                seen.insert(softBreakId(format));
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.hasProperty(kSoftBreakProperty))
                unmarks.push_back({fragment.position(), fragment.position() + fragment.length(),
                                   withoutSoftBreak(format)});
        }
        if (block == end || !block.next().isValid())
            break;
    }
    return unmarks;
}

bool TextAreaKeeper::anyUntidy(Range range) const
{
    const QTextBlock end = document()->findBlock(range.to);
    for (QTextBlock block = document()->findBlock(range.from); block.isValid(); block = block.next()) {
        if (needsTidying(block))
            return true;
        if (block == end)
            break;
    }
    return false;
}

int TextAreaKeeper::repair(Range range, const std::vector<Unmark> &unmarks, int stepEndAt, int insertedFrom)
{
    // Joined to the step of Undo that made the change, as its last changes.
    m_restoring = true;
    QTextDocument *doc = document();
    QTextCursor stepEnd(doc);
    if (stepEndAt >= 0)
        stepEnd.setPosition(std::min(stepEndAt, doc->characterCount() - 1));
    // The text put in last, followed through the repair.
    QTextCursor inserted(doc);
    if (insertedFrom >= 0) {
        inserted.setPosition(insertedFrom);
        inserted.setPosition(stepEnd.position(), QTextCursor::KeepAnchor);
    }
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    takeOffMarks(cursor, unmarks);
    emit repairing(range.from, range.to);
    // The range, followed through the changes of the chunks.
    QTextCursor followed(doc);
    followed.setPosition(range.from);
    followed.setPosition(range.to, QTextCursor::KeepAnchor);
    const int tidied = tidyChunks(cursor, range);
    const bool turned = setDirections(cursor, {followed.selectionStart(), followed.selectionEnd()});
    // Where Redo of the step leaves the cursor, when known: where the
    // repair's last change ends, a soft break taken out or put in. After a
    // change of format (marks taken off, directions set) it may be
    // elsewhere.
    const int redoEnd = turned ? -1 : tidied;
    int insertEnd = -1;
    if (insertedFrom >= 0 && putInAgain(cursor, inserted.selectionStart(), stepEnd.position()))
        insertEnd = stepEnd.position();
    else if (stepEndAt >= 0 && redoEnd != stepEnd.position())
        endWhereTheStepEnds(cursor, stepEnd.position());
    cursor.endEditBlock();
    emit repaired();
    m_restoring = false;
    m_changeFrom = m_changeTo = -1;
    return insertEnd;
}

bool TextAreaKeeper::putInAgain(QTextCursor &cursor, int from, int to)
{
    // The text put in last, from the start of its chunk or paragraph on,
    // taken out and put in again as the step's last change: Redo leaves
    // the cursor after it, and the editor runs text typed after it into
    // the step, as it does after the same change with no repair. A soft
    // break placed where the text ends leaves that text before it.
    // False when there is none.
    QTextBlock block = document()->findBlock(to);
    while (to == block.position() && isSoftBreak(block)) {
        --to;
        block = block.previous();
    }
    from = std::max(from, block.position());
    if (from >= to)
        return false;
    struct Run {
        QString text;
        QTextCharFormat format;
    };
    std::vector<Run> runs;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = std::max(fragment.position(), from);
        const int end = std::min(fragment.position() + fragment.length(), to);
        if (start < end)
            runs.push_back({fragment.text().mid(start - fragment.position(), end - start), fragment.charFormat()});
    }
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    for (const Run &run : runs)
        cursor.insertText(run.text, run.format);
    return true;
}

void TextAreaKeeper::takeOffMarks(QTextCursor &cursor, const std::vector<Unmark> &unmarks)
{
    for (const Unmark &unmark : unmarks) {
        cursor.setPosition(unmark.from);
        cursor.setPosition(unmark.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(unmark.format);
    }
}

int TextAreaKeeper::tidyChunks(QTextCursor &cursor, Range range)
{
    // From the last paragraph back, so that the places before stay where
    // they are; a chunk joined to the one before is looked at again there.
    // Gives where the last change made ends, -1 for none.
    QTextDocument *doc = document();
    int lastEnd = -1;
    const int stop = doc->findBlock(range.from).position();
    for (int at = doc->findBlock(range.to).position();;) {
        const QTextBlock block = doc->findBlock(at);
        const int start = block.position();
        const int end = tidy(cursor, block);
        if (end >= 0)
            lastEnd = end;
        if (start <= stop)
            break;
        at = start - 1;
    }
    return lastEnd;
}

bool TextAreaKeeper::setDirections(QTextCursor &cursor, Range range)
{
    const auto directions = directionsToSet(range.from, range.to);
    for (const auto &[position, direction] : directions) {
        // Auto as no direction at all: the editor takes a paragraph format
        // of its own making for one that Return should reset.
        QTextBlockFormat format = document()->findBlock(position).blockFormat();
        if (direction == Qt::LayoutDirectionAuto)
            format.clearProperty(QTextFormat::LayoutDirection);
        else
            format.setLayoutDirection(direction);
        cursor.setPosition(position);
        cursor.setBlockFormat(format);
    }
    return !directions.empty();
}

void TextAreaKeeper::endWhereTheStepEnds(QTextCursor &cursor, int position)
{
    // Redo puts the cursor where the step's last change ends, which after
    // a chunk cut, marks taken off or a direction set may be elsewhere than
    // where the edit ended: a last change there, that puts a character in
    // and takes it out again. The document gives Redo no other way to be
    // told where its cursor goes.
    cursor.setPosition(position);
    cursor.insertText(QStringLiteral(" "));
    cursor.deletePreviousChar();
}

std::vector<std::pair<int, Qt::LayoutDirection>> TextAreaKeeper::directionsToSet(int from, int to) const
{
    // A chunk takes its direction from its paragraph's first strong letter,
    // as the paragraph would in one block: held in its block format, where
    // the layout and the cursor's moves look for it. A paragraph in one
    // block finds its own.
    std::vector<std::pair<int, Qt::LayoutDirection>> set;
    const QTextDocument *doc = document();
    const QTextBlock end = doc->findBlock(to);
    for (QTextBlock block = doc->findBlock(from); block.isValid();) {
        QTextBlock first = block;
        while (isSoftBreak(first))
            first = first.previous();
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
        if (isSoftBreak(first.next())) {
            direction = Qt::LeftToRight;
            for (QTextBlock chunk = first; chunk == first || isSoftBreak(chunk); chunk = chunk.next()) {
                const Qt::LayoutDirection found = firstStrongDirection(chunk.text());
                if (found != Qt::LayoutDirectionAuto) {
                    direction = found;
                    break;
                }
            }
        }
        QTextBlock chunk = first;
        for (;; chunk = chunk.next()) {
            const QTextBlockFormat format = chunk.blockFormat();
            if (direction == Qt::LayoutDirectionAuto ? format.hasProperty(QTextFormat::LayoutDirection)
                                                     : format.layoutDirection() != direction)
                set.emplace_back(chunk.position(), direction);
            if (!isSoftBreak(chunk.next()))
                break;
        }
        if (chunk == end || !chunk.next().isValid() || chunk.position() >= end.position())
            break;
        block = chunk.next();
    }
    return set;
}

} // namespace textarea
