// Spell checking with the Polish dictionary: misspelt words underlined, the
// text untouched, and a missing dictionary no failure.
#include "text_area/MainTextArea.h"
#include "text_area/SpellCheck.h"
#include "text_area/TextAreaChunks.h"
#include "text_area/UndoBudget.h"
#include "settings/GEMDOS.h"
#include "text_area_support.h"
#include "platform/ThreadHandOver.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace textarea;

namespace {

const QString kAff = QStringLiteral("/usr/share/hunspell/pl_PL.aff");
const QString kDic = QStringLiteral("/usr/share/hunspell/pl_PL.dic");

// The stretches of a paragraph drawn with the wavy underline.
QStringList underlinedIn(const QTextBlock &block)
{
    QStringList words;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            words << block.text().mid(range.start, range.length);
    }
    return words;
}

// The same of the text's first paragraph.
QStringList underlined(const MainTextArea &area)
{
    return underlinedIn(area.document()->firstBlock());
}

// The characters of a paragraph whose ink is hidden under their marker.
QString hiddenIn(const QTextBlock &block)
{
    QString hidden;
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (range.format.foreground().color() == Qt::transparent)
            hidden += block.text().mid(range.start, range.length);
    return hidden;
}

// The system's dictionary, loaded before the test goes on: the words are
// then underlined as they are put in or come into view.
void loadDictionary()
{
    SpellCheck::setPolishDictionaryForTesting(kAff, kDic);
    SpellCheck::polish();
}

// A shown area that tells which paragraph is at the top of its view.
struct ViewedArea : MainTextArea {
    explicit ViewedArea(qsizetype longParagraph = 0, qsizetype chunkSize = 0)
    {
        if (longParagraph > 0)
            setChunkSizes(longParagraph, chunkSize);
        resize(400, 300);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    }
    using MainTextArea::firstVisibleBlock;
    // Scrolls block to the top of the view, and paints the view.
    void look(const QTextBlock &block)
    {
        verticalScrollBar()->setValue(block.firstLineNumber());
        viewport()->repaint();
    }
    void lookAtEnd()
    {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        viewport()->repaint();
    }
};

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

    // The dictionary loads away from the UI thread: the words are
    // underlined once it is in.
    area.setSpellChecking(true);
    EXPECT_TRUE(area.spellChecking());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !underlined(area).isEmpty(); }, 20000));
    EXPECT_EQ(underlined(area), (QStringList{QStringLiteral("kotx"), QStringLiteral("qwzxv")}));
    EXPECT_EQ(area.text(), text);

    // An edit is checked as it is made.
    area.setText(QStringLiteral("ala ma kotax"));
    EXPECT_EQ(underlined(area), QStringList{QStringLiteral("kotax")});

    area.setSpellChecking(false);
    EXPECT_TRUE(underlined(area).isEmpty());
}

// A text and the words the spell check underlines in it.
struct Underlined {
    const char *text;
    QStringList underlined;
};

// Each text in turn in an area that checks spelling: its words underlined.
void expectUnderlinedIn(std::initializer_list<Underlined> cases)
{
    loadDictionary();
    MainTextArea area;
    area.setSpellChecking(true);
    for (const Underlined &c : cases) {
        SCOPED_TRACE(c.text);
        area.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(underlined(area), c.underlined);
    }
}

// The hard space the program writes in HTML, "&nbsp;", parts words as
// U+00A0 does: the words beside it are checked on their own and the entity
// is never underlined. Only that form is one; other letters after an "&"
// are a word as any other.
TEST(TextAreaSpell, NbspEntityPartsWordsAsAHardSpaceDoes)
{
    expectUnderlinedIn({
        {"i&nbsp;w domu", {}},
        {"Ala&nbsp;ma&nbsp;kota", {}},
        {"&nbsp;kota&nbsp;", {}},
        {"&nbsp;&nbsp;i&nbsp;&nbsp;", {}},
        {"kotx&nbsp;ma", {"kotx"}},
        {"ma&nbsp;kotx", {"kotx"}},
        {"20&nbsp;kotx", {"kotx"}},
        {"&&nbsp;w", {}},
        {"&nbspx kota", {"nbspx"}},
        {"nbsp; kota", {"nbsp"}},
        {"&NBSP;kota", {"NBSP"}},
    });
}

