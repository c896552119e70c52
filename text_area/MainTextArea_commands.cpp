// MainTextArea's members for its Edit commands (Undo, Redo, Cut, Copy,
// Paste, Select All, Delete), each waiting its turn behind the work under
// way, and what they find then; its pastes, its context menu and the
// replacing of a large selection. The class's other members are in
// MainTextArea.cpp.
#include "text_area/MainTextArea.h"

#include "text_area/TextAreaKeeper.h"
#include "text_area/UndoBudget.h"
#include "platform/EditWords.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace textarea {

namespace {

using Turn = TextAreaQueue::Turn;

} // namespace

bool MainTextArea::undoInTurn() const
{
    return m_queue.busyShown() ? isUndoRedoEnabled() : canUndo();
}

TextAreaQueue::Turn MainTextArea::turnOfLastInput() const
{
    return m_queue.inTurn(m_documents.isWorking() ? m_documents.leftByWork() : Turn{hasSelection(), hasText()});
}

bool MainTextArea::selectionInTurn() const
{
    return turnOfLastInput().selection;
}

QMetaObject::Connection MainTextArea::whenBusyChanges(QObject *context, std::function<void()> changed)
{
    return connect(this, &MainTextArea::busyChanged, context, std::move(changed));
}

bool MainTextArea::textInTurn() const
{
    return turnOfLastInput().text;
}

void MainTextArea::inTurn(void (QPlainTextEdit::*command)(), bool (MainTextArea::*canAct)() const,
                          TextAreaQueue::Effect effect)
{
    const bool waits = heldBack(
        [this, command, canAct] {
            if (canAct && !(this->*canAct)())
                m_beep();
            else
                inTurn(command, nullptr, {});
        },
        std::move(effect));
    if (!waits)
        (this->*command)();
}

bool MainTextArea::findsNothing(const QKeyEvent &key) const
{
    if (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::Cut))
        return !hasSelection();
    if (key.matches(QKeySequence::Undo))
        return !canUndo();
    if (key.matches(QKeySequence::SelectAll))
        return !hasText();
    return false;
}

void MainTextArea::undo()
{
    inTurn(&QPlainTextEdit::undo, &MainTextArea::canUndo, takesSelection);
}

void MainTextArea::redo()
{
    inTurn(&QPlainTextEdit::redo, nullptr, takesSelection);
}

std::function<void()> MainTextArea::withSelectionInTurn(void (MainTextArea::*command)())
{
    return [this, command] {
        if (hasSelection())
            (this->*command)();
        else
            m_beep();
    };
}

void MainTextArea::cut()
{
    // A large selection goes as a change of the whole text.
    if (heldBack(withSelectionInTurn(&MainTextArea::cut), takesSelection))
        return;
    if (largeSelection()) {
        copySelection();
        replaceLargeSelection(QString());
    } else {
        toClipboard(true, [this] { QPlainTextEdit::cut(); });
    }
}

void MainTextArea::copy()
{
    if (!heldBack(withSelectionInTurn(&MainTextArea::copy)))
        copySelection();
}

void MainTextArea::paste()
{
    pasteInTurn(QClipboard::Clipboard);
}

void MainTextArea::selectAll()
{
    inTurn(&QPlainTextEdit::selectAll, &MainTextArea::hasText, selectsAll);
}

void MainTextArea::removeSelectedText()
{
    if (!heldBack(withSelectionInTurn(&MainTextArea::removeSelectedText), takesSelection) &&
        !replaceLargeSelection(QString()))
        textCursor().removeSelectedText();
}

bool MainTextArea::copyAllOrSelection()
{
    QString copied = selectedText();
    if (copied.isEmpty())
        copied = text();
    if (copied.isEmpty())
        return false;
    m_clipboard.copyText(copied);
    return true;
}

// The main text area's pastes: Ctrl+V (Shift+Insert; Ctrl+Shift+Insert for
// the primary selection), Edit › Wklej and the middle button. Each takes
// its text when given and puts it in in its turn; while the text is on its
// way, the inputs after it wait.

bool MainTextArea::pasteByKey(QKeyEvent *event)
{
    if (!event->matches(QKeySequence::Paste) || isReadOnly())
        return false;
    QClipboard::Mode mode = QClipboard::Clipboard;
    if (QGuiApplication::clipboard()->supportsSelection() &&
        event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_Insert)
        mode = QClipboard::Selection;
    event->accept();
    pasteInTurn(mode);
    return true;
}

bool MainTextArea::pasteByMiddleButton(QMouseEvent *event)
{
    if (event->button() != Qt::MiddleButton || isReadOnly() || !QGuiApplication::clipboard()->supportsSelection())
        return false;
    event->accept();
    pasteInTurn(QClipboard::Selection, event->position());
    return true;
}

void MainTextArea::pasteInTurn(QClipboard::Mode mode, std::optional<QPointF> at)
{
    if (isReadOnly())
        return;
    m_clipboard.paste(mode, [this, at](const std::optional<QString> &text) { putPasted(text, at); });
}

void MainTextArea::putPasted(const std::optional<QString> &text, std::optional<QPointF> at)
{
    if (!text) {
        // The owner did not hand its text over.
        m_beep();
        return;
    }
    // A middle click puts the cursor where it was made, in the text as it
    // stands now, as the editor's own does, whatever it brings.
    if (at)
        setTextCursor(cursorForPosition(at->toPoint()));
    else
        collapseSoftBreakSelection();
    if (text->isEmpty())
        return;
    QMimeData data;
    data.setText(*text);
    insertFromMimeData(&data);
}

