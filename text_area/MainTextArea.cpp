#include "text_area/MainTextArea.h"

#include "text_area/SpellCheck.h"
#include "text_area/TextAreaBuild.h"
#include "text_area/TextAreaChunks.h"
#include "text_area/TextAreaDrag.h"
#include "text_area/TextWhenAsked.h"
#include "text_area/TextAreaHighlighter.h"
#include "text_area/TextAreaKeeper.h"
#include "text_area/TextAreaKeys.h"
#include "text_area/TextAreaLayout.h"
#include "text_area/TextAreaMarkers.h"
#include "text_area/PasteText.h"
#include "text_area/TextAreaSlices.h"
#include "platform/PoolJob.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace textarea {

namespace {

using Turn = TextAreaQueue::Turn;

// What inputs leave for the Edit commands after them.

} // namespace

MainTextArea::MainTextArea(QWidget *parent)
    : QPlainTextEdit(parent),
      m_queue([this] { return m_documents.isWorking(); }, [this](bool busy) { busyChanging(busy); }),
      m_clipboard(*this, m_queue, [this] { return selectedTextLater(); }), m_documents(this, *this, m_queue),
      m_beep([] { QApplication::beep(); })
{
    // The area's own document, laid out by TextAreaLayout and kept sound by
    // TextAreaKeeper. The keeper is connected to its changes before the
    // editor's own handlers, so that they (and the window's, told of a
    // changed text) see the repair made.
    auto *document = new QTextDocument(this);
    document->setDocumentLayout(new TextAreaLayout(document, viewport()));
    new TextAreaKeeper(document);
    new TextAreaHighlighter(document);
    m_documents.showFirst(document);
    // The first paste's request, too, leaves as it is given.
    PasteText::prepare();
}

MainTextArea::~MainTextArea()
{
    m_documents.letGo();
}

void MainTextArea::showDocument(QTextDocument *shown)
{
    // Its keeper and highlighter come with it, told of the area's settings.
    if (auto *layout = qobject_cast<TextAreaLayout *>(shown->documentLayout()))
        layout->setView(viewport());
    if (document() != shown) {
        if (shown->defaultFont() != font())
            shown->setDefaultFont(font());
        // A text taller than the area brings the vertical scroll bar, and
        // the narrower lines it leaves would go over every paragraph a
        // second time: shown first, the bar spares that.
        const bool barFirst = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !verticalScrollBar()->isVisible() &&
                              qreal(shown->blockCount()) * QFontMetricsF(font()).lineSpacing() > viewport()->height();
        if (barFirst)
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setDocument(shown);
        if (barFirst)
            setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_clipboard.forgetOffer();
    }
    if (m_keeper)
        m_keeper->disconnect(this);
    m_keeper = shown->findChild<TextAreaKeeper *>(QString(), Qt::FindDirectChildrenOnly);
    m_highlighter = shown->findChild<TextAreaHighlighter *>(QString(), Qt::FindDirectChildrenOnly);
    connect(m_keeper, &TextAreaKeeper::repairing, this, &MainTextArea::takePreedit);
    connect(m_keeper, &TextAreaKeeper::repaired, this, &MainTextArea::putPreedit);
    // The editor's own edits leave its cursor where their last change ends;
    // the area's own say where theirs ends.
    m_keeper->setStepEnd([this] { return m_stepEnd ? m_stepEnd->position() : textCursor().position(); });
    m_keeper->setChunkSizes(m_sizes);
    if (m_highlighter->spellChecking() != m_spellChecking) {
        const QSignalBlocker quiet(this);
        m_highlighter->setSpellChecking(m_spellChecking);
    }
}

void MainTextArea::scrollBackTo(int value)
{
    verticalScrollBar()->setValue(std::min(value, verticalScrollBar()->maximum()));
}

DocumentSetup MainTextArea::setupForBuild()
{
    return setupOf(*document(), m_sizes,
                   qobject_cast<TextAreaLayout *>(document()->documentLayout())->lineWidth(font()), m_spellChecking);
}

QString MainTextArea::text() const
{
    return m_documents.text();
}

std::function<QString()> MainTextArea::textLater()
{
    if (std::function<QString()> make = m_documents.laterText().textLaterReadOnce(0, document()->characterCount() - 1))
        return make;
    return [text = text()] { return text; };
}

