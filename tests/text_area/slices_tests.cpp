// How a text is cut into the slices that the build and a large paste put in
// one after the other, and how its long lines are found.
#include "text_area/TextAreaSlices.h"

#include <QString>
#include <gtest/gtest.h>

#include <optional>

using namespace textarea;

namespace {

using textarea::LineEnds;
using textarea::LineSpan;

// Builds count copies of one Latin-1 character; the cases use it to pad a text past the slice
// size.
QString repeated(char c, int count)
{
    return QString(count, QChar::fromLatin1(c));
}

// One call of sliceEnd: what names the case in a failure, from is the index where the slice
// starts, and end is the index the call must return.
struct CutCase {
    const char *what;
    QString text;
    qsizetype from;
    LineEnds lineEnds;
    qsizetype end;
};

TEST(TextAreaSlices, ASliceEndsAtALineEndWhenOneComesSoonAndNeverWithinACharacterOrALineEnd)
{
    // One character outside the basic plane, two UTF-16 units. Placed after seven a's, it takes
    // indices 7 and 8, so a cut at 8 would split it and the expected end moves past it to 9.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    const CutCase cases[] = {
        {"the rest fits", QStringLiteral("abc"), 0, LineEnds::PutIn, 3},
        {"a line end soon after the size", QStringLiteral("abcdef\nxyz") + repeated('a', 20), 0, LineEnds::PutIn, 7},
        {"no line end soon: twice the size", repeated('a', 20) + u'\n', 0, LineEnds::PutIn, 8},
        {"the rest within twice the size", repeated('a', 7), 0, LineEnds::PutIn, 7},
        {"counted from where the slice starts", QStringLiteral("xyz") + repeated('a', 20), 3, LineEnds::PutIn, 11},
        {"a surrogate pair stays whole", repeated('a', 7) + face + repeated('a', 10), 0, LineEnds::PutIn, 9},
        {"a carriage return keeps its line feed", repeated('a', 7) + QStringLiteral("\r\n") + repeated('a', 10), 0,
         LineEnds::AsGiven, 9},
        {"a line feed put in starts the next slice", repeated('a', 8) + u'\n' + repeated('a', 10), 0, LineEnds::PutIn,
         8},
    };
    // Every case cuts with a size of 4, so twice the size reaches 8 past from. In "abcdef\nxyz..."
    // the line feed at 6 is within that reach, and the slice ends after it at 7. Twenty a's hold
    // no line end, so the end is 0 + 8, and from 3 it is 3 + 8 = 11.
    for (const CutCase &c : cases)
        EXPECT_EQ(textarea::sliceEnd(c.text, c.from, 4, c.lineEnds), c.end) << c.what;
}

TEST(TextAreaSlices, TheLongLinesAreFoundOneAfterTheOther)
{
    // Lines: "ab" 0–2, "cdef" 3–7, "gh" 8–10, and after the paragraph separator at 10, "ijklm"
    // 11–16. The separator ends a line as a line feed does.
    const QString text = QStringLiteral("ab\ncdef\ngh") + QChar(QChar::ParagraphSeparator) + QStringLiteral("ijklm");
    // A line is long only when it is longer than the limit. With 3, "ab" is passed over and "cdef"
    // (4) is found, its end being the index of its line feed.
    const std::optional<LineSpan> first = textarea::longLineFrom(text, 0, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->start, 3);
    EXPECT_EQ(first->end, 7);
    // The last line ends with the text.
    const std::optional<LineSpan> second = textarea::longLineFrom(text, first->end + 1, 3);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->start, 11);
    EXPECT_EQ(second->end, text.size());
    // No line is longer than 5: "ijklm" is exactly 5, so it is not found.
    EXPECT_FALSE(textarea::longLineFrom(text, 0, 5));
    // An empty text has no line to find, even with a limit of 0.
    EXPECT_FALSE(textarea::longLineFrom(QString(), 0, 0));
}

} // namespace
