// Hard spaces, non-breaking hyphens and line ends show as blue markers drawn
// over the text; everything else looks as typed.
#include "text_area/MainTextArea.h"
#include "text_area_support.h"

#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace textarea;

namespace {

struct Ink {
    int blue = 0; // pixels of the markers' blue
    int dark = 0; // pixels of black text
};

class TextAreaMarkers : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(20);
        area.setFont(font);
        area.resize(500, 240);
        area.show();
    }

    QRect cursorRectAt(int position)
    {
        QTextCursor cursor(area.document());
        cursor.setPosition(position);
        return area.cursorRect(cursor);
    }

    // The ink in the character cell from `position` to the next character,
    // or `width` pixels from it when given.
    Ink inkAt(int position, int width = 0)
    {
        const QImage image = area.viewport()->grab().toImage();
        const QRect start = cursorRectAt(position);
        const int right = width > 0 ? start.x() + width : cursorRectAt(position + 1).x();
        Ink ink;
        for (int y = start.top(); y <= start.bottom(); ++y) {
            for (int x = start.x(); x < right; ++x) {
                if (!image.rect().contains(x, y))
                    continue;
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > 150 && c.red() < 110 && c.green() < 110)
                    ++ink.blue;
                else if (std::max({c.red(), c.green(), c.blue()}) < 120)
                    ++ink.dark;
            }
        }
        return ink;
    }

    MainTextArea area;
};

TEST_F(TextAreaMarkers, MarkedCharactersShowBlueAndHideTheirOwnInk)
{
    struct Case {
        QString text;
        int at;
        bool blue;
        bool dark;
    };
    const Case cases[] = {
        {QStringLiteral("a\u00A0b"), 1, true, false},   // hard space
        {QStringLiteral("Wi\u2011Fi"), 2, true, false}, // non-breaking hyphen: box, no dash
        {QStringLiteral("a b"), 1, false, false},       // ordinary space stays blank
        {QStringLiteral("Wi-Fi"), 2, false, true},      // ordinary hyphen as typed
        {QStringLiteral("a\u202Fb"), 1, false, false},  // other no-break spaces unmarked
        {QStringLiteral("&nbsp;"), 0, false, true},     // the entity is plain text
    };
    for (const Case &c : cases) {
        area.setText(c.text);
        const Ink ink = inkAt(c.at);
        EXPECT_EQ(ink.blue > 0, c.blue) << c.text.toStdString() << " blue " << ink.blue;
        EXPECT_EQ(ink.dark > 0, c.dark) << c.text.toStdString() << " dark " << ink.dark;
    }
}

TEST_F(TextAreaMarkers, LineEndsShowAnArrowButTheLastLineNone)
{
    area.setText(QStringLiteral("ab\ncd"));
    EXPECT_GT(inkAt(2, 30).blue, 0);
    EXPECT_EQ(inkAt(5, 30).blue, 0);
}

TEST_F(TextAreaMarkers, MarkersFollowTheTextDownALongParagraph)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("słowo ");
    const int hard = int(text.size()) + 1;
    text += QStringLiteral("a\u00A0b");
    area.setText(text);
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    ASSERT_GT(area.document()->firstBlock().layout()->lineCount(), 20);
    ASSERT_TRUE(area.viewport()->rect().contains(cursorRectAt(hard)));
    EXPECT_GT(inkAt(hard).blue, 0);
}

// A run with no break opportunity, longer than any line, breaks anywhere and
// fills each line; the words around it still wrap at word boundaries, and the
// markers after it stay on their characters, also after typing in the run.
TEST_F(TextAreaMarkers, AnUnbrokenRunFillsItsLinesAndTheWordsAroundItWrapWhole)
{
    const QString run(3000, u'x');
    const QString text = QStringLiteral("Zdjęcie ") + run +
                         QStringLiteral(" i\u00A0dalej zwykłe słowa, które łamią się jak zawsze.");
    area.setText(text);
    QTextCursor typing(area.document());
    typing.setPosition(1500);
    typing.insertText(QStringLiteral("y"));
    typing.deletePreviousChar();
    ASSERT_EQ(area.text(), text);

    const QTextLayout *layout = area.document()->firstBlock().layout();
    ASSERT_GT(layout->lineCount(), 10);
    const qreal width = area.viewport()->width();
    for (int l = 0; l < layout->lineCount(); ++l) {
        const QTextLine line = layout->lineAt(l);
        EXPECT_LE(line.naturalTextWidth(), width);
        const int start = line.textStart();
        // A line starts after a space or inside the run, never inside a word.
        if (start > 0 && text.at(start - 1) != u' ' && text.at(start - 1) != QChar(0x00A0)) {
            EXPECT_GE(start, 8) << l;
            EXPECT_LE(start, 8 + 3000) << l;
        }
    }
    const int hard = int(text.indexOf(QChar(0x00A0)));
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    ASSERT_TRUE(area.viewport()->rect().contains(cursorRectAt(hard)));
    EXPECT_GT(inkAt(hard).blue, 0);
}

