// The main text area keeps hard spaces and non-breaking hyphens through
// reading, copying, cutting and pasting, and a whole-text replacement is one
// undoable step.
#include "text_area/MainTextArea.h"
#include "text_area_support.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace textarea;

namespace {

// Indices used below: 'w' 0, U+00A0 1, "domu" 2–5, space 6, 'i' 7, U+00A0 8, "Wi" 9–10, U+2011 11,
// "Fi" 12–13, line feed 14, 'z' 15, U+00A0 16.
const QString kHard = QStringLiteral("w\u00A0domu i\u00A0Wi\u2011Fi\nz\u00A0kotem");

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Each test gets a fresh area that is shown, and a clipboard that holds "before", so a test can
// tell whether the clipboard was written.
class TextAreaText : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        area.show();
    }
    MainTextArea area;
};

TEST_F(TextAreaText, TextComesBackWithItsHardCharacters)
{
    struct Case {
        QString in, out;
    };
    // A carriage return, alone or before a line feed, comes back as a single line feed. The empty
    // text stays empty, and a text of only hard characters and breaks stays unchanged.
    const Case cases[] = {
        {kHard, kHard},
        {QString(), QString()},
        {QStringLiteral("a\r\nb\rc\n"), QStringLiteral("a\nb\nc\n")},
        {QStringLiteral("\u00A0\n\n\u2011"), QStringLiteral("\u00A0\n\n\u2011")},
    };
    for (const Case &c : cases) {
        area.setText(c.in);
        EXPECT_EQ(area.text(), c.out) << c.in.toStdString();
    }
}

TEST_F(TextAreaText, CopyCutAndShortcutsKeepHardCharacters)
{
    struct Way {
        const char *name;
        std::function<void(MainTextArea &)> act;
        bool removes;
    };
    // removes tells whether the text is expected to be empty after the action, as for a cut;
    // otherwise it must be unchanged.
    const Way ways[] = {
        {"copy", [](MainTextArea &a) { a.copy(); }, false},
        {"cut", [](MainTextArea &a) { a.cut(); }, true},
        {"Ctrl+C", [](MainTextArea &a) { QTest::keyClick(&a, Qt::Key_C, Qt::ControlModifier); }, false},
        {"Ctrl+X", [](MainTextArea &a) { QTest::keyClick(&a, Qt::Key_X, Qt::ControlModifier); }, true},
    };
    for (const Way &way : ways) {
        area.setText(kHard);
        area.selectAll();
        way.act(area);
        EXPECT_EQ(clipboardText(), kHard) << way.name;
        EXPECT_EQ(area.text(), way.removes ? QString() : kHard) << way.name;
    }
}

TEST_F(TextAreaText, PartOfALineCopiesJustThatPart)
{
    area.setText(kHard);
    QTextCursor cursor = area.textCursor();
    cursor.setPosition(7);                           // "i\u00A0Wi\u2011Fi"
    cursor.setPosition(16, QTextCursor::KeepAnchor); // through "\nz"
    area.setTextCursor(cursor);
    area.copy();
    // The break between the two paragraphs comes out on the clipboard as a line feed.
    EXPECT_EQ(clipboardText(), QStringLiteral("i\u00A0Wi\u2011Fi\nz"));
}

TEST_F(TextAreaText, PasteKeepsHardCharacters)
{
    QGuiApplication::clipboard()->setText(kHard);
    area.setText(QStringLiteral(">"));
    area.moveCursor(QTextCursor::End);
    area.paste();
    EXPECT_EQ(area.text(), QStringLiteral(">") + kHard);
}

TEST_F(TextAreaText, CopyAllOrSelectionTakesTheSelectionElseEverything)
{
    area.setText(kHard);
    // With no selection the whole text is copied, and the call reports true.
    EXPECT_TRUE(area.copyAllOrSelection());
    EXPECT_EQ(clipboardText(), kHard);

    QTextCursor cursor = area.textCursor();
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    area.setTextCursor(cursor);
    EXPECT_TRUE(area.copyAllOrSelection());
    // Only the selection 1..3 is copied, U+00A0 and 'd', and the area's text is left as it was.
    EXPECT_EQ(clipboardText(), QStringLiteral("\u00A0d"));
    EXPECT_EQ(area.text(), kHard);
}

