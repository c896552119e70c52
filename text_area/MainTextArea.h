#pragma once

#include "text_area/TextAreaBuild.h"
#include "text_area/TextAreaChunks.h"
#include "text_area/TextAreaDocuments.h"
#include "text_area/TextAreaKeys.h"
#include "text_area/TextAreaClipboard.h"
#include "text_area/TextAreaQueue.h"
#include "text_area/TextAreaSlices.h"
#include "platform/EditInTurn.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
namespace platform {
class PoolJob;
} // namespace platform

namespace textarea {

class TextAreaHighlighter;
class TextAreaKeeper;
class SlicedInsert;

// The main text area: the text the user types, pastes and runs the engine on.
// Hard spaces and non-breaking hyphens show as a blue open box, line ends as
// a blue return arrow; the text itself keeps its real characters, and so do
// copy, cut and drag.
//
// A paragraph far longer than a screenful (an inline image of a web page)
// is held in chunks joined by soft breaks (see TextAreaChunks.h), so typing
// in it stays quick; the text read, copied or dragged out never holds them,
// and editing across them is as in one paragraph.
//
// A menu that shows the Edit commands enabled or not knows it as a control
// whose commands wait their turn (platform::EditInTurn).
class MainTextArea : public QPlainTextEdit, public platform::EditInTurn, private TextAreaDocuments::View {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
public:
    // Sizes outside this range are brought into it when applied, so that no
    // stored size leaves the text unreadable or too large to work with.
    static constexpr double kMinFontSize = 6;
    static constexpr double kMaxFontSize = 72;

    explicit MainTextArea(QWidget *parent = nullptr);
    ~MainTextArea() override;

    // The whole text with its hard spaces, line ends as line feeds.
    QString text() const;
    // What makes text(), as it is now, when called later on any thread: the
    // text is read now only where it is not known otherwise (from the text
    // last read or built and the changes since), and is known so after.
    std::function<QString()> textLater();
    // Whether text() is empty; the document may still hold soft breaks.
    bool isEmpty() const;
    // Replaces the whole text in one step that Undo takes back.
    void setText(const QString &text);
    // The same, with the undo history kept within budgetBytes (what the
    // documents hold, heldBytes()): when the history and the new step would
    // be more, the older steps go first; the new step is always kept. A
    // large text, or one in place of a large text, is built away from the
    // UI thread into a document of its own, shown once built (textBuilt);
    // Undo then shows the document before again, its history whole. Until
    // then the area shows what it showed, and a newer text waits its turn
    // (act()).
    void replaceText(const QString &text, qsizetype budgetBytes);
    // The same for a command of the user's own (the run, the removal of
    // hard spaces): every step is kept, as for any edit, the oldest going
    // only past the memory bound (historyMemoryBound).
    void replaceText(const QString &text);
    // Whether a text is being built to be shown, or read to be built.
    bool isBuilding() const { return m_documents.isBuilding(); }

    // What the user does while a text is being built, or converted
    // elsewhere (hold), waits: keys, input methods, paste, drop, the Edit
    // commands, a new text and whatever else is given to act(). Each then
    // acts, in the order given, on the text as it stands once the inputs
    // before it are in; one that starts a build of its own holds the rest
    // until that text is shown. The pointer over the text shows the wait.
    // Mouse clicks and drags in the text are ignored meanwhile, but for a
    // middle click, which pastes in its turn.
    void act(std::function<void()> input) { m_queue.act(asGiven(std::move(input))); }
    // While held, every input waits; release() runs first, then the inputs
    // that waited, in order.
    void hold() { m_queue.hold(); }
    void release(const std::function<void()> &first = {}) { m_queue.release(first); }
    // Whether inputs wait now, or are still waiting (busyChanged).
    bool isBusy() const { return m_queue.isBusy(); }

    // What an Edit command given now finds in its turn: whether there is a
    // step to take back, a selection, some text. While inputs wait, there
    // is always the step just given to take back, and the selection and
    // the text are as the text being built and the inputs waiting leave
    // them (a paste: some text, no selection). A command given meanwhile,
    // from a menu or by its key, that finds nothing to act on in its turn
    // beeps.
    bool undoInTurn() const override;
    bool selectionInTurn() const override;
    bool textInTurn() const override;
    QMetaObject::Connection whenBusyChanges(QObject *context, std::function<void()> changed) override;

public slots:
    // The Edit commands, as the editor's own, each waiting its turn.
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void removeSelectedText() override;

public:
    // What the area's documents hold for their text and undo history, in
    // bytes: each character held, each paragraph with its layout, and each
    // whole text kept with a document or in its place.
    qsizetype heldBytes() const;
    // The selected text with its hard spaces, line ends as line feeds.
    QString selectedText() const;