bool MainTextArea::isEmpty() const
{
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        if (block.length() > 1 || (block.position() > 0 && !isSoftBreak(block)))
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
    const bool barFirst = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !verticalScrollBar()->isVisible() &&
                          probablyTallerThanArea(text);
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    m_keeper->insertText(cursor, text);
    // A new whole text is a step of its own: typing after it starts the
    // next. The editor runs text typed into a step that ends with text put
    // in; this one ends with a change of no text.
    cursor.setBlockFormat(cursor.blockFormat());
    cursor.endEditBlock();
    m_keeper->forgetInsertion();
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
    if (largeSelection())
        if (const std::function<QString()> make = m_documents.laterText().textLater(cursor.selectionStart(),
                                                                                    cursor.selectionEnd()))
            return make();
    if (cursor.selectionStart() == 0 && cursor.selectionEnd() == document()->characterCount() - 1 &&
        cursor.hasSelection())
        return text();
    return readDocument(*document(), cursor.selectionStart(), cursor.selectionEnd()).text();
}

TextMadeOnce MainTextArea::selectedTextLater() const
{
    const QTextCursor cursor = textCursor();
    if (largeSelection())
        if (std::function<QString()> make = m_documents.laterText().textLater(cursor.selectionStart(),
                                                                              cursor.selectionEnd()))
            return TextMadeOnce(std::move(make));
    return TextMadeOnce::of(selectedText());
}

void MainTextArea::setChunkSizes(qsizetype longParagraph, qsizetype chunkSize)
{
    m_sizes = {longParagraph, chunkSize};
    m_keeper->setChunkSizes(m_sizes);
}

qsizetype MainTextArea::heldBytes() const
{
    return m_documents.history().heldBytes();
}

void MainTextArea::replaceText(const QString &text, qsizetype budgetBytes)
{
    replaceWholeText(text, budgetBytes);
}

void MainTextArea::replaceText(const QString &text)
{
    replaceWholeText(text, std::nullopt);
}

void MainTextArea::replaceWholeText(const QString &text, std::optional<qsizetype> budgetBytes)
{
    const auto leaves = [empty = text.isEmpty()](Turn &turn) {
        turn.text = !empty;
        turn.selection = false;
    };
    if (!heldBack([this, text, budgetBytes] { replaceWholeText(text, budgetBytes); }, leaves))
        m_documents.replaceWhole({text}, budgetBytes, {});
}

bool MainTextArea::typeIntoLargePaste(const QKeyEvent &event)
{
    QTextCursor cursor = textCursor();
    const TextAreaDocuments::PasteEnd &pasteEnd = m_documents.pasteEnd();
    // As into the editor's own paste: any text its key types, but for a
    // line end, which the editor puts in as a step of its own.
    const QString typed = event.text();
    if (pasteEnd.revision != document()->revision() || cursor.hasSelection() ||
        cursor.position() != pasteEnd.position || !typesText(event) ||
        std::any_of(typed.begin(), typed.end(), endsLine))
        return false;
    const StepEnd end(this, cursor);
    cursor.joinPreviousEditBlock();
    cursor.insertText(typed);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void MainTextArea::busyChanging(bool busy)
{
    if (busy) {
        m_pointer = viewport()->cursor().shape();
        viewport()->setCursor(Qt::BusyCursor);
    } else {
        viewport()->setCursor(m_pointer);
        m_clipboard.forget();
    }
    emit busyChanged(busy);
}

void MainTextArea::takePreedit(int from, int to)
{
    // What an input method is composing shows in the layout of one
    // paragraph, at a place in it; a chunk cut or joined would leave it
    // where the text has moved on. Only while an input method's text goes
    // in: other changes come with no composing.
    m_preedit = Preedit();
    if (!m_inInputMethod)
        return;
    const QTextBlock end = document()->findBlock(to);
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        if (layout->preeditAreaPosition() >= 0 && !layout->preeditAreaText().isEmpty()) {
            m_preedit.text = layout->preeditAreaText();
            m_preedit.formats = layout->formats();
            m_preedit.offset = layout->preeditAreaPosition();
            layout->setPreeditArea(-1, QString());
            layout->clearFormats();
            break;
        }
        if (block == end)
            break;
    }
}

void MainTextArea::putPreedit()
{
    const Preedit preedit = std::exchange(m_preedit, Preedit());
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
    // The documents not shown are marked when next shown and seen.
    m_spellChecking = on;
    m_highlighter->setSpellChecking(on);
    if (on && !SpellCheck::loadedPolish())
        loadDictionary();
    formatInView();
}

void MainTextArea::loadDictionary()
{
    if (m_dictionaryLoad)
        return;
    m_dictionaryLoad = std::make_unique<platform::PoolJob>(this);
    m_dictionaryLoad->start([this](platform::PoolJob::Link &link) {
        SpellCheck::polish();
        link.deliver([this] {
            m_dictionaryLoad.reset();
            formatInView();
        });
    });
}

