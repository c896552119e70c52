// Spell checking with the Polish dictionary: misspelt words underlined, the
// text untouched, and a missing dictionary no failure.
#include "main_window/MainTextArea.h"
#include "main_window/SpellCheck.h"
#include "main_window/TextAreaChunks.h"
#include "settings/GEMDOS.h"
#include "text_area_support.h"

#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

const QString kAff = QStringLiteral("/usr/share/hunspell/pl_PL.aff");
const QString kDic = QStringLiteral("/usr/share/hunspell/pl_PL.dic");

// The stretches of the text's first paragraph drawn with the wavy underline.
QStringList underlined(const MainTextArea &area)
{
    const QTextBlock block = area.document()->firstBlock();
    QStringList words;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            words << block.text().mid(range.start, range.length);
    }
    return words;
}

TEST(TextAreaSpell, PolishWordsKnownWithTheirDiacritics)
{
    SpellCheck dictionary(kAff, kDic);
    ASSERT_TRUE(dictionary.isAvailable());
    for (const char *word : {"zażółć", "gęślą", "jaźń", "Łódź", "ŻÓŁW", "kota"})
        EXPECT_TRUE(dictionary.isCorrect(QString::fromUtf8(word))) << word;
    for (const char *word : {"kotx", "zażułć", "qwzxv"})
        EXPECT_FALSE(dictionary.isCorrect(QString::fromUtf8(word))) << word;
    // Outside the dictionary's character set: not judged.
    EXPECT_TRUE(dictionary.isCorrect(QStringLiteral("привет")));
}

TEST(TextAreaSpell, UnderlinesOnlyMisspeltWordsWhileSwitchedOn)
{
    SpellCheck::setPolishDictionaryForTesting(kAff, kDic);
    MainTextArea area;
    const QString text = QStringLiteral("Zażółć gęślą kotx i\u00A0Wi\u2011Fi 3D qwzxv.");
    area.setText(text);
    EXPECT_FALSE(area.spellChecking());
    EXPECT_TRUE(underlined(area).isEmpty());

    area.setSpellChecking(true);
    EXPECT_TRUE(area.spellChecking());
    EXPECT_EQ(underlined(area), (QStringList{QStringLiteral("kotx"), QStringLiteral("qwzxv")}));
    EXPECT_EQ(area.text(), text);

    // An edit is checked as it is made.
    area.setText(QStringLiteral("ala ma kotax"));
    EXPECT_EQ(underlined(area), QStringList{QStringLiteral("kotax")});

    area.setSpellChecking(false);
    EXPECT_TRUE(underlined(area).isEmpty());
}

