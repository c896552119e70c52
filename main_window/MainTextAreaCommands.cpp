// The main text area's Edit commands (Undo, Redo, Cut, Copy, Paste, Select
// All, Delete), each waiting its turn behind the work under way, and what
// they find then.
#include "main_window/MainTextArea.h"

#include "main_window/TextAreaKeeper.h"
#include "main_window/UndoBudget.h"
#include "main_window/winMain_p.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace {

using Turn = TextAreaQueue::Turn;
using textarea::putsTextIn;
using textarea::selectsAll;
using textarea::takesSelection;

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
                mainwindow::beep();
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
            mainwindow::beep();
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

std::function<void()> MainTextArea::asGiven(std::function<void()> input)
{
    return [this, input = std::move(input), given = copyGiven()] {
        const std::optional<textarea::OwnCopies::Mark> outer = std::exchange(m_copyGiven, given);
        const auto restore = qScopeGuard([this, outer] { m_copyGiven = outer; });
        input();
    };
}

bool MainTextArea::toClipboard(bool cut, const std::function<void()> &editorsOwn)
{
    if (!hasSelection() || (cut && isReadOnly())) {
        // Nothing copied.
        editorsOwn();
        return true;
    }
    bool own = true;
    m_copies.copy(
        copyGiven(), editorsOwn,
        [this, cut, &own] {
            own = false;
            if (cut)
                textCursor().removeSelectedText();
        },
        [this] { return selectedText(); });
    keepCopyForPastes();
    return own;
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
    m_copies.copy(
        copyGiven(), [&copied] { QGuiApplication::clipboard()->setText(copied); }, [] {}, [&copied] { return copied; });
    keepCopyForPastes();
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
    const std::shared_ptr<textarea::PasteText> text = textarea::PasteText::take(mode);
    const textarea::OwnCopies::Mark given = copyGiven();
    m_queue.act(
        [this, text, at, mode, given] {
            // A copy of the area's own given before the paste has acted since
            // it was given: the paste takes what that copy left.
            if (mode == QClipboard::Clipboard) {
                if (const std::optional<QString> left = m_copies.leftFor(given)) {
                    putPasted(left, at);
                    return;
                }
            }
            if (text->isReady()) {
                putPasted(text->text(), at);
                return;
            }
            hold();
            text->whenReady(this, [this, text, at] { release([&] { putPasted(text->text(), at); }); });
        },
        textarea::putsTextIn);
}

void MainTextArea::putPasted(const std::optional<QString> &text, std::optional<QPointF> at)
{
    if (!text) {
        // The owner did not hand its text over.
        mainwindow::beep();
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
    // As the editor shows it, but for its Wklej, which would read another
    // program's text on the UI thread.
    QMenu *menu = createStandardContextMenu(event->pos());
    if (QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
        QObject::disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, [this] { pasteInTurn(QClipboard::Clipboard); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// A large selection, and what a large paste takes the place of, go as a
// change of the whole text, built away from the UI thread; a large paste
// into a large text goes in in slices.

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
