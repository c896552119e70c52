// A paragraph longer than the area's threshold is held in chunks joined by
// soft breaks. Whatever the user does with the keys, the clipboard and undo,
// the text is the one a single paragraph would hold: checked step by step
// against a model, and on a table of the ways text comes in and goes out.
#include "text_area/MainTextArea.h"
#include "text_area/TextAreaChunks.h"
#include "text_area_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace textarea;

namespace {

// Small sizes, so that a test text of a few thousand characters has many
// chunks.
constexpr qsizetype kLong = 300;
constexpr qsizetype kChunk = 64;

class ChunkedArea : public MainTextArea {
public:
    ChunkedArea()
    {
        setChunkSizes(kLong, kChunk);
        setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        resize(320, 200);
        show();
        setFocus();
    }
    int position() const { return textarea::textPosition(document(), textCursor().position()); }
    int anchor() const { return textarea::textPosition(document(), textCursor().anchor()); }
    int softBreaks() const
    {
        int count = 0;
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
            count += textarea::isSoftBreak(block) ? 1 : 0;
        return count;
    }
    // The longest block over its bound: a chunk of a long paragraph may
    // grow to twice the chunk size by text put in, and to the threshold by
    // text taken out (a row of Delete joining it to the next); a paragraph
    // in one chunk to the threshold; an empty chunk counts as one over. 0
    // when every block is within. With typedOnly, chunks are held to twice
    // their size.
    int overBound(bool typedOnly = false) const
    {
        int over = 0;
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
            const bool chunk = textarea::isSoftBreak(block) || textarea::isSoftBreak(block.next());
            over = std::max(over, int(block.length() - 1 - (chunk && typedOnly ? 2 * kChunk : kLong)));
            if (chunk && block.length() == 1)
                over = std::max(over, 1);
        }
        return over;
    }
    // The document positions of the soft breaks' separators.
    std::vector<int> softBreakPositions() const
    {
        std::vector<int> at;
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
            if (textarea::isSoftBreak(block))
                at.push_back(block.position() - 1);
        return at;
    }
    void layOut(const QTextBlock &block) { blockBoundingRect(block); }
    // Where a click can put the cursor: not inside a character.
    int cursorPositionAt(int position) const
    {
        const QTextBlock block = document()->findBlock(position);
        while (position > block.position() && !block.layout()->isValidCursorPosition(position - block.position()))
            --position;
        return position;
    }
    void placeCursor(int anchor, int position)
    {
        anchor = cursorPositionAt(anchor);
        position = cursorPositionAt(position);
        QTextCursor cursor(document());
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
};

void press(QWidget &area, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&area, key, modifiers);
}

void type(QWidget &area, const QString &text)
{
    QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(&area, &event);
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

QString normalLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// The text as one paragraph would hold it, with the selection.
struct Model {
    QString text;
    int position = 0;
    int anchor = 0;

    int start() const { return std::min(position, anchor); }
    int end() const { return std::max(position, anchor); }
    bool selection() const { return position != anchor; }
    QString selected() const { return text.mid(start(), end() - start()); }
    void replaceSelection(const QString &with)
    {
        text.replace(start(), end() - start(), with);
        position = anchor = start() + int(with.size());
    }
    void remove(int from, int to)
    {
        text.remove(from, to - from);
        position = anchor = from;
    }
    // The editor's own move in the text as one paragraph.
    void move(QTextCursor::MoveOperation op, QTextCursor::MoveMode mode)
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(text);
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        cursor.movePosition(op, mode);
        position = cursor.position();
        anchor = cursor.anchor();
    }
    int moved(QTextCursor::MoveOperation op) const
    {
        Model copy{text, position, position};
        copy.move(op, QTextCursor::MoveAnchor);
        return copy.position;
    }
};

