#include "main_window/MainTextArea.h"

#include "main_window/TextAreaChunks.h"
#include "main_window/TextAreaDrag.h"
#include "main_window/TextAreaHighlighter.h"
#include "main_window/TextAreaLayout.h"
#include "main_window/TextAreaMarkers.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyleHints>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>

namespace {

QString withLineFeeds(QString text)
{
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// The first line of the layout that reaches down to y (layout coordinates).
int firstLineReaching(const QTextLayout *layout, qreal y)
{
    int low = 0, high = layout->lineCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        const QTextLine line = layout->lineAt(middle);
        if (line.y() + line.height() < y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Whether the editor takes the key as text typed in.
bool typesText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c == u'\t' || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// Whether a strong letter (outside isolates) comes before a place of a
// paragraph in pieces: the paragraph's text from its first piece up to
// `at` characters into `block`. An edit with none before it may change
// the direction that all the paragraph's pieces take.
bool strongLetterBefore(QTextBlock block, int at)
{
    QTextBlock piece = block;
    while (textarea::isSoftBreak(piece))
        piece = piece.previous();
    int isolates = 0;
    for (;; piece = piece.next()) {
        const QString text = piece.text();
        const QStringView before = piece == block ? QStringView(text).left(std::max(at, 0)) : QStringView(text);
        if (textarea::firstStrongDirection(before, isolates) != Qt::LayoutDirectionAuto)
            return true;
        if (piece == block)
            return false;
    }
}

// The area's own document, laid out by TextAreaLayout.
QTextDocument *laidOutDocument(QAbstractScrollArea *area)
{
    auto *document = new QTextDocument(area);
    document->setDocumentLayout(new TextAreaLayout(document, area->viewport()));
    return document;
}

} // namespace

MainTextArea::MainTextArea(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_longParagraph(textarea::kLongParagraph)
    , m_chunkSize(textarea::kChunkSize)
{
    // Connected before the editor's own handlers, so that they (and the
    // window's, told of a changed text) see the pieces already whole.
    QTextDocument *document = laidOutDocument(this);
    connect(document, &QTextDocument::contentsChange, this, &MainTextArea::noteChange);
    connect(document, &QTextDocument::contentsChanged, this, &MainTextArea::restoreInvariants);
    setDocument(document);
    m_highlighter = new TextAreaHighlighter(document);
}

MainTextArea::~MainTextArea() = default;

QString MainTextArea::text() const
{
    // toPlainText() would turn every hard space into an ordinary one.
    return withLineFeeds(textarea::withoutSoftBreaks(document(), document()->toRawText(), 0));
}

bool MainTextArea::isEmpty() const
{
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        if (block.length() > 1 || (block.position() > 0 && !textarea::isSoftBreak(block)))
            return false;
    return true;
}

void MainTextArea::setText(const QString &text)
{
    // A text taller than the area brings the vertical scroll bar, and the
    // narrower lines it leaves lay the whole text out a second time. Shown
    // before the text goes in, the bar spares that. The height is guessed
    // from the paragraphs and an average letter; a wrong guess costs only
    // the second layout it was meant to spare.
    const bool barFirst = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                          !verticalScrollBar()->isVisible() && probablyTallerThanArea(text);
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    insertText(cursor, text);
    cursor.endEditBlock();
    if (barFirst) {
        // The first screenful laid out now, at the width the bar leaves:
        // then the bar knows the text is taller than the area and stays.
        qreal height = 0;
        for (QTextBlock block = document()->firstBlock(); block.isValid() && height <= viewport()->height();
             block = block.next())
            height += blockBoundingRect(block).height();
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

bool MainTextArea::probablyTallerThanArea(const QString &text) const
{
    const QFontMetricsF metrics(font());
    const qreal width = std::max(1, viewport()->width());
    const qreal lines = qreal(text.count(u'\n') + 1) + qreal(text.size()) * metrics.averageCharWidth() / width;
    return lines * metrics.lineSpacing() > viewport()->height();
}

QString MainTextArea::selectedText() const
{
    const QTextCursor cursor = textCursor();
    return withLineFeeds(textarea::withoutSoftBreaks(document(), cursor.selectedText(), cursor.selectionStart()));
}

void MainTextArea::setChunkSizes(qsizetype longParagraph, qsizetype chunkSize)
{
    m_longParagraph = longParagraph;
    m_chunkSize = chunkSize;
}

std::vector<qsizetype> MainTextArea::softBreaksFor(const QString &text, qsizetype longParagraph) const
{
    // Each piece ends where a line of the layout at the area's width ends,
    // so that the paragraph looks as it would in one piece.
    const QTextDocument *doc = document();
    const auto *layout = qobject_cast<const TextAreaLayout *>(doc->documentLayout());
    const QFont font = doc->defaultFont();
    const QTextOption option = doc->defaultTextOption();
    const qreal width = layout ? layout->lineWidth(font) : 0;
    const auto lineEnd = [&](qsizetype from, qsizetype to, qsizetype stop) -> qsizetype {
        if (width <= 0)
            return -1;
        // A few lines more than the piece: the layout's last lines are left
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
    return textarea::softBreaksIn(text, {longParagraph, m_chunkSize}, lineEnd);
}

void MainTextArea::insertText(QTextCursor &cursor, const QString &text)
{
    // Cut in pieces as it goes in: laid out whole, a long line would cost
    // what the pieces are there to spare. The paragraphs that the text
    // before and after the cursor joins are tidied when the step ends.
    QTextCharFormat format = textarea::withoutSoftBreak(cursor.charFormat());
    format.clearProperty(QTextFormat::ObjectType);
    const std::vector<qsizetype> breaks = softBreaksFor(text, m_longParagraph);
    const QTextBlock startBlock = document()->findBlock(cursor.selectionStart());
    const bool atParagraphStart =
        startBlock.position() == cursor.selectionStart() && !textarea::isSoftBreak(startBlock);
    cursor.beginEditBlock();
    qsizetype from = 0;
    // The pieces of a paragraph that begins in text go its way from the
    // start (see directionsToSet); the others are set when the step ends.
    qsizetype lineStart = -1;
    qsizetype start = 0; // of the paragraph the piece ends, in text
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    for (const qsizetype at : breaks) {
        cursor.insertText(text.mid(from, at - from), format);
        for (qsizetype i = from; i < at; ++i)
            if (textarea::endsLine(text.at(i)))
                start = i + 1;
        if (start != lineStart) {
            lineStart = start;
            direction = Qt::LayoutDirectionAuto;
            if (start > 0 || atParagraphStart) {
                qsizetype stop = start;
                while (stop < text.size() && !textarea::endsLine(text.at(stop)))
                    ++stop;
                direction = textarea::firstStrongDirection(QStringView(text).mid(start, stop - start));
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
    cursor.insertText(from == 0 ? text : text.mid(from), format);
    cursor.endEditBlock();
}

QTextCharFormat MainTextArea::softBreakFormat(const QTextCharFormat &format)
{
    return textarea::softBreakFormat(textarea::withoutSoftBreak(format), ++m_lastSoftBreak);
}

bool MainTextArea::nearSoftBreak(const QTextCursor &cursor) const
{
    // The paragraphs of the selection, or the cursor's, and the soft breaks
    // around them; and the cursor's format, a soft break's in an emptied piece.
    if (cursor.charFormat().hasProperty(textarea::kSoftBreakProperty))
        return true;
    for (QTextBlock block = document()->findBlock(cursor.selectionStart());
         block.isValid() && block.position() <= cursor.selectionEnd(); block = block.next())
        if (textarea::isSoftBreak(block) || textarea::isSoftBreak(block.next()))
            return true;
    return false;
}

bool MainTextArea::splitIfLong(QTextCursor &cursor, const QTextBlock &block)
{
    // A paragraph grown past the threshold goes in pieces, a piece grown
    // to twice its size in two or more: soft breaks only, the text stays.
    const bool piece = textarea::isSoftBreak(block) || textarea::isSoftBreak(block.next());
    const qsizetype bound = piece ? 2 * m_chunkSize : m_longParagraph;
    if (!block.isValid() || block.length() - 1 <= bound)
        return false;
    const std::vector<qsizetype> breaks = softBreaksFor(block.text(), bound);
    const int start = block.position();
    // From the last, so that the places before stay where they are.
    for (auto at = breaks.rbegin(); at != breaks.rend(); ++at) {
        cursor.setPosition(start + int(*at));
        cursor.insertBlock(cursor.blockFormat(), softBreakFormat(cursor.charFormat()));
    }
    return !breaks.empty();
}

bool MainTextArea::needsTidying(const QTextBlock &block) const
{
    const bool piece = textarea::isSoftBreak(block) || textarea::isSoftBreak(block.next());
    return block.isValid() &&
           (piece ? block.length() == 1 || block.length() - 1 > 2 * m_chunkSize || textarea::partsCharacter(block)
                  : block.length() - 1 > m_longParagraph);
}

void MainTextArea::tidy(QTextCursor &cursor, QTextBlock block)
{
    // An emptied piece would show as an empty line, and a soft break
    // between a letter and its marks would part them: such a soft break
    // goes, and the piece joined is looked at again.
    for (;;) {
        int at = -1;
        if (block.length() == 1)
            at = textarea::isSoftBreak(block)          ? block.position() - 1
                 : textarea::isSoftBreak(block.next()) ? block.position()
                                                       : -1;
        else if (textarea::partsCharacter(block))
            at = block.position() - 1;
        if (at < 0)
            break;
        cursor.setPosition(at);
        cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        block = document()->findBlock(at);
    }
    splitIfLong(cursor, block);
}

void MainTextArea::noteChange(int from, int removed, int added)
{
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

void MainTextArea::restoreInvariants()
{
    // After every change of the document, whatever made it: a soft break is
    // only a separator the area placed, no character of the text carries
    // its mark, and the paragraphs and pieces the change touched are within
    // their bounds with no piece empty. Mended in the step of Undo of the
    // change. Undo and Redo bring back a text that was kept so; a change
    // made then would end what Redo could still bring back.
    if (m_restoring || m_changeFrom < 0)
        return;
    QTextDocument *doc = document();
    // The paragraph after the change too: a character typed at a piece's
    // end may join the first of the next.
    const int changed = std::clamp(m_changeTo, 0, doc->characterCount() - 1);
    const QTextBlock after = doc->findBlock(changed).next();
    const int last = after.isValid() ? after.position() : changed;
    const int from = std::clamp(m_changeFrom, 0, last);
    m_changeFrom = m_changeTo = -1;
    if (doc->isRedoAvailable())
        return;

    // Marks to take off: on characters of the text, and on a separator
    // numbered as one before it (the first such is the soft break copied).
    struct Unmark { int from; int to; QTextCharFormat format; };
    std::vector<Unmark> unmarks;
    const QTextBlock first = doc->findBlock(from);
    const QTextBlock end = doc->findBlock(last);
    QSet<qint64> seen;
    if (textarea::isSoftBreak(first))
        seen.insert(textarea::softBreakId(first.charFormat()));
    bool untidy = false;
    for (QTextBlock block = first;; block = block.next()) {
        if (block != first && textarea::isSoftBreak(block)) {
            const QTextCharFormat format = block.charFormat();
            if (seen.contains(textarea::softBreakId(format)))
                unmarks.push_back({block.position() - 1, block.position(), textarea::withoutSoftBreak(format)});
            else
                seen.insert(textarea::softBreakId(format));
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.hasProperty(textarea::kSoftBreakProperty))
                unmarks.push_back({fragment.position(), fragment.position() + fragment.length(),
                                   textarea::withoutSoftBreak(format)});
        }
        if (block == end || !block.next().isValid())
            break;
    }
    if (unmarks.empty()) {
        for (QTextBlock block = first; block.isValid() && !untidy; block = block.next()) {
            untidy = needsTidying(block);
            if (block == end)
                break;
        }
        if (!untidy && directionsToSet(from, last).empty())
            return;
    }

    m_restoring = true;
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    for (const Unmark &unmark : unmarks) {
        cursor.setPosition(unmark.from);
        cursor.setPosition(unmark.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(unmark.format);
    }
    Preedit preedit = takePreedit(from, last);
    // From the last paragraph back, so that the places before stay where
    // they are; a piece joined to the one before is looked at again there.
    QTextCursor range(doc);
    range.setPosition(from);
    range.setPosition(last, QTextCursor::KeepAnchor);
    const int stop = doc->findBlock(from).position();
    for (int at = doc->findBlock(last).position();;) {
        const QTextBlock block = doc->findBlock(at);
        const int start = block.position();
        tidy(cursor, block);
        if (start <= stop)
            break;
        at = start - 1;
    }
    for (const auto &[position, direction] : directionsToSet(range.selectionStart(), range.selectionEnd())) {
        // Auto as no direction at all: the editor takes a paragraph format
        // of its own making for one that Return should reset.
        QTextBlockFormat format = doc->findBlock(position).blockFormat();
        if (direction == Qt::LayoutDirectionAuto)
            format.clearProperty(QTextFormat::LayoutDirection);
        else
            format.setLayoutDirection(direction);
        cursor.setPosition(position);
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
    putPreedit(preedit);
    m_restoring = false;
    m_changeFrom = m_changeTo = -1;
}

std::vector<std::pair<int, Qt::LayoutDirection>> MainTextArea::directionsToSet(int from, int to) const
{
    // A piece takes its direction from its paragraph's first strong letter,
    // as the paragraph would in one block: held in its block format, where
    // the layout and the cursor's moves look for it. A paragraph in one
    // block finds its own.
    std::vector<std::pair<int, Qt::LayoutDirection>> set;
    const QTextDocument *doc = document();
    const QTextBlock end = doc->findBlock(to);
    for (QTextBlock block = doc->findBlock(from); block.isValid();) {
        QTextBlock first = block;
        while (textarea::isSoftBreak(first))
            first = first.previous();
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
        if (textarea::isSoftBreak(first.next())) {
            direction = Qt::LeftToRight;
            for (QTextBlock piece = first; piece == first || textarea::isSoftBreak(piece); piece = piece.next()) {
                const Qt::LayoutDirection found = textarea::firstStrongDirection(piece.text());
                if (found != Qt::LayoutDirectionAuto) {
                    direction = found;
                    break;
                }
            }
        }
        QTextBlock piece = first;
        for (;; piece = piece.next()) {
            const QTextBlockFormat format = piece.blockFormat();
            if (direction == Qt::LayoutDirectionAuto ? format.hasProperty(QTextFormat::LayoutDirection)
                                                     : format.layoutDirection() != direction)
                set.emplace_back(piece.position(), direction);
            if (!textarea::isSoftBreak(piece.next()))
                break;
        }
        if (piece == end || !piece.next().isValid() || piece.position() >= end.position())
            break;
        block = piece.next();
    }
    return set;
}

MainTextArea::Preedit MainTextArea::takePreedit(int from, int to)
{
    // What an input method is composing shows in the layout of one
    // paragraph, at a place in it; a piece cut or joined would leave it
    // where the text has moved on. Only while an input method's text goes
    // in: other changes come with no composing.
    Preedit preedit;
    if (!m_inInputMethod)
        return preedit;
    const QTextBlock end = document()->findBlock(to);
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        if (layout->preeditAreaPosition() >= 0 && !layout->preeditAreaText().isEmpty()) {
            preedit.text = layout->preeditAreaText();
            preedit.formats = layout->formats();
            preedit.offset = layout->preeditAreaPosition();
            layout->setPreeditArea(-1, QString());
            layout->clearFormats();
            break;
        }
        if (block == end)
            break;
    }
    return preedit;
}

void MainTextArea::putPreedit(const Preedit &preedit)
{
    if (preedit.text.isEmpty())
        return;
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int offset = cursor.position() - block.position();
    QTextLayout *layout = block.layout();
    layout->setPreeditArea(offset, preedit.text);
    QList<QTextLayout::FormatRange> formats = preedit.formats;
    for (QTextLayout::FormatRange &range : formats)
        range.start += offset - preedit.offset;
    layout->setFormats(formats);
    document()->markContentsDirty(block.position(), block.length());
}

bool MainTextArea::copyAllOrSelection()
{
    QString copied = selectedText();
    if (copied.isEmpty())
        copied = text();
    if (copied.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(copied);
    return true;
}

void MainTextArea::setFontSize(double points)
{
    QFont used = font();
    if (points > 0) {
        used.setPointSizeF(std::clamp(points, kMinFontSize, kMaxFontSize));
    } else {
        const QFont platform = QApplication::font(this);
        if (platform.pointSizeF() > 0)
            used.setPointSizeF(platform.pointSizeF());
        else
            used.setPixelSize(platform.pixelSize());
    }
    setFont(used);
}

void MainTextArea::setSpellChecking(bool on)
{
    // Marking the words anew changes no character of the text, so it must
    // not tell of a changed text (which would switch the window's buttons).
    const QSignalBlocker quiet(this);
    m_highlighter->setSpellChecking(on);
}

bool MainTextArea::spellChecking() const
{
    return m_highlighter->spellChecking();
}

QMimeData *MainTextArea::createMimeDataFromSelection() const
{
    // Copy, cut and drag carry the hard spaces and non-breaking hyphens as
    // they are; the editor's own copy would make them ordinary spaces. A
    // drag, which the editor starts from a mouse move, offers other programs
    // no more than they can take (TextAreaDrag.h).
    if (m_inMouseMove)
        return textarea::dragData(selectedText());
    auto *data = new QMimeData;
    data->setText(selectedText());
    return data;
}

bool MainTextArea::canInsertFromMimeData(const QMimeData *source) const
{
    return textarea::isHeldDrag(source) || QPlainTextEdit::canInsertFromMimeData(source);
}

void MainTextArea::insertFromMimeData(const QMimeData *source)
{
    // Paste and drop: the text as the editor's own puts it in, a long line
    // in pieces. Nothing to put in leaves the selection as it is. The
    // editor's cursor moves on with the text; it is brought into view once
    // the drop's step has ended, as asking the layout for it earlier, with
    // the paragraph changed but not yet laid out again, can crash.
    const QString text = textarea::droppedText(source);
    if (text.isEmpty() || isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    if (text.size() <= m_longParagraph) {
        // One step, that the tidying after it can join.
        cursor.beginEditBlock();
        cursor.insertText(text);
        cursor.endEditBlock();
    } else {
        insertText(cursor, text);
    }
    QMetaObject::invokeMethod(this, &MainTextArea::ensureCursorVisible, Qt::QueuedConnection);
}

void MainTextArea::inputMethodEvent(QInputMethodEvent *event)
{
    // Text from an input method goes in as the editor puts it, but the
    // range it replaces counts characters of the text, which the editor
    // would count with the soft breaks among them.
    m_inInputMethod = true;
    if (isReadOnly() || !replaceFromInputMethod(event))
        QPlainTextEdit::inputMethodEvent(event);
    m_inInputMethod = false;
}

bool MainTextArea::replaceFromInputMethod(QInputMethodEvent *event)
{
    // Without a length or text, the editor's own replaces nothing.
    if (event->replacementLength() <= 0 && (event->replacementStart() == 0 || event->commitString().isEmpty()))
        return false;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // At the cursor itself the text goes in before it, and the cursor moves on.
    const int from = event->replacementStart() == 0
                         ? cursor.position()
                         : textarea::movedInText(document(), cursor.position(), event->replacementStart(), true);
    const int to = textarea::movedInText(document(), cursor.position(),
                                         event->replacementStart() + event->replacementLength(), false);
    if (from < 0 || to < 0) {
        // Outside the text: as the editor does there.
        cursor.endEditBlock();
        return false;
    }
    QTextCursor replaced(cursor);
    replaced.setPosition(from);
    replaced.setPosition(std::max(from, to), QTextCursor::KeepAnchor);
    replaced.insertText(event->commitString());
    cursor.endEditBlock();
    setTextCursor(cursor);
    // What is still being composed, without the text already in.
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&rest);
    event->accept();
    return true;
}

void MainTextArea::keyPressEvent(QKeyEvent *event)
{
    // Shift+Return would put a line separator (U+2028) into the text; here
    // every Return ends the line with a line feed.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && event->modifiers().testFlag(Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), ushort(event->count()));
        keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    collapseSoftBreakSelection();
    if (!isReadOnly() && keyAcrossSoftBreaks(event))
        event->accept();
    else
        QPlainTextEdit::keyPressEvent(event);
    collapseSoftBreakSelection();
}

void MainTextArea::collapseSoftBreakSelection()
{
    // A selection of soft breaks alone (dragged with the mouse, or left by
    // Shift and the arrows) selects nothing of the text: a key would take
    // the soft break in place of the next character.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() &&
        textarea::onlySoftBreaksBetween(document(), cursor.selectionStart(), cursor.selectionEnd())) {
        cursor.setPosition(cursor.position());
        setTextCursor(cursor);
    }
}

bool MainTextArea::keyAcrossSoftBreaks(QKeyEvent *event)
{
    // Within a piece of a long paragraph the editor's own keys are right;
    // at its edges they would stop at, or delete, the soft break. True when
    // the key was dealt with here; otherwise the editor takes it, maybe
    // from a cursor moved over the soft breaks first.
    using textarea::isSoftBreak;
    QTextCursor cursor = textCursor();
    const bool selection = cursor.hasSelection();
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };

    if (is(QKeySequence::InsertParagraphSeparator)) {
        // The editor's own line end takes the format of the cursor, which in
        // an emptied piece is the soft break's; and after an empty paragraph
        // it sets the selected paragraphs' formats anew, soft breaks and
        // all, in a step of Undo of its own. Near a soft break the line end
        // goes in here, in one step and with a plain format.
        if (!nearSoftBreak(cursor))
            return false;
        cursor.insertBlock(cursor.blockFormat(), textarea::withoutSoftBreak(cursor.charFormat()));
        setTextCursor(cursor);
        ensureCursorVisible();
        return true;
    }

    const bool backspace = event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    // Left and Right go back and forward in the text, the other way in a
    // right-to-left paragraph.
    const bool rightToLeft = cursor.block().textDirection() == Qt::RightToLeft;
    bool selectBack = is(QKeySequence::SelectPreviousChar);
    bool selectForward = is(QKeySequence::SelectNextChar);
    bool moveBack = is(QKeySequence::MoveToPreviousChar);
    bool moveForward = is(QKeySequence::MoveToNextChar);
    if (rightToLeft) {
        std::swap(selectBack, selectForward);
        std::swap(moveBack, moveForward);
    }
    const bool back = selectBack || (!selection && (backspace || moveBack));
    const bool forward = selectForward || (!selection && (is(QKeySequence::Delete) || moveForward));
    // Over the soft breaks first, so that the key acts on the character
    // beyond them.
    const QTextCursor::MoveMode mode =
        selectBack || selectForward ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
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

    // A paragraph or piece that an edit takes past its bound is cut, and an
    // emptied piece joined to the next, in the same step of Undo as the
    // edit (restoreInvariants). The editor's own Backspace, Delete and
    // typing are steps nothing later can join, so these are made here, as
    // steps that can be joined, when they join two paragraphs, type past
    // the bound, empty a piece or may turn a paragraph's direction.
    if (!cursor.hasSelection()) {
        const QTextBlock block = cursor.block();
        const bool deleteBack = backspace && !cursor.atBlockStart();
        const bool deleteForward = is(QKeySequence::Delete) && !cursor.atBlockEnd();
        const bool joinBack = backspace && cursor.atBlockStart() && block.previous().isValid();
        const bool joinForward = is(QKeySequence::Delete) && cursor.atBlockEnd() && block.next().isValid();
        const bool typing = typesText(event);
        qsizetype length = block.length() - 1;
        bool piece = isSoftBreak(block) || isSoftBreak(block.next());
        if (joinBack) {
            length += block.previous().length() - 1;
            piece = isSoftBreak(block.previous()) || isSoftBreak(block.next());
        } else if (joinForward) {
            length += block.next().length() - 1;
            piece = isSoftBreak(block) || isSoftBreak(block.next().next());
        } else if (typing) {
            length += event->text().size();
        }
        // A character is at most a few units long.
        const bool emptying = (deleteBack || deleteForward) && piece && length <= 8;
        // A mark or joiner typed at a piece's edge joins a character across
        // the soft break, which then goes.
        const bool atEdge = typing && ((cursor.atBlockStart() && isSoftBreak(block)) ||
                                       (cursor.atBlockEnd() && isSoftBreak(block.next())));
        // So may a character deleted next to the edge bring a mark to it.
        const bool nearEdge = (deleteBack || deleteForward) &&
                              ((isSoftBreak(block) && cursor.positionInBlock() <= 2) ||
                               (isSoftBreak(block.next()) && block.length() - 1 - cursor.positionInBlock() <= 2));
        // And so may an edit before the paragraph's first strong letter
        // change the direction of all its pieces (two units back for a
        // character deleted before the cursor).
        const bool turning = piece && (typing || deleteBack || deleteForward) &&
                             !strongLetterBefore(block, cursor.positionInBlock() - (deleteBack ? 2 : 0));
        if (emptying || atEdge || nearEdge || turning ||
            ((joinBack || joinForward || typing) && length > (piece ? 2 * m_chunkSize : m_longParagraph))) {
            cursor.beginEditBlock();
            if (joinBack || deleteBack)
                cursor.deletePreviousChar();
            else if (joinForward || deleteForward)
                cursor.deleteChar();
            else
                cursor.insertText(event->text());
            cursor.endEditBlock();
            setTextCursor(cursor);
            ensureCursorVisible();
            return true;
        }
    }
    if (moved) {
        setTextCursor(cursor);
        return false;
    }

    const bool deleteWord = !selection && (is(QKeySequence::DeleteStartOfWord) || is(QKeySequence::DeleteEndOfWord));
    const bool selectWord = is(QKeySequence::SelectPreviousWord) || is(QKeySequence::SelectNextWord);
    const bool moveWord = is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::MoveToNextWord);
    if (!deleteWord && !selectWord && !moveWord)
        return false;
    const bool wordForward = deleteWord ? is(QKeySequence::DeleteEndOfWord)
                                        : (is(QKeySequence::SelectNextWord) || is(QKeySequence::MoveToNextWord)) != rightToLeft;
    const int target = textarea::wordMoveInChunks(document(), cursor.position(), wordForward);
    if (target < 0)
        return false;
    cursor.setPosition(target, moveWord ? QTextCursor::MoveAnchor : QTextCursor::KeepAnchor);
    if (deleteWord)
        cursor.removeSelectedText();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void MainTextArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    m_doubleClickAt = event->position().toPoint();
    m_doubleClickTime.start();
}

void MainTextArea::mousePressEvent(QMouseEvent *event)
{
    const bool tripleClick = event->button() == Qt::LeftButton && m_doubleClickTime.isValid() &&
                             m_doubleClickTime.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                             (event->position().toPoint() - m_doubleClickAt).manhattanLength() <
                                 QGuiApplication::styleHints()->startDragDistance();
    m_doubleClickTime.invalidate();
    QPlainTextEdit::mousePressEvent(event);
    // A triple click selects the paragraph, however many pieces it is in.
    if (!tripleClick || !textCursor().hasSelection())
        return;
    QTextCursor cursor = textCursor();
    QTextBlock first = document()->findBlock(cursor.selectionStart());
    while (textarea::isSoftBreak(first))
        first = first.previous();
    QTextBlock last = first;
    while (textarea::isSoftBreak(last.next()))
        last = last.next();
    const int end = last.position() + last.length() - (last.next().isValid() ? 0 : 1);
    cursor.setPosition(first.position());
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void MainTextArea::mouseMoveEvent(QMouseEvent *event)
{
    m_inMouseMove = true;
    QPlainTextEdit::mouseMoveEvent(event);
    m_inMouseMove = false;
}

void MainTextArea::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    paintMarkers(event);
    releaseLayoutsOutOfView();
}

void MainTextArea::releaseLayoutsOutOfView()
{
    // Paragraphs scrolled out of view give back their lines and glyphs:
    // a long text paged through would otherwise hold them all.
    auto *layout = qobject_cast<TextAreaLayout *>(document()->documentLayout());
    QTextBlock block = firstVisibleBlock();
    if (!layout || !block.isValid())
        return;
    const int from = block.position();
    int to = from;
    for (qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
         block.isValid() && top <= viewport()->height(); block = block.next()) {
        to = block.position() + block.length() - 1;
        top += blockBoundingRect(block).height();
    }
    layout->releaseOutside(from, to);
}

void MainTextArea::paintMarkers(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setPen(textarea::markerColor());
    painter.setFont(font());
    const QString hardMarker(textarea::kHardMarker);
    const QString lineEndMarker(textarea::kLineEndMarker);
    const qreal hardMarkerWidth = QFontMetricsF(font()).horizontalAdvance(hardMarker);
    const QRectF exposed = event->rect();
    const QPointF offset = contentOffset();

    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(offset);
        if (geometry.top() > exposed.bottom())
            break;
        if (!block.isVisible() || geometry.bottom() < exposed.top())
            continue;
        const QTextLayout *layout = block.layout();
        const QPointF origin = geometry.topLeft() + layout->position();
        const QString text = block.text();
        const int lines = layout->lineCount();
        // Only the exposed lines: one paragraph may run for thousands.
        for (int l = firstLineReaching(layout, exposed.top() - origin.y()); l < lines; ++l) {
            const QTextLine line = layout->lineAt(l);
            if (origin.y() + line.y() > exposed.bottom())
                break;
            const qreal baseline = origin.y() + line.y() + line.ascent();
            const int end = std::min<int>(line.textStart() + line.textLength(), int(text.size()));
            for (int i = line.textStart(); i < end; ++i) {
                if (!textarea::isHard(text.at(i)))
                    continue;
                // Centred on the character's own advance.
                const qreal centre = (line.cursorToX(i) + line.cursorToX(i + 1)) / 2;
                painter.drawText(QPointF(origin.x() + centre - hardMarkerWidth / 2, baseline),
                                 hardMarker);
            }
        }
        // Every paragraph but the last ends with a line feed; a piece of a
        // long paragraph ends with a soft break, which is no character.
        if (block.next().isValid() && !textarea::isSoftBreak(block.next()) && lines > 0) {
            const QTextLine last = layout->lineAt(lines - 1);
            painter.drawText(QPointF(origin.x() + last.cursorToX(int(text.size())) + 1,
                                     origin.y() + last.y() + last.ascent()),
                             lineEndMarker);
        }
    }
}