// A tag is left alone, as the run leaves it: from a "<" to the next ">",
// nothing is underlined, while the words outside are checked. A "<" with
// no ">" after it in the paragraph is plain text.
TEST(TextAreaSpell, NoWordInsideATagIsUnderlined)
{
    expectUnderlinedIn({
        {"<a href=\"x\">domu</a>", {}},
        {"<a href=\"x\">kotx</a> qwzxv", {"kotx", "qwzxv"}},
        {"kotx<b>w\u00A0domu</b>", {"kotx"}},
        {"<img alt=\"zdjecie <kotx\" src=qwzxv> kota", {}},
        {"<p>a</p><p class=\"wstep\">kota</p>", {}},
        {"a < kotx", {"kotx"}},
        {"a > kotx <", {"kotx"}},
        {"a < b <i>kotx</i> < qwzxv", {"kotx", "qwzxv"}},
    });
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
    // Said once the load away from the UI thread has failed.
    const auto said = [] { return GEMDOS::dziennik_all().count(QStringLiteral("/nonexistent/pl_PL.dic")); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return said() > 0; }, 20000));
    area.viewport()->repaint();
    EXPECT_TRUE(underlined(area).isEmpty());
    EXPECT_EQ(said(), 1) << GEMDOS::dziennik_all().toStdString();
    EXPECT_FALSE(SpellCheck::polish().isAvailable());
    SpellCheck::setPolishDictionaryForTesting(kAff, kDic);
}

// A word that a soft break of a long paragraph cuts is checked whole: no
// part of a known word is underlined, every part of an unknown one is.
TEST(TextAreaSpell, WordsCutBySoftBreaksAreCheckedWhole)
{
    loadDictionary();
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
    // A tag the soft break cuts is still a tag, wherever the cut falls: no
    // word of it is underlined, the misspelt word after it is.
    for (const qsizetype cut : {1, 4, 11, 15}) {
        const QString tagged = QStringLiteral("<a href=\"qwzxv\">kotx");
        cutWord(tagged.left(cut), tagged.mid(cut));
        EXPECT_EQ(underlinedIn(chunk.previous()), QStringList()) << cut;
        EXPECT_EQ(underlinedIn(chunk), QStringList{QStringLiteral("kotx")}) << cut;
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

    // A "<" typed at a chunk's end is text until a ">" typed in the next
    // chunk closes the tag: then the words before it lose their underline.
    area.setText(QStringLiteral("ala ma kota ").repeated(40));
    typeAt(area.document()->firstBlock().next().position() - 1, QStringLiteral(" <b qwzxv"));
    EXPECT_EQ(underlinedIn(chunk.previous()), QStringList{QStringLiteral("qwzxv")});
    typeAt(chunk.position(), QStringLiteral(">"));
    EXPECT_EQ(underlinedIn(chunk.previous()), QStringList());
    EXPECT_EQ(underlinedIn(chunk), QStringList());
}

// Switched on or off with a large text in the area, the words in view are
// marked at once, and every other word as it comes into view; the markers'
// hidden ink stays wherever the text is looked at, and no switch tells of a
// changed text.
TEST(TextAreaSpell, SwitchingOnAndOffMarksEveryWordSeen)
{
    loadDictionary();
    ViewedArea area;
    // Built away from the UI thread: a mistake in the first, the middle and
    // the last paragraph.
    const QString mistakes[] = {QStringLiteral("qwzxv"), QStringLiteral("kotx"), QStringLiteral("zażułć")};
    constexpr int kParagraphs = 6000;
    QString text;
    for (int i = 0; i < kParagraphs; ++i) {
        const int which = i == 0 ? 0 : i == kParagraphs / 2 ? 1 : i == kParagraphs - 1 ? 2 : -1;
        text += (which >= 0 ? mistakes[which] : QStringLiteral("kota")) + QStringLiteral(" ma Wi\u2011Fi i\u00A0psa");
        if (i < kParagraphs - 1)
            text += u'\n';
    }
    textarea::replaceWithinUndoBudget(area, text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBuilding(); }, 60000));
    area.viewport()->repaint();
    const QTextDocument *doc = area.document();
    ASSERT_EQ(doc->blockCount(), kParagraphs);
    const QTextBlock first = doc->firstBlock();
    const QTextBlock middle = doc->findBlockByNumber(kParagraphs / 2);
    const QTextBlock last = doc->lastBlock();
    QSignalSpy changed(&area, &MainTextArea::textChanged);

    area.setSpellChecking(true);
    EXPECT_EQ(underlinedIn(first), QStringList{mistakes[0]}) << "in view, at once";
    area.look(middle);
    ASSERT_NE(area.firstVisibleBlock(), first);
    EXPECT_EQ(underlinedIn(middle), QStringList{mistakes[1]});
    area.lookAtEnd();
    EXPECT_EQ(underlinedIn(last), QStringList{mistakes[2]});
    for (const QTextBlock &seen : {first, middle, last})
        EXPECT_EQ(hiddenIn(seen), QStringLiteral("\u2011"));

    area.setSpellChecking(false);
    EXPECT_EQ(underlinedIn(last), QStringList()) << "in view, at once";
    area.look(middle);
    EXPECT_EQ(underlinedIn(middle), QStringList());
    area.look(first);
    EXPECT_EQ(underlinedIn(first), QStringList());
    for (const QTextBlock &seen : {first, middle, last})
        EXPECT_EQ(hiddenIn(seen), QStringLiteral("\u2011"));

    // On again, after the middle paragraph was changed while off: checked
    // anew when seen.
    QTextCursor cursor(middle);
    cursor.insertText(QStringLiteral("psax "));
    area.setSpellChecking(true);
    EXPECT_EQ(underlinedIn(first), QStringList{mistakes[0]});
    area.look(middle);
    EXPECT_EQ(underlinedIn(middle), (QStringList{QStringLiteral("psax"), mistakes[1]}));
    EXPECT_EQ(changed.count(), 1) << "only the edit tells of a changed text";
    EXPECT_EQ(area.text(), QString(text).insert(middle.position(), QStringLiteral("psax ")));
}