// Random steps of a user: typing, line ends, deleting by characters and by
// words, moving and selecting, select all, the clipboard, undo and redo, and
// clicks anywhere (either side of a soft break). After every step the text
// and the selection are the model's; an undo or redo goes back or forward to
// one of the texts the steps made. The chunks stay within their bounds, a
// chunk grown too long is cut again, an emptied one joins the next. At the end undoing everything gives the
// first text and redoing everything the last one made.
TEST(TextAreaChunks, EditingAcrossSoftBreaksChangesTheTextAsInOneParagraph)
{
    for (unsigned seed = 1; seed <= 50; ++seed) {
        std::mt19937 random(seed);
        QGuiApplication::clipboard()->setText(QStringLiteral("schowek"));
        ChunkedArea area;
        const QString original = sampleText(random, 30) + u'\n' + sampleText(random, 400) + u'\n' + QString(500, u'x') +
                                 QStringLiteral(" koniec\n") + sampleText(random, 20);
        area.setText(original);
        area.document()->clearUndoRedoStacks();
        ASSERT_EQ(area.text(), original);
        ASSERT_GT(area.softBreaks(), 20);

        Model model{original, area.position(), area.anchor()};
        std::vector<QString> history{original};
        size_t now = 0;
        QString trail;
        const auto record = [&] {
            // An edit that leaves the text as it was still ends what Redo
            // could bring back.
            if (!area.document()->isRedoAvailable())
                history.resize(now + 1);
            if (model.text == history[now])
                return;
            history.resize(now + 1);
            history.push_back(model.text);
            ++now;
        };
        for (int step = 0; step < 300; ++step) {
            const unsigned roll = random() % 100;
            QString did;
            if (roll < 20) {
                // The combining mark comes with its letter: the editor's own
                // Delete of a letter and a mark typed apart is two steps of
                // Undo, in one paragraph as well.
                static const QString typed[] = {QStringLiteral("a"),          QStringLiteral(" "),
                                                QStringLiteral("\u00A0"),     QStringLiteral("e\u0301"),
                                                QStringLiteral("\U0001F600"), QStringLiteral("ż")};
                const QString &t = typed[random() % std::size(typed)];
                did = QStringLiteral("type ") + t;
                type(area, t);
                model.replaceSelection(t);
            } else if (roll < 25) {
                did = QStringLiteral("Return");
                press(area, Qt::Key_Return);
                model.replaceSelection(QStringLiteral("\n"));
            } else if (roll < 35) {
                did = QStringLiteral("Backspace");
                press(area, Qt::Key_Backspace);
                if (model.selection()) {
                    model.replaceSelection(QString());
                } else if (model.position > 0) {
                    const int p = model.position;
                    const bool pair = p >= 2 && model.text.at(p - 1).isLowSurrogate() &&
                                      model.text.at(p - 2).isHighSurrogate();
                    model.remove(p - (pair ? 2 : 1), p);
                }
            } else if (roll < 42) {
                did = QStringLiteral("Delete");
                press(area, Qt::Key_Delete);
                if (model.selection())
                    model.replaceSelection(QString());
                else
                    model.remove(model.position, model.moved(QTextCursor::NextCharacter));
            } else if (roll < 46) {
                did = QStringLiteral("Ctrl+Backspace");
                press(area, Qt::Key_Backspace, Qt::ControlModifier);
                if (model.selection())
                    model.replaceSelection(QString());
                else
                    model.remove(model.moved(QTextCursor::PreviousWord), model.position);
            } else if (roll < 49) {
                did = QStringLiteral("Ctrl+Delete");
                press(area, Qt::Key_Delete, Qt::ControlModifier);
                if (model.selection())
                    model.replaceSelection(QString());
                else
                    model.remove(model.position, model.moved(QTextCursor::NextWord));
            } else if (roll < 65) {
                const bool right = random() % 2, word = random() % 3 == 0, shift = random() % 2;
                Qt::KeyboardModifiers modifiers = Qt::NoModifier;
                if (word)
                    modifiers |= Qt::ControlModifier;
                if (shift)
                    modifiers |= Qt::ShiftModifier;
                did = QStringLiteral("%1%2%3").arg(word ? "Ctrl+" : "", shift ? "Shift+" : "",
                                                   right ? "Right" : "Left");
                press(area, right ? Qt::Key_Right : Qt::Key_Left, modifiers);
                const QTextCursor::MoveOperation op = word ? (right ? QTextCursor::WordRight : QTextCursor::WordLeft)
                                                           : (right ? QTextCursor::Right : QTextCursor::Left);
                model.move(op, shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
            } else if (roll < 73) {
                // A click or a drag with the mouse: any document position.
                const int last = area.document()->characterCount() - 1;
                const int anchor = int(random() % (last + 1));
                const int position = random() % 2 ? anchor : int(random() % (last + 1));
                did = QStringLiteral("select %1..%2").arg(anchor).arg(position);
                area.placeCursor(anchor, position);
                model.anchor = textarea::textPosition(area.document(), area.cursorPositionAt(anchor));
                model.position = textarea::textPosition(area.document(), area.cursorPositionAt(position));
            } else if (roll < 75) {
                did = QStringLiteral("Ctrl+A");
                press(area, Qt::Key_A, Qt::ControlModifier);
                model.anchor = 0;
                model.position = int(model.text.size());
            } else if (roll < 79) {
                const bool cut = random() % 2;
                did = cut ? QStringLiteral("Ctrl+X") : QStringLiteral("Ctrl+C");
                QGuiApplication::clipboard()->setText(QStringLiteral("before"));
                press(area, cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
                EXPECT_EQ(clipboardText(), model.selection() ? model.selected() : QStringLiteral("before"))
                    << "seed " << seed << " step " << step << trail.toStdString();
                if (cut && model.selection())
                    model.replaceSelection(QString());
            } else if (roll < 83) {
                // Something copied elsewhere: a long line or a few short ones.
                QString text = random() % 2 ? sampleText(random, 80 + int(random() % 80))
                                            : sampleText(random, 3) + QStringLiteral("\r\n") + sampleText(random, 2);
                did = QStringLiteral("clipboard %1 characters").arg(text.size());
                QGuiApplication::clipboard()->setText(text);
            } else if (roll < 89) {
                did = QStringLiteral("Ctrl+V");
                const QString pasted = normalLineEnds(clipboardText());
                press(area, Qt::Key_V, Qt::ControlModifier);
                model.replaceSelection(pasted);
            } else {
                const bool undo = roll < 96;
                did = undo ? QStringLiteral("Ctrl+Z") : QStringLiteral("Ctrl+Shift+Z");
                press(area, Qt::Key_Z, undo ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
                const QString text = area.text();
                bool found = false;
                if (undo) {
                    for (size_t j = now + 1; j-- > 0 && !found;)
                        if (history[j] == text)
                            now = j, found = true;
                } else {
                    for (size_t j = now; j < history.size() && !found; ++j)
                        if (history[j] == text)
                            now = j, found = true;
                }
                trail += QStringLiteral(" | ") + did;
                ASSERT_TRUE(found) << "seed " << seed << " step " << step << trail.toStdString();
                model = Model{text, area.position(), area.anchor()};
                ASSERT_EQ(area.overBound(), 0) << "seed " << seed << " step " << step << trail.toStdString();
                continue;
            }
            record();
            trail += QStringLiteral(" | ") + did;
            if (trail.size() > 400)
                trail = trail.right(400);
            ASSERT_EQ(area.text(), model.text) << "seed " << seed << " step " << step << trail.toStdString();
            ASSERT_EQ(area.position(), model.position) << "seed " << seed << " step " << step << trail.toStdString();
            ASSERT_EQ(area.anchor(), model.anchor) << "seed " << seed << " step " << step << trail.toStdString();
            ASSERT_EQ(area.overBound(), 0) << "seed " << seed << " step " << step << trail.toStdString();
        }

        while (area.document()->isUndoAvailable())
            area.undo();
        EXPECT_EQ(area.text(), original) << "seed " << seed;
        while (area.document()->isRedoAvailable())
            area.redo();
        EXPECT_EQ(area.text(), history.back()) << "seed " << seed;
    }
}

// The long paragraph of the tests below: words, then an unbroken run.
QString longParagraph()
{
    std::mt19937 random(7);
    return sampleText(random, 100) + QString(400, u'x');
}

TEST(TextAreaChunks, OnlyLongParagraphsGoInChunksThatLookLikeOneParagraph)
{
    ChunkedArea area;
    area.setText(QStringLiteral("krótki akapit\n").repeated(40) + QString(kLong, u'x'));
    EXPECT_EQ(area.softBreaks(), 0);

    const QString run(kLong * 4, u'x');
    area.setText(QStringLiteral("wstęp\n") + run + QStringLiteral("\nkoniec"));
    EXPECT_EQ(area.text(), QStringLiteral("wstęp\n") + run + QStringLiteral("\nkoniec"));
    EXPECT_GE(area.softBreaks(), 4);
    // Every chunk but the last ends with a full line, as the paragraph in
    // one chunk would.
    const qreal width = area.viewport()->width() - 2 * area.document()->documentMargin();
    const qreal letter = QFontMetricsF(area.font()).horizontalAdvance(u'x');
    for (QTextBlock block = area.document()->firstBlock(); block.isValid(); block = block.next()) {
        if (!textarea::isSoftBreak(block.next()))
            continue;
        area.layOut(block);
        const QTextLayout *layout = block.layout();
        ASSERT_GT(layout->lineCount(), 0);
        EXPECT_GT(layout->lineAt(layout->lineCount() - 1).naturalTextWidth(), width - 2 * letter) << block.position();
        EXPECT_LE(block.length() - 1, kChunk);
    }
}

// Each way text goes in or out of the area, on a text with a long paragraph
// between two short ones; the expected text is the one a single paragraph
// would give.
TEST(TextAreaChunks, TextGoesInAndOutWithoutSoftBreaks)
{
    const QString original = QStringLiteral("przed\n") + longParagraph() + QStringLiteral("\npo");
    // The text of the chunk after the n-th soft break, and where it is.
    struct Chunk {
        int position;
        int length;
        int textPosition;
    };
    const auto chunk = [](ChunkedArea &area, int n) {
        const int separator = area.softBreakPositions().at(n);
        const QTextBlock block = area.document()->findBlock(separator + 1);
        return Chunk{block.position(), block.length() - 1, textarea::textPosition(area.document(), block.position())};
    };
    // Drops text from another program at the start of the second chunk.
    const auto drop = [&](ChunkedArea &area, const QString &text) {
        const Chunk p = chunk(area, 1);
        QTextCursor at(area.document());
        at.setPosition(p.position);
        const QPoint point = area.cursorRect(at).center();
        const int dropped = textarea::textPosition(area.document(), area.cursorForPosition(point).position());
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area.viewport(), &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area.viewport(), &move);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area.viewport(), &drop);
        return QString(original).insert(dropped, text);
    };
    struct Case {
        const char *name;
        std::function<QString(ChunkedArea &)> act; // gives the expected text
    };
    const Case cases[] = {
        {"setText is one undoable step",
         [&](ChunkedArea &area) {
             area.setText(QStringLiteral("nowy"));
             area.undo();
             return original;
         }},
        {"select all, delete, undo",
         [&](ChunkedArea &area) {
             area.selectAll();
             press(area, Qt::Key_Delete);
             EXPECT_EQ(area.text(), QString());
             EXPECT_TRUE(area.isEmpty());
             area.undo();
             return original;
         }},
        {"Return over everything, ending in an empty line, taken back",
         [&](ChunkedArea &area) {
             area.setText(original + u'\n');
             press(area, Qt::Key_A, Qt::ControlModifier);
             press(area, Qt::Key_Return);
             press(area, Qt::Key_Z, Qt::ControlModifier);
             return original + u'\n';
         }},
        {"Return and typing in an emptied chunk",
         [&](ChunkedArea &area) {
             const Chunk p = chunk(area, 2);
             area.placeCursor(p.position, p.position + p.length);
             press(area, Qt::Key_Delete);
             type(area, QStringLiteral("a"));
             press(area, Qt::Key_Return);
             press(area, Qt::Key_Left);
             press(area, Qt::Key_Left);
             press(area, Qt::Key_Return);
             QString expected = original;
             return expected.replace(p.textPosition, p.length, QStringLiteral("\na\n"));
         }},
        {"an input method's line end in an emptied chunk",
         [&](ChunkedArea &area) {
             const Chunk p = chunk(area, 2);
             area.placeCursor(p.position, p.position + p.length);
             press(area, Qt::Key_Delete);
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("a\nb"));
             QApplication::sendEvent(&area, &commit);
             QString expected = original;
             return expected.replace(p.textPosition, p.length, QStringLiteral("a\nb"));
         }},
        {"an input method's line end over a selection from a chunk's start",
         [&](ChunkedArea &area) {
             const Chunk p = chunk(area, 2);
             const int end = area.document()->characterCount() - 1;
             area.placeCursor(p.position, end);
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("a\nb"));
             QApplication::sendEvent(&area, &commit);
             return original.left(p.textPosition) + QStringLiteral("a\nb");
         }},
        {"a long input method text cut in chunks",
         [&](ChunkedArea &area) {
             area.placeCursor(chunk(area, 1).position + 1, chunk(area, 1).position + 1);
             const int at = area.position();
             QInputMethodEvent commit;
             commit.setCommitString(QString(kChunk * 3, u'i'));
             QApplication::sendEvent(&area, &commit);
             EXPECT_EQ(area.overBound(true), 0);
             return QString(original).insert(at, QString(kChunk * 3, u'i'));
         }},
        {"pasting nothing over a selection keeps it",
         [&](ChunkedArea &area) {
             const Chunk p = chunk(area, 2);
             area.placeCursor(p.position - 2, p.position + 2);
             // As a copy of a selection of soft breaks alone leaves it.
             auto *nothing = new QMimeData;
             nothing->setText(QStringLiteral(""));
             QGuiApplication::clipboard()->setMimeData(nothing);
             area.paste();
             return original;
         }},
        {"every chunk's text deleted leaves an empty text",
         [&](ChunkedArea &area) {
             area.setText(longParagraph());
             const std::vector<int> breaks = area.softBreakPositions();
             int end = area.document()->characterCount() - 1;
             for (auto at = breaks.rbegin(); at != breaks.rend(); ++at) {
                 area.placeCursor(*at + 1, end);
                 press(area, Qt::Key_Delete);
                 end = *at;
             }
             area.placeCursor(0, end);
             press(area, Qt::Key_Delete);
             EXPECT_TRUE(area.isEmpty());
             return QString();
         }},
        {"paste over a chunk's whole text",
         [&](ChunkedArea &area) {
             const Chunk p = chunk(area, 3);
             area.placeCursor(p.position, p.position + p.length);
             QGuiApplication::clipboard()->setText(QStringLiteral("p\r\nq"));
             area.paste();
             area.paste();
             QString expected = original;
             return expected.replace(p.textPosition, p.length, QStringLiteral("p\nqp\nq"));
         }},
        {"a long line pasted goes in chunks",
         [&](ChunkedArea &area) {
             const int before = area.softBreaks();
             const QString line = QString(kLong * 2, u'y');
             QGuiApplication::clipboard()->setText(line);
             area.placeCursor(3, 3);
             area.paste();
             EXPECT_GT(area.softBreaks(), before);
             return QString(original).insert(3, line);
         }},
        {"dropped from another program", [&](ChunkedArea &area) { return drop(area, QStringLiteral("d\ne")); }},
        {"a long line dropped",
         [&](ChunkedArea &area) { return drop(area, QStringLiteral("d\n") + QString(kLong * 2, u'y')); }},
        {"the menu's Clear on a selection across chunks",
         [&](ChunkedArea &area) {
             const int from = chunk(area, 1).position - 3, to = chunk(area, 4).position + 2;
             const int textFrom = textarea::textPosition(area.document(), from);
             const int textTo = textarea::textPosition(area.document(), to);
             area.placeCursor(from, to);
             area.textCursor().removeSelectedText();
             return QString(original).remove(textFrom, textTo - textFrom);
         }},
        {"copy all",
         [&](ChunkedArea &area) {
             EXPECT_TRUE(area.copyAllOrSelection());
             EXPECT_EQ(clipboardText(), original);
             return original;
         }},
        {"Backspace at a chunk's start, Delete at its end",
         [&](ChunkedArea &area) {
             const Chunk p = chunk(area, 2);
             area.placeCursor(p.position, p.position);
             press(area, Qt::Key_Backspace);
             area.placeCursor(p.position + p.length - 1, p.position + p.length - 1);
             press(area, Qt::Key_Delete);
             return QString(original).remove(p.textPosition - 1, 1).remove(p.textPosition - 1 + p.length, 1);
         }},
    };
    for (const Case &c : cases) {
        ChunkedArea area;
        area.setText(original);
        ASSERT_GT(area.softBreaks(), 5);
        const QString expected = c.act(area);
        EXPECT_EQ(area.text(), expected) << c.name;
    }
}

