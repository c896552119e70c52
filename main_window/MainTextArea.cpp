#include "main_window/MainTextArea.h"

#include "main_window/TextAreaChunks.h"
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
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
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
    setDocument(laidOutDocument(this));
    m_highlighter = new TextAreaHighlighter(document());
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

void MainTextArea::insertText(QTextCursor &cursor, const QString &text) const
{
    // The new line ends take the format of the cursor, and so would the
    // soft break mark of an emptied piece: it is left out.
    QTextCharFormat format = textarea::withoutSoftBreak(cursor.charFormat());
    format.clearProperty(QTextFormat::ObjectType);
    const std::vector<qsizetype> breaks = softBreaksFor(text, m_longParagraph);
    cursor.beginEditBlock();
    const int start = cursor.selectionStart();
    qsizetype from = 0;
    for (const qsizetype at : breaks) {
        cursor.insertText(text.mid(from, at - from), format);
        cursor.insertBlock(cursor.blockFormat(), textarea::softBreakFormat(format));
        from = at;
    }
    cursor.insertText(from == 0 ? text : text.mid(from), format);
    // The text before and after the cursor joins the first and the last
    // line put in.
    QTextCursor tidying(cursor);
    const int end = cursor.position();
    tidy(tidying, document()->findBlock(end));
    if (document()->findBlock(start) != document()->findBlock(end))
        tidy(tidying, document()->findBlock(start));
    cursor.endEditBlock();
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

bool MainTextArea::splitIfLong(QTextCursor &cursor, const QTextBlock &block) const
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
        cursor.insertBlock(cursor.blockFormat(),
                           textarea::softBreakFormat(textarea::withoutSoftBreak(cursor.charFormat())));
    }
    return !breaks.empty();
}

bool MainTextArea::needsTidying(const QTextBlock &block) const
{
    const bool piece = textarea::isSoftBreak(block) || textarea::isSoftBreak(block.next());
    return block.isValid() && (piece ? block.length() == 1 || block.length() - 1 > 2 * m_chunkSize
                                     : block.length() - 1 > m_longParagraph);
}

void MainTextArea::tidy(QTextCursor &cursor, const QTextBlock &block) const
{
    // An emptied piece would show as an empty line: one of its soft breaks
    // goes.
    if (block.isValid() && block.length() == 1) {
        const int at = textarea::isSoftBreak(block)          ? block.position() - 1
                       : textarea::isSoftBreak(block.next()) ? block.position()
                                                             : -1;
        if (at >= 0) {
            cursor.setPosition(at);
            cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        return;
    }
    splitIfLong(cursor, block);
}

void MainTextArea::tidyAfterEdit(int from)
{
    // The edit began at from (the start of its selection) and ends at the
    // cursor: the paragraph there, and the one at from where it is another,
    // may have grown or been emptied. Tidied in the same step of Undo as
    // the edit.
    const int end = textCursor().position();
    const int start = std::min(from, end);
    const QTextBlock last = document()->findBlock(end);
    const bool two = document()->findBlock(start) != last;
    if (!needsTidying(last) && !(two && needsTidying(document()->findBlock(start))))
        return;
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    tidy(cursor, last);
    if (two)
        tidy(cursor, document()->findBlock(start));
    cursor.endEditBlock();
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
    // they are; the editor's own copy would make them ordinary spaces.
    auto *data = new QMimeData;
    data->setText(selectedText());
    return data;
}

void MainTextArea::insertFromMimeData(const QMimeData *source)
{
    // Paste and drop: as the editor's own, but a long line goes in pieces.
    // The editor's own takes the format of the cursor once the selection is
    // gone, which in an emptied piece is the soft break's.
    const QString text = source ? source->text() : QString();
    QTextCursor cursor = textCursor();
    // Nothing to put in leaves the selection as it is, as the editor's own.
    if (text.isEmpty() || (text.size() <= m_longParagraph && !nearSoftBreak(cursor))) {
        const int revision = document()->revision();
        QPlainTextEdit::insertFromMimeData(source);
        if (document()->revision() != revision)
            tidyAfterEdit(cursor.selectionStart());
        return;
    }
    insertText(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MainTextArea::inputMethodEvent(QInputMethodEvent *event)
{
    // Text from an input method goes in as the editor puts it; a piece it
    // takes past its bound is cut, as after a key. A line end in it near a
    // soft break goes in as in a paste: the editor's own would give it the
    // cursor's format, which at a piece's start is the soft break's.
    const QString commit = event->commitString();
    QTextCursor cursor = textCursor();
    const int revision = document()->revision();
    const int from = cursor.selectionStart();
    const bool lineEnd = std::any_of(commit.cbegin(), commit.cend(), textarea::endsLine);
    if (lineEnd && !isReadOnly() && event->replacementLength() == 0 && nearSoftBreak(cursor)) {
        insertText(cursor, commit);
        setTextCursor(cursor);
        // What is still being composed, without the text already in.
        QInputMethodEvent rest(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&rest);
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
    if (document()->revision() != revision)
        tidyAfterEdit(from);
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
    const int revision = document()->revision();
    const int from = textCursor().selectionStart();
    if (!isReadOnly() && keyAcrossSoftBreaks(event))
        event->accept();
    else
        QPlainTextEdit::keyPressEvent(event);
    if (document()->revision() != revision && !event->matches(QKeySequence::Undo) &&
        !event->matches(QKeySequence::Redo))
        tidyAfterEdit(from);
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
    const bool selectBack = is(QKeySequence::SelectPreviousChar);
    const bool selectForward = is(QKeySequence::SelectNextChar);
    const bool back = selectBack || (!selection && (backspace || is(QKeySequence::MoveToPreviousChar)));
    const bool forward =
        selectForward || (!selection && (is(QKeySequence::Delete) || is(QKeySequence::MoveToNextChar)));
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
    // edit. The editor's own Backspace, Delete and typing are steps nothing
    // later can join, so these are made here when they join two paragraphs,
    // type past the bound or empty a piece.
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
        if (emptying ||
            ((joinBack || joinForward || typing) && length > (piece ? 2 * m_chunkSize : m_longParagraph))) {
            cursor.beginEditBlock();
            if (joinBack || deleteBack)
                cursor.deletePreviousChar();
            else if (joinForward || deleteForward)
                cursor.deleteChar();
            else
                cursor.insertText(event->text());
            QTextCursor tidying(cursor);
            tidy(tidying, cursor.block());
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
    const bool wordForward = is(QKeySequence::DeleteEndOfWord) || is(QKeySequence::SelectNextWord) ||
                             is(QKeySequence::MoveToNextWord);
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