void MainTextArea::formatInView()
{
    // Marking the words anew changes no character of the text, so it must
    // not tell of a changed text (which would switch the window's buttons).
    const QSignalBlocker quiet(this);
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return;
    for (qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
         block.isValid() && top <= viewport()->height(); block = block.next()) {
        m_highlighter->formatIfBehind(block);
        top += blockBoundingRect(block).height();
    }
}

bool MainTextArea::spellChecking() const
{
    return m_spellChecking;
}

QMimeData *MainTextArea::createMimeDataFromSelection() const
{
    // Copy, cut and drag carry the hard spaces and non-breaking hyphens as
    // they are; the editor's own copy would make them ordinary spaces. A
    // drag, which the editor starts from a mouse move, offers other programs
    // no more than they can take (TextAreaDrag.h).
    if (m_inMouseMove)
        return dragData(selectedText());
    // A large selection, offered to other programs as soon as it is made,
    // is made into text when one of them asks for it, as it was when
    // offered. Where the text is not known so, after many changes, it is
    // read once: the selections made after it are offered so again.
    if (largeSelection()) {
        // The toolkit asks for the data through a const function, though a
        // read once changes what the area knows of its text (the text known
        // and the changes since), if not what it shows.
        auto &area = const_cast<MainTextArea &>(*this);
        const int from = textCursor().selectionStart(), to = textCursor().selectionEnd();
        if (QMimeData *offer = area.m_clipboard.offerLater(*document(), from, to, [&] {
                return area.m_documents.laterText().textLaterReadOnce(from, to);
            }))
            return offer;
    }
    auto *data = new QMimeData;
    data->setText(selectedText());
    return data;
}

bool MainTextArea::canInsertFromMimeData(const QMimeData *source) const
{
    // Another program's clipboard is read only when pasted: asked now, the
    // whole text would come over while the window waits.
    return isHeldDrag(source) || isAnotherProgramsText(source) || QPlainTextEdit::canInsertFromMimeData(source);
}

void MainTextArea::insertFromMimeData(const QMimeData *source)
{
    // Paste and drop: the text as the editor's own puts it in, a long line
    // in chunks. Nothing to put in leaves the selection as it is. The
    // editor's cursor moves on with the text; it is brought into view once
    // the drop's step has ended, as asking the layout for it earlier, with
    // the paragraph changed but not yet laid out again, can crash.
    const QString text = droppedText(source);
    if (text.isEmpty() || isReadOnly())
        return;
    if (heldBack(
            [this, text] {
                QMimeData data;
                data.setText(text);
                insertFromMimeData(&data);
            },
            putsTextIn))
        return;
    const bool lineEndFirst = text.startsWith(u'\n') || text.startsWith(QChar::ParagraphSeparator) ||
                              text.startsWith(QLatin1String("\r\n"));
    // Its line ends, as they will be once put in, are counted once.
    const PutInCount count = countPutIn(text);
    if (pasteInSlices(text, count, lineEndFirst))
        return;
    if (worthBuildingAway(count.characters, count.lineFeeds) || largeSelection()) {
        // A large text, or one in place of a large selection: the whole
        // new text is built away from the UI thread, as a step Undo takes
        // back whole. Its line ends are put in as the editor's own paste
        // puts them, on the worker, as the text held with the document built
        // is its text. Undo of a paste at the very start of the text leaves
        // the cursor at the start of the next paragraph (see below).
        const QTextCursor selection = textCursor();
        m_documents.replaceAround(selection.selectionStart(), selection.selectionEnd(), text, count, !lineEndFirst);
        return;
    }
    QTextCursor cursor = textCursor();
    const StepEnd end(this, cursor);
    // One step, that the tidying after it can join.
    TextAreaKeeper::beginStep(cursor);
    if (!cursor.hasSelection() && cursor.position() == 0 && !lineEndFirst) {
        // Undo of the editor's own paste at the very start of the text puts
        // the cursor at the start of the next paragraph (its first change,
        // unless the text begins with a line end, is to the first
        // paragraph's format): the same here, with the first paragraph's
        // format, all its chunks, taken anew.
        renewFirstParagraphFormat(*document());
    }
    if (text.size() <= m_keeper->chunkSizes().longParagraph)
        TextAreaKeeper::insertLines(cursor, text);
    else
        m_keeper->insertText(cursor, text);
    cursor.endEditBlock();
    QMetaObject::invokeMethod(this, &MainTextArea::ensureCursorVisible, Qt::QueuedConnection);
}