void MainTextArea::showContextMenu(QContextMenuEvent *event)
{
    QMenu *menu = contextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu *MainTextArea::contextMenu(const QPoint &at)
{
    // As the editor makes it, but for its Wklej, which would read another
    // program's text on the UI thread, and its Wytnij and Usuń, which would
    // take a large selection out there: these are the Edit commands.
    QMenu *menu = createStandardContextMenu(at);
    const auto own = [this, menu](const char *name, void (MainTextArea::*command)()) {
        if (QAction *action = menu->findChild<QAction *>(QLatin1String(name))) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, command);
        }
    };
    own("edit-paste", &MainTextArea::paste);
    own("edit-cut", &MainTextArea::cut);
    own("edit-delete", &MainTextArea::removeSelectedText);
    // Its items say what the Edit menu says, with no letter underlined
    // there either, and show their keys after a tab as it does. The toolkit
    // leaves out the key of an item when an action of the program holds it,
    // as the Edit menu's items hold theirs while a window is shown: the key
    // stays with that action, only its text is put back here.
    const bool keysShown = !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus);
    const struct {
        const char *name;
        QString word;
        QKeySequence::StandardKey key;
    } words[] = {
        {"edit-undo", platform::editwords::undo(), QKeySequence::Undo},
        {"edit-redo", platform::editwords::redo(), QKeySequence::Redo},
        {"edit-cut", platform::editwords::cut(), QKeySequence::Cut},
        {"edit-copy", platform::editwords::copy(), QKeySequence::Copy},
        {"edit-paste", platform::editwords::paste(), QKeySequence::Paste},
        {"edit-delete", platform::editwords::clear(), QKeySequence::UnknownKey},
        {"select-all", platform::editwords::selectAll(), QKeySequence::SelectAll},
    };
    for (const auto &[name, word, key] : words) {
        if (QAction *action = menu->findChild<QAction *>(QLatin1String(name))) {
            const QKeySequence keys(key);
            action->setText(keysShown && !keys.isEmpty() ? word + u'\t' + keys.toString(QKeySequence::NativeText)
                                                         : word);
        }
    }
    return menu;
}

void MainTextArea::showContextMenuAtCursor(Qt::KeyboardModifiers modifiers)
{
    // Where the window puts the menu the Menu key asks for: the middle of
    // the cursor's rectangle, in the area's own coordinates.
    const QPoint at = inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, mapToGlobal(at), modifiers);
    QCoreApplication::sendEvent(this, &event);
}

// A large selection, and what a large paste takes the place of, go as a
// change of the whole text, built away from the UI thread; a large paste
// into a large text goes in in slices.

bool MainTextArea::pasteInSlices(const QString &text, PutInCount count, bool lineEndFirst)
{
    const QTextCursor selection = textCursor();
    const qsizetype kept = document()->characterCount() - 1 -
                           qsizetype(selection.selectionEnd() - selection.selectionStart());
    if (!worthBuildingAway(count.characters, count.lineFeeds) || !worthSlicing(count.characters, kept) ||
        largeSelection())
        return false;
    // Past the memory bound, as for every edit: the oldest steps go. Still
    // past it, the whole new text is built away into a document of its
    // own, and the one shown now, with its steps, is the oldest to go then.
    const qsizetype bytes = bytesToHold(count.characters, count.lineFeeds);
    TextAreaHistory &history = m_documents.history();
    if (isUndoRedoEnabled()) {
        history.keepWithinMemory(bytes);
        if (!m_documents.withinBudget(bytes, history.memoryBound()))
            return false;
    }
    // Undo of the editor's own paste at the very start of the text puts the
    // cursor at the start of the next paragraph (see insertFromMimeData).
    const bool atVeryStart = !selection.hasSelection() && selection.position() == 0 && !lineEndFirst;
    // What the user does meanwhile waits for the paste to be in.
    hold();
    m_slices = std::make_unique<SlicedInsert>(
        selection, text,
        [this, atVeryStart](QTextCursor &cursor, const QString &slice, bool first) {
            const StepEnd end(this, cursor);
            putSlice(*m_keeper, cursor, slice, first, atVeryStart);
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
    return worthBuildingAway(to - from, doc->findBlock(to).blockNumber() - doc->findBlock(from).blockNumber());
}

bool MainTextArea::replaceLargeSelection(const QString &with)
{
    if (isReadOnly() || !largeSelection())
        return false;
    const QTextCursor selection = textCursor();
    m_documents.replaceAround(selection.selectionStart(), selection.selectionEnd(), with, countPutIn(with), false);
    return true;
}

bool MainTextArea::replaceLargeSelectionByKey(const QKeyEvent *event)
{
    // The editor's Delete and Backspace take a selection out, with any
    // modifier but those of other commands; Cut copies it first. Return and
    // the keys whose text the editor types put a line end or that text in
    // its place, in the same step.
    const bool cut = event->matches(QKeySequence::Cut);
    const bool remove = (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
                        !event->modifiers().testFlag(Qt::AltModifier) && !event->matches(QKeySequence::Undo) &&
                        !event->matches(QKeySequence::Redo);
    const bool lineEnd = event->matches(QKeySequence::InsertParagraphSeparator);
    const bool typed = !remove && !lineEnd && typesText(*event);
    if (isReadOnly() || !(cut || remove || lineEnd || typed) || !largeSelection())
        return false;
    if (cut)
        copySelection();
    return replaceLargeSelection(lineEnd ? QStringLiteral("\n") : typed ? event->text() : QString());
}

} // namespace textarea