    // Puts the selection, or the whole text when nothing is selected, on the
    // clipboard. False when both are empty: nothing is copied then.
    bool copyAllOrSelection();

    // Text size in points; 0 (or less) is the platform's default size.
    void setFontSize(double points);

    // Leaves the top rows of the area, as many as pixels, to what the window
    // draws over them (a line along the area's top edge): the text shows
    // below them. A widget drawn over the text itself would make every
    // scroll paint the whole view anew, where the text is otherwise moved
    // and only the rows scrolled in are painted (the autoscroll of a mouse
    // selection scrolls a line at each tick).
    void leaveTopRows(int pixels) { setViewportMargins(0, pixels, 0, 0); }

    // What sounds when a command or a paste finds nothing to act on: the
    // system's alert sound unless the window that holds the area gives
    // its own.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    // What keeps the document's chunks sound and counts the text its undo
    // history holds.
    TextAreaKeeper &keeper() const { return *m_keeper; }

    // Underlines the words the Polish dictionary does not know. Switching
    // marks the paragraphs in view at once and the others as they come
    // into view; a dictionary not loaded yet loads away from the UI thread,
    // and the words in view are marked once it is in.
    void setSpellChecking(bool on);
    bool spellChecking() const;

signals:
    // A text built away from the UI thread is shown.
    void textBuilt();
    // Inputs have begun to wait, or none waits any more.
    void busyChanged(bool busy);

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // The context menu at a point of the area, as shown there.
    QMenu *contextMenu(const QPoint &at);

    // Paragraphs longer than longParagraph go in chunks of about chunkSize.
    void setChunkSizes(qsizetype longParagraph, qsizetype chunkSize);
    // What the history may hold when a large paste or drop goes in.
    void setUndoBudget(qsizetype bytes) { m_documents.history().setBudget(bytes); }
    // What the history may hold before its oldest steps go.
    void setHistoryMemoryBound(qsizetype bytes) { m_documents.history().setMemoryBound(bytes); }

private:
    // What the documents ask of the area that shows them.
    QTextDocument *shownDocument() const override { return document(); }
    void showDocument(QTextDocument *shown) override;
    QTextCursor viewCursor() const override { return textCursor(); }
    void setViewCursor(const QTextCursor &cursor) override { setTextCursor(cursor); }
    void bringCursorIntoView() override { ensureCursorVisible(); }
    int scrolledTo() const override { return verticalScrollBar()->value(); }
    void scrollBackTo(int value) override;
    void putWholeText(const QString &text) override { setText(text); }
    DocumentSetup setupForBuild() override;
    void builtShown() override { emit textBuilt(); }

    // replaceText, within budgetBytes where given.
    void replaceWholeText(const QString &text, std::optional<qsizetype> budgetBytes);
    // Keeps input for later when inputs must wait; true then.
    bool heldBack(std::function<void()> input, TextAreaQueue::Effect effect = {})
    {
        return m_queue.heldBack(asGiven(std::move(input)), std::move(effect));
    }
    // input, acting as given now whenever it acts (TextAreaClipboard).
    std::function<void()> asGiven(std::function<void()> input) { return m_clipboard.asGiven(std::move(input)); }
    // The editor's copy or cut of the selection (editorsOwn), as given
    // (TextAreaClipboard::copySelection); false when it left the clipboard
    // to another program's text.
    bool toClipboard(bool cut, const std::function<void()> &editorsOwn)
    {
        return m_clipboard.copySelection(cut, editorsOwn);
    }
    void copySelection()
    {
        toClipboard(false, [this] { QPlainTextEdit::copy(); });
    }
    // The editor's own command, now or in its turn; one that waited and
    // then finds nothing to act on (canAct) beeps.
    void inTurn(void (QPlainTextEdit::*command)(), bool (MainTextArea::*canAct)() const, TextAreaQueue::Effect effect);
    // Whether a key that waited finds nothing to act on in its turn, as the
    // same command chosen from a menu would.
    bool findsNothing(const QKeyEvent &key) const;
    // command again in its turn, or a beep when it finds no selection then.
    std::function<void()> withSelectionInTurn(void (MainTextArea::*command)());
    // What an Edit command given now finds in its turn, after the work
    // under way and the inputs waiting.
    TextAreaQueue::Turn turnOfLastInput() const;
    bool hasSelection() const { return textCursor().hasSelection(); }
    bool hasText() const { return !isEmpty(); }
    bool canUndo() const { return isUndoRedoEnabled() && document()->isUndoAvailable(); }
    void busyChanging(bool busy);
    // Text typed right after a large paste that ends within a line, put
    // into the paste's step; false for any other key.
    bool typeIntoLargePaste(const QKeyEvent &event);
    void releaseLayoutsOutOfView();
    // Brings the underlines of the paragraphs in view up to date with spell
    // checking, switched since they were marked (formatIfBehind).
    void formatInView();
    void loadDictionary();
    bool probablyTallerThanArea(const QString &text) const;
    // An input method's composing, taken off its paragraph's layout while
    // the keeper cuts or joins chunks, and put back at the cursor after.
    void takePreedit(int from, int to);
    void putPreedit();
    bool replaceFromInputMethod(QInputMethodEvent *event);
    // An input method's text, or a change of what it composes, in place of
    // a large selection; false, and nothing done, for any other.
    bool replaceLargeSelectionFromInputMethod(QInputMethodEvent *event);
    void collapseSoftBreakSelection();
    bool keyAcrossSoftBreaks(QKeyEvent *event);