// The line end arrow shows at the end of a paragraph, not at the end of a
// chunk (which, at another width than the first, ends a short line).
TEST(TextAreaChunks, SoftBreaksShowNoLineEndMarker)
{
    ChunkedArea area;
    area.setText(longParagraph() + QStringLiteral("\nkoniec"));
    area.resize(420, 200);
    QApplication::processEvents();
    const auto blueAfter = [&](const QTextBlock &block) {
        QTextCursor end(area.document());
        end.setPosition(block.position() + block.length() - 1);
        area.setTextCursor(end);
        area.ensureCursorVisible();
        const QRect at = area.cursorRect(end);
        const QImage image = area.viewport()->grab().toImage();
        int blue = 0;
        for (int y = at.top(); y <= at.bottom(); ++y)
            for (int x = at.x() + 1; x < at.x() + 20; ++x) {
                const QColor c = image.rect().contains(x, y) ? image.pixelColor(x, y) : QColor(Qt::white);
                blue += c.blue() > 150 && c.red() < 110 && c.green() < 110 ? 1 : 0;
            }
        return blue;
    };
    int chunks = 0;
    QTextBlock block = area.document()->firstBlock();
    for (; textarea::isSoftBreak(block.next()); block = block.next(), ++chunks)
        EXPECT_EQ(blueAfter(block), 0) << block.position();
    EXPECT_GT(chunks, 5);
    EXPECT_GT(blueAfter(block), 0);
}

