#pragma once

#include "main_window/TextAreaKeys.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextLayout>

class TextAreaHighlighter;
class TextAreaKeeper;

// The main text area: the text the user types, pastes and runs the engine on.
// Hard spaces and non-breaking hyphens show as a blue open box, line ends as
// a blue return arrow; the text itself keeps its real characters, and so do
// copy, cut and drag.
//
// A paragraph far longer than a screenful (an inline image of a web page)
// is held in pieces joined by soft breaks (see TextAreaChunks.h), so typing
// in it stays quick; the text read, copied or dragged out never holds them,
// and editing across them is as in one paragraph.
class MainTextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    // Sizes outside this range are brought into it when applied, so that no
    // stored size leaves the text unreadable or too large to work with.
    static constexpr double kMinFontSize = 6;
    static constexpr double kMaxFontSize = 72;

    explicit MainTextArea(QWidget *parent = nullptr);
    ~MainTextArea() override;

    // The whole text with its hard spaces, line ends as line feeds.
    QString text() const;
    // Whether text() is empty; the document may still hold soft breaks.
    bool isEmpty() const;
    // Replaces the whole text in one step that Undo takes back.
    void setText(const QString &text);
    // The selected text with its hard spaces, line ends as line feeds.
    QString selectedText() const;

    // Puts the selection, or the whole text when nothing is selected, on the
    // clipboard. False when both are empty: nothing is copied then.
    bool copyAllOrSelection();

    // Text size in points; 0 (or less) is the platform's default size.
    void setFontSize(double points);

    // What keeps the document's chunks sound and counts the text its undo
    // history holds.
    TextAreaKeeper &keeper() const { return *m_keeper; }

    // Underlines the words the Polish dictionary does not know.
    void setSpellChecking(bool on);
    bool spellChecking() const;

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

    // Paragraphs longer than longParagraph go in pieces of about chunkSize.
    void setChunkSizes(qsizetype longParagraph, qsizetype chunkSize);

private:
    void paintMarkers(QPaintEvent *event);
    void releaseLayoutsOutOfView();
    bool probablyTallerThanArea(const QString &text) const;
    // An input method's composing, taken off its paragraph's layout while
    // the keeper cuts or joins chunks, and put back at the cursor after.
    void takePreedit(int from, int to);
    void putPreedit();
    bool replaceFromInputMethod(QInputMethodEvent *event);
    QTextCursor inputMethodRange(int at, int start, int length) const;
    void collapseSoftBreakSelection();
    bool keyAcrossSoftBreaks(QKeyEvent *event);
    void editByKey(QTextCursor &cursor, textarea::KeyPlan::Action action, const QString &typed);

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
    // The row of Backspace and Delete that editByKey made last: where the
    // last left the cursor, the document's revision after it, and whether
    // the characters before and after the cursor were put in together with
    // the first and the last the row took out.
    struct KeyRow {
        bool deleting = false;
        int position = -1;
        int revision = -1;
        bool joinsBefore = false;
        bool joinsAfter = false;
    };
    KeyRow m_keyRow;
    TextAreaKeeper *m_keeper;
    TextAreaHighlighter *m_highlighter;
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