void MainTextArea::inputMethodEvent(QInputMethodEvent *event)
{
    const TextAreaQueue::Effect effect = event->commitString().isEmpty() ? TextAreaQueue::Effect() : putsTextIn;
    if (heldBack([this, held = std::shared_ptr<QInputMethodEvent>(event->clone())] { inputMethodEvent(held.get()); },
                 effect)) {
        event->accept();
        return;
    }
    // Text from an input method goes in as the editor puts it, but the
    // range it replaces counts characters of the text, which the editor
    // would count with the soft breaks among them.
    m_inInputMethod = true;
    if (isReadOnly() || !(replaceLargeSelectionFromInputMethod(event) || replaceFromInputMethod(event)))
        QPlainTextEdit::inputMethodEvent(event);
    m_inInputMethod = false;
}

bool MainTextArea::replaceLargeSelectionFromInputMethod(QInputMethodEvent *event)
{
    // As the editor: text coming in, or a change of what is composed, takes
    // the selection's place first, in the step that puts the text at the
    // cursor. A large selection goes as a change of the whole text, the
    // text committed in its place; what is still being composed shows at
    // the cursor once the new text is shown. A commit over a range around
    // the cursor is the editor's own.
    const QString commit = event->commitString();
    const bool input = !commit.isEmpty() || event->replacementLength() > 0 ||
                       event->preeditString() != textCursor().block().layout()->preeditAreaText();
    if (!input || event->replacementStart() != 0 || event->replacementLength() != 0 || !replaceLargeSelection(commit))
        return false;
    if (!event->preeditString().isEmpty() || !event->attributes().isEmpty()) {
        // It changes no character: text typed after it still goes into the
        // step of the text committed.
        const auto rest = std::make_shared<QInputMethodEvent>(event->preeditString(), event->attributes());
        m_queue.actNext(asGiven([this, rest] {
            const int revision = document()->revision();
            inputMethodEvent(rest.get());
            m_documents.pasteEndKept(revision);
        }));
    }
    event->accept();
    return true;
}

bool MainTextArea::replaceFromInputMethod(QInputMethodEvent *event)
{
    // Without a range to count, the editor's own: it replaces nothing, or
    // puts the text in at the cursor.
    const QString commit = event->commitString();
    const int start = event->replacementStart();
    const int length = event->replacementLength();
    if (length == 0 && (start == 0 || commit.isEmpty()))
        return false;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // As the editor: text coming in takes the selection's place first.
    const bool input = !commit.isEmpty() || length > 0 ||
                       event->preeditString() != cursor.block().layout()->preeditAreaText();
    if (input)
        cursor.removeSelectedText();
    const QTextCursor range = inputMethodRange(document(), cursor.position(), start, length);
    QTextCursor replaced(cursor);
    replaced.setPosition(range.anchor());
    replaced.setPosition(range.position(), QTextCursor::KeepAnchor);
    // The step's last change: the range replaced, or the selection taken.
    const StepEnd end(this, replaced.hasSelection() || !commit.isEmpty() ? replaced : cursor);
    replaced.insertText(commit);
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
    // Shift+F10 opens the context menu, as the Menu key does: refused in
    // the same way while inputs wait.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        showContextMenuAtCursor(event->modifiers());
        return;
    }
    // A paste takes its text now, whatever waits.
    if (pasteByKey(event))
        return;
    // A key that waited and finds nothing to act on in its turn beeps, as
    // the same command chosen from the menu.
    if (heldBack(
            [this, held = std::shared_ptr<QKeyEvent>(event->clone())] {
                if (findsNothing(*held))
                    m_beep();
                else
                    keyPressEvent(held.get());
            },
            effectOfKey(*event))) {
        event->accept();
        return;
    }
    if (replaceLargeSelectionByKey(event)) {
        event->accept();
        return;
    }
    // Shift+Return would put a line separator (U+2028) into the text; here
    // every Return ends the line with a line feed.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && event->modifiers().testFlag(Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    collapseSoftBreakSelection();
    const bool cut = event->matches(QKeySequence::Cut);
    if (!isReadOnly() && (typeIntoLargePaste(*event) || keyAcrossSoftBreaks(event))) {
        event->accept();
    } else if (cut || event->matches(QKeySequence::Copy)) {
        if (!toClipboard(cut, [this, event] { QPlainTextEdit::keyPressEvent(event); })) {
            event->accept();
            ensureCursorVisible();
        }
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
    collapseSoftBreakSelection();
}