// Chunks end between whole characters: never inside a surrogate pair or
// before a combining mark, whatever the layout proposes; at a break
// opportunity where there is one near; and within their size.
TEST(TextAreaChunks, ChunksEndBetweenWholeCharacters)
{
    struct Case {
        const char *name;
        QString text;
        bool atSpaces;
    };
    const Case cases[] = {
        {"letters with marks", QStringLiteral("e\u0301\u0328").repeated(400), false},
        {"outside the basic plane", QStringLiteral("\U0001F600").repeated(600), false},
        {"words", QStringLiteral("słowo ").repeated(200), true},
    };
    const textarea::ChunkSizes sizes{kLong, kChunk};
    // A layout that proposes every place, good or bad.
    const textarea::LineEnd anywhere = [](qsizetype, qsizetype to, qsizetype) { return to - 1; };
    for (const Case &c : cases) {
        for (const textarea::LineEnd &lineEnd : {anywhere, textarea::LineEnd()}) {
            const std::vector<qsizetype> breaks = textarea::softBreaksIn(c.text, sizes, lineEnd);
            ASSERT_GE(breaks.size(), 2u) << c.name;
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, c.text);
            qsizetype from = 0;
            for (const qsizetype at : breaks) {
                characters.setPosition(at);
                EXPECT_TRUE(characters.isAtBoundary()) << c.name << " " << at;
                if (c.atSpaces && !lineEnd) {
                    EXPECT_EQ(c.text.at(at - 1), u' ') << c.name << " " << at;
                }
                EXPECT_GT(at - from, kChunk / 2 - 4) << c.name;
                EXPECT_LE(at - from, kChunk) << c.name;
                from = at;
            }
            EXPECT_LE(c.text.size() - from, kChunk + kChunk / 2) << c.name;
        }
    }
}

} // namespace

namespace {

// A triple click selects the paragraph with its line end, as the editor does
// for a paragraph in one block, however many chunks it is held in.
TEST(TextAreaChunks, TripleClickSelectsTheWholeParagraph)
{
    ChunkedArea area;
    area.setText(QStringLiteral("wstęp\n") + longParagraph() + QStringLiteral("\nkoniec"));
    ASSERT_GT(area.softBreaks(), 5);
    QTextCursor inside(area.document());
    inside.setPosition(area.softBreakPositions().at(2) + 3);
    area.setTextCursor(inside);
    area.ensureCursorVisible();
    const QPoint point = area.cursorRect().center();
    QTest::mouseDClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(area.selectedText(), longParagraph() + u'\n');
}

} // namespace
