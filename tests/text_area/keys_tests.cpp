// What a key does near soft breaks, decided from the document and the key
// alone: a table of documents with the cursor in them, a key each, and
// what the area then does and where the cursor goes first.
#include "text_area/TextAreaKeys.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace textarea;

namespace {

// A document written as a line of text: '|' a soft break, '\n' a line end,
// '^' the cursor and '~' the anchor of a selection.
struct Written {
    // The document is owned through a pointer, so its address stays the same when a Written is
    // moved out of write(). The cursor below refers to that address.
    std::unique_ptr<QTextDocument> document = std::make_unique<QTextDocument>();
    QTextCursor cursor;
};

// Builds the document one character at a time. A '|' starts a block with a soft-break char format,
// '\n' starts a plain block, and '^' and '~' only record the current position. For example, in
// "ala ma kota|^i", the 11 letters fill positions 0 to 10, the break block starts at 12, and '^'
// records 12.
Written write(const QString &line)
{
    Written written;
    QTextCursor cursor(written.document.get());
    // -1 means the mark has not been seen. With no '~', the anchor falls back to the cursor
    // position below, so there is no selection.
    int anchor = -1, position = -1;
    // Each soft break gets its own number in softBreakFormat, counted from 1 by the pre-increment.
    qint64 softBreaks = 0;
    for (const QChar c : line) {
        if (c == u'|')
            cursor.insertBlock(QTextBlockFormat(), textarea::softBreakFormat(QTextCharFormat(), ++softBreaks));
        else if (c == u'\n')
            cursor.insertBlock();
        else if (c == u'^')
            position = cursor.position();
        else if (c == u'~')
            anchor = cursor.position();
        else
            cursor.insertText(QString(c));
    }
    // The cursor is placed at the anchor first and then moved to the position with KeepAnchor. For
    // "ab~c^", this selects from 2 to 3, which is the "c".
    written.cursor = QTextCursor(written.document.get());
    written.cursor.setPosition(anchor >= 0 ? anchor : position);
    written.cursor.setPosition(position, QTextCursor::KeepAnchor);
    return written;
}

// The document written back, with a cursor at anchor and position.
QString writtenBack(const QTextDocument &document, int anchor, int position)
{
    QString line;
    // A block at position 0 is the first block and gets no break character. Every later block is
    // preceded by '|' if isSoftBreak says so, and by '\n' otherwise.
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        if (block.position() > 0)
            line += textarea::isSoftBreak(block) ? u'|' : u'\n';
        const QString text = block.text();
        // The bound includes text.size(), so a mark after a block's last letter is written before
        // the next break, as '^' is in "kota^|i".
        for (int i = 0; i <= text.size(); ++i) {
            const int at = block.position() + i;
            // '~' is written only for a real selection, so a collapsed plan (anchor equal to
            // position) reads back with '^' alone, in the same notation the rows use.
            if (at == anchor && anchor != position)
                line += u'~';
            if (at == position)
                line += u'^';
            if (i < text.size())
                line += text.at(i);
        }
    }
    return line;
}