// Paragraphs far out of view give back their layouts; scrolled back, they
// are laid out again and show as before, hidden hyphens and markers and
// all, also after an edit elsewhere has moved them.
TEST_F(TextAreaMarkers, ParagraphsFarOutOfViewAreLaidOutAgainWhenScrolledBack)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Wi\u2011Fi i\u00A0dalej zwykłe słowa akapitu %1.\n").arg(i);
    text += QString(200'000, u'x'); // one paragraph, held in chunks
    area.setText(text);
    QTextDocument *doc = area.document();
    QScrollBar *bar = area.verticalScrollBar();
    bar->setValue(0);
    area.viewport()->grab();
    ASSERT_GT(doc->firstBlock().layout()->lineCount(), 0);

    bar->setValue(bar->maximum());
    area.viewport()->grab();
    EXPECT_EQ(doc->firstBlock().layout()->lineCount(), 0);
    EXPECT_GT(doc->lastBlock().layout()->lineCount(), 0);
    QTextCursor cursor(doc);
    cursor.insertText(QStringLiteral("a\n"));

    bar->setValue(0);
    // The paragraphs released keep the lines counted for the scroll bar.
    const int lines = doc->lineCount();
    area.viewport()->grab();
    EXPECT_EQ(doc->lastBlock().layout()->lineCount(), 0);
    EXPECT_EQ(doc->lineCount(), lines);
    for (const int hard : {4, 9}) { // the hyphen and the hard space
        const Ink ink = inkAt(hard);
        EXPECT_GT(ink.blue, 0) << hard;
        EXPECT_EQ(ink.dark, 0) << hard;
    }
    EXPECT_EQ(area.text(), QStringLiteral("a\n") + text);
}

// Scrolled down a little at a time, as the autoscroll of a mouse selection
// goes, the paragraphs left far behind give back their layouts, those near
// the view and in it keep them, and the text shows as before.
TEST_F(TextAreaMarkers, ScrollingALittleAtATimeReleasesOnlyWhatFallsFarBehind)
{
    QString text;
    for (int i = 0; i < 12000; ++i)
        text += QStringLiteral("%1 akapit i\u00A0dalej.\n").arg(i, 5, 10, QChar(u'0'));
    area.setText(text);
    QTextDocument *doc = area.document();
    QScrollBar *bar = area.verticalScrollBar();
    bar->setValue(0);
    area.viewport()->grab();
    for (int line = 0; line <= 8000; line += 7) {
        bar->setValue(line);
        area.viewport()->grab();
    }
    const QTextBlock top = area.cursorForPosition(QPoint(0, 0)).block();
    ASSERT_GE(top.blockNumber(), 7900);
    // Paragraphs are held as far as TextAreaLayout::kHeldAround
    // (64 K characters, some 3,000 of these paragraphs) from the view.
    for (const auto &[behind, held] : {std::pair{1, true}, {2000, true}, {4000, false}, {7000, false}}) {
        const QTextBlock block = doc->findBlockByNumber(top.blockNumber() - behind);
        EXPECT_EQ(block.layout()->lineCount() > 0, held) << behind << " paragraphs behind";
    }
    EXPECT_GT(top.layout()->lineCount(), 0);
    EXPECT_GT(inkAt(top.position() + 14).blue, 0) << "the hard space in view";
    EXPECT_EQ(area.text(), text);
}

TEST_F(TextAreaMarkers, MarkersLeaveTheTextAsItIs)
{
    const QString text = QStringLiteral("i\u00A0Wi\u2011Fi\nz");
    area.setText(text);
    area.viewport()->grab();
    EXPECT_EQ(area.text(), text);
    EXPECT_EQ(area.document()->characterCount(), text.size() + 1);
}

} // namespace