// The hard space the program writes in HTML, "&nbsp;", parts words as
// U+00A0 does: the words beside it are checked on their own and the entity
// is never underlined. Only that form is one; other letters after an "&"
// are a word as any other.
TEST(TextAreaSpell, NbspEntityPartsWordsAsAHardSpaceDoes)
{
    SpellCheck::setPolishDictionaryForTesting(kAff, kDic);
    MainTextArea area;
    area.setSpellChecking(true);
    const struct {
        const char *text;
        QStringList underlined;
    } cases[] = {
        {"i&nbsp;w domu", {}},      {"Ala&nbsp;ma&nbsp;kota", {}},
        {"&nbsp;kota&nbsp;", {}},   {"&nbsp;&nbsp;i&nbsp;&nbsp;", {}},
        {"kotx&nbsp;ma", {"kotx"}}, {"ma&nbsp;kotx", {"kotx"}},
        {"20&nbsp;kotx", {"kotx"}}, {"&&nbsp;w", {}},
        {"&nbspx kota", {"nbspx"}}, {"nbsp; kota", {"nbsp"}},
        {"&NBSP;kota", {"NBSP"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        area.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(underlined(area), c.underlined);
    }
}

TEST(TextAreaSpell, MissingDictionaryUnderlinesNothingAndSaysSoOnce)
{
    GEMDOS::clearJournalForTesting();
    SpellCheck::setPolishDictionaryForTesting(QStringLiteral("/nonexistent/pl_PL.aff"),
                                              QStringLiteral("/nonexistent/pl_PL.dic"));
    MainTextArea area;
    area.setText(QStringLiteral("kotx qwzxv"));
    area.setSpellChecking(true);
    area.setSpellChecking(false);
    area.setSpellChecking(true);
    EXPECT_TRUE(underlined(area).isEmpty());
    EXPECT_EQ(GEMDOS::dziennik_all().count(QStringLiteral("/nonexistent/pl_PL.dic")), 1)
        << GEMDOS::dziennik_all().toStdString();
    EXPECT_FALSE(SpellCheck::polish().isAvailable());
    SpellCheck::setPolishDictionaryForTesting(kAff, kDic);
}

// A word that a soft break of a long paragraph cuts is checked whole: no
// part of a known word is underlined, every part of an unknown one is.
TEST(TextAreaSpell, WordsCutBySoftBreaksAreCheckedWhole)
{
    SpellCheck::setPolishDictionaryForTesting(kAff, kDic);
    struct ChunkedArea : MainTextArea {
        ChunkedArea() { setChunkSizes(120, 30); }
    } area;
    area.setSpellChecking(true);
    QTextBlock chunk;
    // The parts go in at either side of the first soft break.
    const auto cutWord = [&](const QString &head, const QString &tail) {
        area.setText(QStringLiteral("ala ma kota ").repeated(40));
        chunk = area.document()->firstBlock().next();
        ASSERT_TRUE(textarea::isSoftBreak(chunk));
        QTextCursor cursor(area.document());
        cursor.setPosition(chunk.position());
        cursor.insertText(tail + u' ');
        cursor.setPosition(chunk.position() - 1);
        cursor.insertText(u' ' + head);
        chunk = area.document()->firstBlock().next();
        ASSERT_TRUE(textarea::isSoftBreak(chunk));
        ASSERT_TRUE(chunk.text().startsWith(tail)) << chunk.text().toStdString();
    };
    const auto underlinedIn = [](const QTextBlock &block) {
        QStringList words;
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << block.text().mid(range.start, range.length);
        return words;
    };
    cutWord(QStringLiteral("kot"), QStringLiteral("wica"));
    EXPECT_EQ(underlinedIn(chunk.previous()), QStringList());
    EXPECT_EQ(underlinedIn(chunk), QStringList());
    cutWord(QStringLiteral("kotw"), QStringLiteral("icax"));
    EXPECT_EQ(underlinedIn(chunk.previous()), QStringList{QStringLiteral("kotw")});
    EXPECT_EQ(underlinedIn(chunk), QStringList{QStringLiteral("icax")});
    // An "&nbsp;" the soft break cuts is still a hard space, wherever the
    // cut falls: the words on either side are checked on their own.
    for (const qsizetype cut : {1, 3, 5}) {
        const QString joined = QStringLiteral("kotx&nbsp;kota");
        cutWord(joined.left(4 + cut), joined.mid(4 + cut));
        EXPECT_EQ(underlinedIn(chunk.previous()), QStringList{QStringLiteral("kotx")}) << cut;
        EXPECT_EQ(underlinedIn(chunk), QStringList()) << cut;
    }

    // Typed as a user would: the word's head at the end of one chunk (an
    // unknown word with the next chunk's first), its tail at the start of
    // the next. The underline follows the word on both sides.
    area.setText(QStringLiteral("ala ma kota ").repeated(40));
    const auto typeAt = [&](int position, const QString &typed) {
        QTextCursor cursor(area.document());
        cursor.setPosition(position);
        area.setTextCursor(cursor);
        QTest::keyClicks(&area, typed);
        chunk = area.document()->firstBlock().next();
        ASSERT_TRUE(textarea::isSoftBreak(chunk));
    };
    typeAt(area.document()->firstBlock().next().position() - 1, QStringLiteral("kot"));
    const QString head = underlinedIn(chunk.previous()).value(0);
    EXPECT_TRUE(chunk.previous().text().endsWith(QStringLiteral("kot")));
    EXPECT_EQ(head, QStringLiteral("kot")) << "with the next chunk's first word, no word";
    typeAt(chunk.position(), QStringLiteral("wica "));
    ASSERT_TRUE(chunk.text().startsWith(QStringLiteral("wica "))) << chunk.text().toStdString();
    EXPECT_EQ(underlinedIn(chunk.previous()), QStringList());
    EXPECT_EQ(underlinedIn(chunk), QStringList());
}

} // namespace