TEST(TextAreaKeys, WhatAKeyDoesNearSoftBreaks)
{
    using textarea::KeyPlan;
    // Chunks of a paragraph go up to 16 characters, a paragraph in one
    // block up to 40.
    const textarea::ChunkSizes sizes{40, 8};
    // Right-to-left letters, where Left moves toward the logical end, so at the chunk's end it
    // crosses the soft break forward.
    const QString hebrew = QStringLiteral("שלום שלום");
    // A row is a key press on a written document. It gives the plan action expected and the cursor
    // the plan places, written back in the same notation.
    struct Row {
        const char *name;
        QString document;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The event's text: a letter for typed keys and "\r" for Return. It is empty for moves and
        // deletions.
        QString typed;
        KeyPlan::Action action;
        // Where the cursor goes before the action; empty: it stays.
        QString cursor;
    };
    // For a row whose action is not EditorsOwn but whose cursor string equals its document, the
    // plan still returns a position, which is the cursor where it already stands. For example,
    // Left at "kota|^i" moves position 12 to 11, giving "kota^|i".
    const Row rows[] = {
        {"Left at a chunk's start goes over the soft break, then is the editor's",
         QStringLiteral("ala ma kota|^i psa w domu|oraz rybki"),
         Qt::Key_Left,
         {},
         {},
         KeyPlan::EditorsOwn,
         QStringLiteral("ala ma kota^|i psa w domu|oraz rybki")},
        {"Right at a chunk's end likewise",
         QStringLiteral("ala ma kota^|i psa w domu|oraz rybki"),
         Qt::Key_Right,
         {},
         {},
         KeyPlan::EditorsOwn,
         QStringLiteral("ala ma kota|^i psa w domu|oraz rybki")},
        {"Left in a right-to-left chunk goes forward, over the soft break at its end",
         hebrew + u'^' + u'|' + hebrew,
         Qt::Key_Left,
         {},
         {},
         KeyPlan::EditorsOwn,
         hebrew + u'|' + u'^' + hebrew},
        {"Shift+Left at a chunk's start keeps the anchor",
         QStringLiteral("ala ma kota|^i ps~a w domu"),
         Qt::Key_Left,
         Qt::ShiftModifier,
         {},
         KeyPlan::EditorsOwn,
         QStringLiteral("ala ma kota^|i ps~a w domu")},
        {"Left within a chunk is the editor's alone",
         QStringLiteral("ala ma kota|i p^sa w domu"),
         Qt::Key_Left,
         {},
         {},
         KeyPlan::EditorsOwn,
         {}},
        {"Backspace at a chunk's start deletes the letter before the soft break",
         QStringLiteral("ala ma kota|^i psa w domu"),
         Qt::Key_Backspace,
         {},
         {},
         KeyPlan::DeleteBack,
         QStringLiteral("ala ma kota^|i psa w domu")},
        {"Delete at a chunk's end deletes the letter after it",
         QStringLiteral("ala ma kota^|i psa w domu"),
         Qt::Key_Delete,
         {},
         {},
         KeyPlan::DeleteForward,
         QStringLiteral("ala ma kota|^i psa w domu")},
        {"Backspace two letters from a chunk's start may bring a mark to its edge",
         QStringLiteral("ala ma kota|i ^psa w domu"),
         Qt::Key_Backspace,
         {},
         {},
         KeyPlan::DeleteBack,
         QStringLiteral("ala ma kota|i ^psa w domu")},
        {"Backspace within a chunk, where a row of them may cross the soft break",
         QStringLiteral("ala ma kota|i psa w^ domu|oraz rybki"),
         Qt::Key_Backspace,
         {},
         {},
         KeyPlan::DeleteBack,
         QStringLiteral("ala ma kota|i psa w^ domu|oraz rybki")},
        {"Backspace in a paragraph of one block is the editor's",
         QStringLiteral("ala ma kota\ni psa w^ domu"),
         Qt::Key_Backspace,
         {},
         {},
         KeyPlan::EditorsOwn,
         {}},
        {"Delete in a chunk of a few letters may empty it",
         QStringLiteral("ala ma kota|kotx^ psa|oraz rybki"),
         Qt::Key_Delete,
         {},
         {},
         KeyPlan::DeleteForward,
         QStringLiteral("ala ma kota|kotx^ psa|oraz rybki")},
        {"Delete over a selection is the editor's",
         QStringLiteral("ala ma ~kota^|i psa w domu"),
         Qt::Key_Delete,
         {},
         {},
         KeyPlan::EditorsOwn,
         {}},
        {"a letter typed at a chunk's end",
         QStringLiteral("ala ma kota^|i psa w domu"),
         Qt::Key_X,
         {},
         QStringLiteral("x"),
         KeyPlan::Type,
         QStringLiteral("ala ma kota^|i psa w domu")},
        {"a letter typed within a chunk is the editor's",
         QStringLiteral("ala ma kota|i psa ^w domu|oraz rybki"),
         Qt::Key_X,
         {},
         QStringLiteral("x"),
         KeyPlan::EditorsOwn,
         {}},
        {"a letter typed into a chunk at its bound",
         QStringLiteral("ala ma kota|i psa ^w domu aaa|oraz rybki"),
         Qt::Key_X,
         {},
         QStringLiteral("x"),
         KeyPlan::Type,
         QStringLiteral("ala ma kota|i psa ^w domu aaa|oraz rybki")},
        {"a letter typed into a paragraph at its bound",
         QString(20, u'a') + u'^' + QString(20, u'b'),
         Qt::Key_X,
         {},
         QStringLiteral("x"),
         KeyPlan::Type,
         QString(20, u'a') + u'^' + QString(20, u'b')},
        {"a letter typed into a paragraph below its bound is the editor's",
         QString(20, u'a') + u'^' + QString(19, u'b'),
         Qt::Key_X,
         {},
         QStringLiteral("x"),
         KeyPlan::EditorsOwn,
         {}},
        {"a letter typed before a chunked paragraph's first letter may turn its direction",
         QStringLiteral("12^ ala ma kota|i psa w domu"),
         Qt::Key_X,
         {},
         QStringLiteral("x"),
         KeyPlan::Type,
         QStringLiteral("12^ ala ma kota|i psa w domu")},
        {"Backspace joining two paragraphs past the bound",
         QString(30, u'a') + u'\n' + u'^' + QString(15, u'b'),
         Qt::Key_Backspace,
         {},
         {},
         KeyPlan::DeleteBack,
         QString(30, u'a') + u'\n' + u'^' + QString(15, u'b')},
        {"Return in a chunk",
         QStringLiteral("ala ma kota|i psa ^w domu"),
         Qt::Key_Return,
         {},
         QStringLiteral("\r"),
         KeyPlan::LineEnd,
         {}},
        {"Return in a paragraph of one block is the editor's",
         QStringLiteral("ala ma ^kota\ni psa"),
         Qt::Key_Return,
         {},
         QStringLiteral("\r"),
         KeyPlan::EditorsOwn,
         {}},
        {"Ctrl+Left goes to the start of a word a soft break cuts",
         QStringLiteral("ala ma kot|wica ^lezy"),
         Qt::Key_Left,
         Qt::ControlModifier,
         {},
         KeyPlan::Move,
         QStringLiteral("ala ma ^kot|wica lezy")},
        {"Ctrl+Shift+Right selects to its end",
         QStringLiteral("ala ma ^kot|wica lezy"),
         Qt::Key_Right,
         Qt::ControlModifier | Qt::ShiftModifier,
         {},
         KeyPlan::Move,
         QStringLiteral("ala ma ~kot|wica ^lezy")},
        {"Ctrl+Backspace deletes the whole word",
         QStringLiteral("ala ma kot|wica ^lezy"),
         Qt::Key_Backspace,
         Qt::ControlModifier,
         {},
         KeyPlan::DeleteSelection,
         QStringLiteral("ala ma ^kot|wica ~lezy")},
        {"Ctrl+Left in a paragraph of one block is the editor's",
         QStringLiteral("ala ma kotwica ^lezy"),
         Qt::Key_Left,
         Qt::ControlModifier,
         {},
         KeyPlan::EditorsOwn,
         {}},
    };
    for (const Row &row : rows) {
        // Each row gets a fresh document, so no row sees another row's edits.
        const Written written = write(row.document);
        const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, row.typed);
        // The plan is worked out from the cursor, the key event and the sizes alone, without a
        // widget.
        const KeyPlan plan = textarea::planKey(written.cursor, event, sizes);
        EXPECT_EQ(plan.action, row.action) << row.name;
        // A negative plan position means the cursor stays. It is written as an empty string,
        // matching the rows whose cursor is empty.
        const QString cursor = plan.position < 0 ? QString()
                                                 : writtenBack(*written.document, plan.anchor, plan.position);
        // Both sides are compared as std::string so that a failure prints readable text along with
        // the row's name.
        EXPECT_EQ(cursor.toStdString(), row.cursor.toStdString()) << row.name;
    }
}

} // namespace