void MainTextArea::collapseSoftBreakSelection()
{
    // A selection of soft breaks alone (dragged with the mouse, or left by
    // Shift and the arrows) selects nothing of the text: a key would take
    // the soft break in place of the next character.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() && onlySoftBreaksBetween(document(), cursor.selectionStart(), cursor.selectionEnd())) {
        cursor.setPosition(cursor.position());
        setTextCursor(cursor);
    }
}

bool MainTextArea::keyAcrossSoftBreaks(QKeyEvent *event)
{
    // True when the key was dealt with here; otherwise the editor takes it,
    // maybe from a cursor moved over the soft breaks first.
    const KeyPlan plan = planKey(textCursor(), *event, m_keeper->chunkSizes());
    QTextCursor cursor = textCursor();
    if (plan.position >= 0 && (plan.action == KeyPlan::Move || plan.action == KeyPlan::DeleteSelection ||
                               plan.anchor != cursor.anchor() || plan.position != cursor.position())) {
        cursor.setPosition(plan.anchor);
        cursor.setPosition(plan.position, QTextCursor::KeepAnchor);
    }
    const StepEnd end(this, cursor);
    switch (plan.action) {
    case KeyPlan::EditorsOwn:
        if (plan.position >= 0)
            setTextCursor(cursor);
        return false;
    case KeyPlan::LineEnd:
        cursor.insertBlock(cursor.blockFormat(), withoutSoftBreak(cursor.charFormat()));
        break;
    case KeyPlan::DeleteBack:
    case KeyPlan::DeleteForward:
    case KeyPlan::Type:
        // Where the key stands: before the soft breaks the cursor was moved
        // over to reach the character.
        m_keyRows.edit(*m_keeper, cursor, textCursor().position(), plan.action, event->text());
        break;
    case KeyPlan::Move:
        break;
    case KeyPlan::DeleteSelection:
        cursor.removeSelectedText();
        break;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void MainTextArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    // While inputs wait, a click would place the cursor in a text about to
    // be replaced: clicks and drags in the text are ignored then.
    if (isBusy()) {
        event->accept();
        return;
    }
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
    if (isBusy()) {
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
    // A triple click selects the paragraph, however many chunks it is in.
    if (!tripleClick || !textCursor().hasSelection())
        return;
    QTextCursor cursor = textCursor();
    QTextBlock first = document()->findBlock(cursor.selectionStart());
    while (isSoftBreak(first))
        first = first.previous();
    QTextBlock last = first;
    while (isSoftBreak(last.next()))
        last = last.next();
    const int end = last.position() + last.length() - (last.next().isValid() ? 0 : 1);
    cursor.setPosition(first.position());
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void MainTextArea::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes the primary selection as it is now, at its
    // point, in its turn.
    if (!pasteByMiddleButton(event))
        QPlainTextEdit::mouseReleaseEvent(event);
}

void MainTextArea::mouseMoveEvent(QMouseEvent *event)
{
    if (isBusy() && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    m_inMouseMove = true;
    QPlainTextEdit::mouseMoveEvent(event);
    m_inMouseMove = false;
}

void MainTextArea::contextMenuEvent(QContextMenuEvent *event)
{
    // Its commands would act at once: none is offered while inputs wait.
    if (isBusy()) {
        event->accept();
        return;
    }
    showContextMenu(event);
}

void MainTextArea::dropEvent(QDropEvent *event)
{
    // A drop while inputs wait lands, in its turn, where the mouse let it
    // go in the text as it stands then.
    if (isBusy() && event->mimeData() && canInsertFromMimeData(event->mimeData())) {
        const QString text = droppedText(event->mimeData());
        const QPointF at = event->position();
        QDragLeaveEvent leave;
        QPlainTextEdit::dragLeaveEvent(&leave);
        event->setDropAction(Qt::CopyAction);
        event->accept();
        m_queue.act(
            [this, text, at] {
                QMimeData data;
                data.setText(text);
                QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QPlainTextEdit::dropEvent(&dropped);
            },
            text.isEmpty() ? TextAreaQueue::Effect() : putsTextIn);
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

void MainTextArea::paintEvent(QPaintEvent *event)
{
    // What comes into view is marked as spell checking now wants it.
    formatInView();
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    paintMarkers(painter, font(), firstVisibleBlock(), event->rect(),
                 [this, offset = contentOffset()](const QTextBlock &block) {
                     return blockBoundingGeometry(block).translated(offset);
                 });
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

} // namespace textarea
