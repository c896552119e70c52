/*
 * Tests for the GEMDOS journal, an in-memory log where each DebugLog entry gains a line feed, an
 * entry holding a closed HTML tag is stored as "<H>", and a length cap counted in code points
 * stops further appends. When isDebugEnabled is set, each entry is also copied verbatim to the
 * system log, even after the cap. The fixture swaps in a recording log sink and resets the journal
 * and the flag around every test.
 */
#include "settings/GEMDOS.h"

#include "platform/SystemLog.h"

#include <gtest/gtest.h>

namespace {

class Journal : public ::testing::Test {
protected:
    // Both the journal and isDebugEnabled are static, so they are cleared here and again in
    // TearDown to keep each test independent of the ones before it.
    void SetUp() override
    {
        GEMDOS::clearJournalForTesting();
        GEMDOS::isDebugEnabled = false;
        rec = std::make_shared<platform::RecordingSystemLog>();
        previous = platform::setSystemLogSink(rec);
    }
    void TearDown() override
    {
        platform::setSystemLogSink(previous);
        GEMDOS::isDebugEnabled = false;
        GEMDOS::clearJournalForTesting();
    }
    // Fills the journal to exactly n code points with Polish letters and an emoji,
    // so that the count is shown to be in characters, not UTF-16 units or bytes.
    void fillTo(std::int64_t n)
    {
        const QString chunk = QStringLiteral("zażółć \U0001F600 gęślą jaźń");
        const std::int64_t chunkLen = 21; // code points, line feed included below
        while (GEMDOS::journalLength() + chunkLen + 1 <= n)
            GEMDOS::DebugLog(chunk);
        // The last entry of rest-1 'x' characters plus its line feed lands exactly on n; if 5
        // characters remain, "xxxx\n" fills them, so at least one must remain.
        const std::int64_t rest = n - GEMDOS::journalLength();
        ASSERT_GE(rest, 1);
        GEMDOS::DebugLog(QString(rest - 1, u'x'));
        ASSERT_EQ(GEMDOS::journalLength(), n);
    }
    std::shared_ptr<platform::RecordingSystemLog> rec;
    std::shared_ptr<platform::SystemLogSink> previous;
};

TEST_F(Journal, EntriesEndWithLineFeedAndHtmlIsMasked)
{
    GEMDOS::DebugLog(QStringLiteral("pierwszy"));
    GEMDOS::DebugLog(QString());
    GEMDOS::DebugLog(QStringLiteral("Tag <HTML> found"));
    GEMDOS::DebugLog(QStringLiteral("a <html"));
    EXPECT_EQ(GEMDOS::dziennik_all(), QStringLiteral("pierwszy\n\n<H>\na <html\n"));
    EXPECT_TRUE(rec->lines.empty()) << "the system-log copy is off by default";
}

TEST_F(Journal, CapIsTestedBeforeTheAppendAndCountsCharacters)
{
    fillTo(GEMDOS::kJournalCap);
    GEMDOS::DebugLog(QStringLiteral("ostatni"));
    // The cap is checked before the append, so a journal at exactly the cap still takes "ostatni"
    // plus its line feed, 7 + 1 = 8.
    EXPECT_EQ(GEMDOS::journalLength(), GEMDOS::kJournalCap + 8);
    EXPECT_TRUE(GEMDOS::dziennik_all().endsWith(QStringLiteral("ostatni\n")));

    GEMDOS::isDebugEnabled = true;
    GEMDOS::DebugLog(QStringLiteral("po limicie"));
    EXPECT_EQ(GEMDOS::journalLength(), GEMDOS::kJournalCap + 8);
    ASSERT_EQ(rec->lines.size(), 1u);
    EXPECT_EQ(rec->lines[0], QStringLiteral("po limicie"));
}

TEST_F(Journal, OneCharacterOverTheCapTakesNothing)
{
    fillTo(GEMDOS::kJournalCap + 1);
    GEMDOS::DebugLog(QStringLiteral("nic"));
    EXPECT_EQ(GEMDOS::journalLength(), GEMDOS::kJournalCap + 1);
}

TEST_F(Journal, SystemLogCopyIsVerbatimAndComesFirst)
{
    GEMDOS::isDebugEnabled = true;
    GEMDOS::DebugLog(QStringLiteral("100%s %n %@ <html>"));
    ASSERT_EQ(rec->lines.size(), 1u);
    EXPECT_EQ(rec->lines[0], QStringLiteral("100%s %n %@ <html>"));
    EXPECT_EQ(GEMDOS::dziennik_all(), QStringLiteral("<H>\n"));
}

TEST_F(Journal, TailNeverSplitsASurrogatePair)
{
    GEMDOS::DebugLog(QStringLiteral("ab\U0001F600c"));
    // Three code points, the emoji, 'c' and the line feed, are taken from the end.
    EXPECT_EQ(GEMDOS::journalTail(3), QStringLiteral("\U0001F600c\n"));
    EXPECT_EQ(GEMDOS::journalTail(100), GEMDOS::dziennik_all());
    EXPECT_TRUE(GEMDOS::journalTail(0).isEmpty());
}

TEST(GemdosFacts, LinuxAnswers)
{
    EXPECT_EQ(GEMDOS::appKitVersionNumber(), 0.0);
    EXPECT_GT(GEMDOS::ver_1(), 0) << "the kernel release numbers stand for the system version";
    const auto s = GEMDOS::getRandomString(45);
    EXPECT_EQ(s.size(), 45);
    EXPECT_TRUE(GEMDOS::getRandomString(0).isEmpty());
}

} // namespace