    // A large paste into a large text goes in in slices (TextAreaSlices.h),
    // the inputs after it waiting until it is in; true when it does.
    bool pasteInSlices(const QString &text, PutInCount count, bool lineEndFirst);
    // Whether taking the selection out could cost the UI thread more than
    // a moment: then it goes as a change of the whole text, built away.
    bool largeSelection() const;
    // What makes the selected text as it is now, when asked later: a large
    // selection's from the text known and the changes since, where known.
    TextMadeOnce selectedTextLater() const;
    // A large selection replaced by with as a change of the whole text;
    // false, and nothing done, for a small one.
    bool replaceLargeSelection(const QString &with);
    // Delete, Backspace, Cut, Return or a key that types text on a large
    // selection; true when it was.
    bool replaceLargeSelectionByKey(const QKeyEvent *event);
    std::unique_ptr<SlicedInsert> m_slices;

    // Pastes (MainTextArea_commands.cpp): the text of the clipboard or the
    // primary selection is taken when the paste is given, and put in in its
    // turn (at a middle click's point, in the text as it then stands); the
    // inputs after it wait while the text is on its way from its owner.
    bool pasteByKey(QKeyEvent *event);
    bool pasteByMiddleButton(QMouseEvent *event);
    void pasteInTurn(QClipboard::Mode mode, std::optional<QPointF> at = std::nullopt);
    void putPasted(const std::optional<QString> &text, std::optional<QPointF> at);
    // The editor's context menu, its Wklej, Wytnij and Usuń as the Edit
    // menu's.
    void showContextMenu(QContextMenuEvent *event);
    // The context menu at the cursor, as the Menu key opens it (Shift+F10).
    void showContextMenuAtCursor(Qt::KeyboardModifiers modifiers);

    // While an edit of the area's own goes on: the cursor that ends where
    // its last change does (see TextAreaKeeper::setStepEnd).
    struct StepEnd {
        StepEnd(MainTextArea *area, const QTextCursor &cursor) : area(area) { area->m_stepEnd = &cursor; }
        ~StepEnd() { area->m_stepEnd = nullptr; }
        StepEnd(const StepEnd &) = delete;
        StepEnd &operator=(const StepEnd &) = delete;
        MainTextArea *area;
    };
    const QTextCursor *m_stepEnd = nullptr;
    // The rows of Backspace and Delete the keys make.
    KeyRows m_keyRows;
    TextAreaKeeper *m_keeper = nullptr;
    TextAreaHighlighter *m_highlighter = nullptr;
    bool m_spellChecking = false;
    std::unique_ptr<platform::PoolJob> m_dictionaryLoad;
    ChunkSizes m_sizes;
    TextAreaQueue m_queue;
    TextAreaClipboard m_clipboard;
    TextAreaDocuments m_documents;
    std::function<void()> m_beep;
    Qt::CursorShape m_pointer = Qt::IBeamCursor;
    struct Preedit {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        int offset = 0;
    };
    Preedit m_preedit;
    bool m_inInputMethod = false;
    // A drag started by the mouse takes its data while this is set.
    bool m_inMouseMove = false;
    // Where and when the last double click was, to tell a triple click.
    QPoint m_doubleClickAt;
    QElapsedTimer m_doubleClickTime;
};

} // namespace textarea