// A long paragraph's chunks far down are checked as they come into view,
// a word cut by a soft break as one, and switched off they lose their
// underlines as they come into view.
TEST(TextAreaSpell, ChunksFarDownAreCheckedWholeWhenSeen)
{
    loadDictionary();
    ViewedArea area(120, 30);
    area.setText(QStringLiteral("ala ma kota ").repeated(600));
    ASSERT_GT(area.document()->blockCount(), 150);
    // The parts of a word unknown as a whole at either side of a soft break
    // far down, put in while spell checking is off.
    QTextBlock chunk = area.document()->findBlockByNumber(150);
    ASSERT_TRUE(textarea::isSoftBreak(chunk));
    QTextCursor cursor(area.document());
    cursor.setPosition(chunk.position());
    cursor.insertText(QStringLiteral("icax "));
    cursor.setPosition(chunk.position() - 1);
    cursor.insertText(QStringLiteral(" kotw"));
    chunk = area.document()->findBlockByNumber(150);
    ASSERT_TRUE(textarea::isSoftBreak(chunk));
    ASSERT_TRUE(chunk.previous().text().endsWith(QStringLiteral(" kotw")));
    ASSERT_TRUE(chunk.text().startsWith(QStringLiteral("icax ")));
    area.look(area.document()->firstBlock());

    area.setSpellChecking(true);
    area.look(chunk.previous());
    EXPECT_EQ(underlinedIn(chunk.previous()), QStringList{QStringLiteral("kotw")});
    EXPECT_EQ(underlinedIn(chunk), QStringList{QStringLiteral("icax")});
    // Off, and on again with only the second part in view at first.
    area.setSpellChecking(false);
    area.look(area.document()->firstBlock());
    area.setSpellChecking(true);
    area.look(chunk);
    ASSERT_EQ(area.firstVisibleBlock(), chunk);
    EXPECT_EQ(underlinedIn(chunk), QStringList{QStringLiteral("icax")});
    area.look(chunk.previous());
    EXPECT_EQ(underlinedIn(chunk.previous()), QStringList{QStringLiteral("kotw")});
    EXPECT_EQ(underlinedIn(chunk), QStringList{QStringLiteral("icax")});

    area.setSpellChecking(false);
    EXPECT_EQ(underlinedIn(chunk.previous()), QStringList());
    EXPECT_EQ(underlinedIn(chunk), QStringList());
}

// Switched on before the dictionary is in, the area takes what is typed at
// once; the words typed are underlined once it is in.
TEST(TextAreaSpell, TypingWhileTheDictionaryLoadsWaitsForNothing)
{
    SpellCheck::setPolishDictionaryForTesting(kAff, kDic);
    MainTextArea area;
    area.setSpellChecking(true);
    QTest::keyClicks(&area, QStringLiteral("ala kotx"));
    EXPECT_EQ(area.text(), QStringLiteral("ala kotx"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !underlined(area).isEmpty(); }, 20000));
    EXPECT_EQ(underlined(area), QStringList{QStringLiteral("kotx")});
}

// An area gone, or switched off, while the dictionary loads: the load ends
// on its own, and marks nothing of an area switched off.
TEST(TextAreaSpell, TheDictionaryLoadOutlivesNoAreaAndMarksNoneSwitchedOff)
{
    SpellCheck::setPolishDictionaryForTesting(kAff, kDic);
    auto gone = std::make_unique<MainTextArea>();
    gone->setText(QStringLiteral("kotx"));
    gone->setSpellChecking(true);
    gone.reset();

    MainTextArea area;
    area.setText(QStringLiteral("kotx"));
    area.setSpellChecking(true);
    area.setSpellChecking(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return SpellCheck::loadedPolish() != nullptr; }, 20000));
    platform::workPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(underlined(area), QStringList());
    area.setSpellChecking(true);
    EXPECT_EQ(underlined(area), QStringList{QStringLiteral("kotx")}) << "loaded: at once";
}

} // namespace