TEST_F(TextAreaText, CopyAllOrSelectionOfNothingLeavesTheClipboard)
{
    area.setText(QString());
    // With nothing to copy the call reports false, and the clipboard keeps the "before" written in
    // SetUp.
    EXPECT_FALSE(area.copyAllOrSelection());
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
}

TEST_F(TextAreaText, SetTextIsOneUndoableStep)
{
    area.setFocus();
    QTest::keyClicks(&area, QStringLiteral("ala ma"));
    area.setText(kHard);
    EXPECT_EQ(area.text(), kHard);
    area.undo();
    EXPECT_EQ(area.text(), QStringLiteral("ala ma"));
    area.redo();
    EXPECT_EQ(area.text(), kHard);

    // Also the same text again and the empty text can be taken back.
    area.setText(kHard);
    // Trace: undoing the empty text gives kHard. The first Ctrl+Z undoes the repeated
    // setText(kHard), which leaves kHard. The second Ctrl+Z brings back the typed "ala ma". So
    // each setText is its own undo step, even when the text does not change.
    area.setText(QString());
    area.undo();
    EXPECT_EQ(area.text(), kHard);
    QTest::keyClick(&area, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(area.text(), kHard);
    QTest::keyClick(&area, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(area.text(), QStringLiteral("ala ma"));
}

TEST_F(TextAreaText, SetTextTellsOfOneChange)
{
    area.setText(QStringLiteral("a"));
    // The spy is attached after the first setText, so it counts only the replacement.
    QSignalSpy changed(&area, &QPlainTextEdit::textChanged);
    area.setText(kHard);
    EXPECT_EQ(changed.count(), 1);
}

// The vertical scroll bar shows for a text taller than the area and only
// then, and the lines are as wide as the area the bar leaves, also when the
// text's height was guessed wrong (letters far narrower than the average).
TEST_F(TextAreaText, SetTextLaysTheTextOutBesideTheScrollBarItNeeds)
{
    // The cases are sized against this font and a 400 by 200 area: a hundred paragraphs and twenty
    // thousand x's overflow it, while a thousand i's fit without a bar.
    area.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    area.resize(400, 200);
    struct Case {
        const char *name;
        QString text;
        bool bar;
    };
    const Case cases[] = {
        {"short", QStringLiteral("w\u00A0domu"), false},
        {"many paragraphs", QStringLiteral("akapit\n").repeated(100), true},
        {"one unbroken line", QString(20000, u'x'), true},
        {"narrow letters", QString(1000, u'i'), false},
    };
    for (const Case &c : cases) {
        // Clearing the area and processing events first means each case starts from an empty area,
        // not from the bar state the previous case left.
        area.setText(QString());
        QApplication::processEvents();
        area.setText(c.text);
        QApplication::processEvents();
        EXPECT_EQ(area.text(), c.text) << c.name;
        EXPECT_EQ(area.verticalScrollBar()->isVisible(), c.bar) << c.name;
        const QTextLayout *layout = area.document()->firstBlock().layout();
        ASSERT_GT(layout->lineCount(), 0) << c.name;
        // The first line must fill the viewport less the document margin on both sides, and the
        // viewport is narrower when the bar shows.
        EXPECT_EQ(layout->lineAt(0).width(), area.viewport()->width() - 2 * area.document()->documentMargin())
            << c.name;
    }
}

TEST_F(TextAreaText, EveryReturnEndsTheLineWithALineFeed)
{
    area.setFocus();
    QTest::keyClicks(&area, QStringLiteral("a"));
    // Shift+Return must end the line with the same line feed as a plain Return.
    QTest::keyClick(&area, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&area, QStringLiteral("b"));
    QTest::keyClick(&area, Qt::Key_Return);
    QTest::keyClicks(&area, QStringLiteral("c"));
    EXPECT_EQ(area.text(), QStringLiteral("a\nb\nc"));
}

} // namespace
