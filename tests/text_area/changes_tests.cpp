// The changes kept of the shown document: the text known at a revision and
// the changes since make the document's text as it stands.
#include "text_area/TextChanges.h"
#include "text_area/TextAreaChunks.h"
#include "text_area/TextAreaKeeper.h"
#include "text_area_support.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <random>

using namespace textarea;

namespace {

// The document's text, the soft breaks among its characters left out.
QString documentText(const QTextDocument &document)
{
    return textarea::readDocument(document).text();
}

// A document holding text, with a layout as the area's have (a document
// tells of its changes only then), its changes followed from then on. With
// sizes, it is kept as the area keeps its own: its long lines in chunks
// joined by soft breaks, cut and joined again as it changes.
struct Followed {
    explicit Followed(const QString &text, std::optional<textarea::ChunkSizes> sizes = std::nullopt)
    {
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        if (sizes) {
            auto *keeper = new TextAreaKeeper(&document);
            keeper->setChunkSizes(*sizes);
            QTextCursor all(&document);
            keeper->insertText(all, text);
            document.clearUndoRedoStacks();
        } else {
            document.setPlainText(text);
        }
        changes.follow(&document);
    }
    QTextDocument document;
    textarea::TextChanges changes;
};

// Random edits as the area makes them: typing runs, Backspace rows, line
// ends, selections replaced, steps of several changes, Undo and Redo. After
// each, the text known at the last restart comes up to the document through
// the changes kept, as long as they are all kept; a text known at another
// revision is never brought to a wrong one.
//
// In short lines, and in long ones held in chunks, where places in the
// document are no places in the text and the chunks are cut and joined
// again as the edits go.
TEST(TextChanges, TheTextKnownAndTheChangesMakeTheDocumentsText)
{
    const struct {
        const char *name;
        int words;
        std::optional<textarea::ChunkSizes> sizes;
    } kinds[] = {{"short lines", 5, std::nullopt}, {"long lines in chunks", 60, textarea::ChunkSizes{120, 30}}};
    for (const auto &kind : kinds) {
        for (unsigned seed = 1; seed <= 30; ++seed) {
            SCOPED_TRACE(std::string(kind.name) + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            QString start;
            for (int line = 0; line < 40; ++line)
                start += sampleText(random, 1 + int(random() % kind.words)) + u'\n';
            Followed followed(start, kind.sizes);
            if (kind.sizes) {
                ASSERT_GT(textarea::softBreaksBetween(followed.document, 0, followed.document.characterCount()), 40);
            }
            QTextDocument &document = followed.document;
            textarea::TextChanges &changes = followed.changes;
            std::pair<int, QString> known{document.revision(), start};
            // Each revision seen, and the text it had.
            std::vector<std::pair<int, QString>> seen{known};
            int offered = 0;
            QTextCursor cursor(&document);
            for (int step = 0; step < 60; ++step) {
                const int length = document.characterCount() - 1;
                cursor.setPosition(int(random() % (length + 1)));
                const int edit = int(random() % 8);
                switch (edit) {
                case 0: // a typing run
                    for (int i = 0, n = 1 + int(random() % 5); i < n; ++i)
                        cursor.insertText(QString(QChar(u'a' + int(random() % 26))));
                    break;
                case 1: // a row of Backspace
                    for (int i = 0, n = 1 + int(random() % 4); i < n && cursor.position() > 0; ++i)
                        cursor.deletePreviousChar();
                    break;
                case 2:
                    cursor.insertBlock();
                    break;
                case 3: // a selection replaced, lines among it
                    cursor.setPosition(std::min(length, cursor.position() + int(random() % 200)),
                                       QTextCursor::KeepAnchor);
                    cursor.insertText(sampleText(random, int(random() % 4)) + u'\n' + sampleText(random, 1));
                    break;
                case 4: // a step of several changes
                    cursor.beginEditBlock();
                    cursor.insertText(QStringLiteral("\u00A0x"));
                    cursor.setPosition(0);
                    cursor.insertText(QStringLiteral("y"));
                    cursor.endEditBlock();
                    break;
                case 5:
                    document.undo();
                    break;
                case 6:
                    document.redo();
                    break;
                default: // the text read again
                    changes.restart();
                    known = {document.revision(), QString()};
                    break;
                }
                const QString now = documentText(document);
                if (known.second.isNull())
                    known.second = now;
                seen.emplace_back(document.revision(), now);
                const std::optional<textarea::TextReplay> replay = changes.since(known.first, known.second);
                if (replay) {
                    ++offered;
                    ASSERT_EQ(replay->applied(known.second), now) << "after edit " << edit << " of step " << step;
                    // A part of it alone, as a selection offered is made.
                    const qsizetype from = qsizetype(random() % (now.size() + 1));
                    const qsizetype to = from + qsizetype(random() % (now.size() - from + 1));
                    ASSERT_EQ(replay->applied(known.second, from, to), now.mid(from, to - from))
                        << "part " << from << ".." << to << " after step " << step;
                }
                for (const auto &[revision, text] : seen) {
                    const std::optional<textarea::TextReplay> other = changes.since(revision, text);
                    if (other) {
                        ASSERT_EQ(other->applied(text), now) << "from revision " << revision;
                    }
                }
            }
            EXPECT_GT(offered, 40) << "the changes were hardly ever offered";
        }
    }
}

// Changes that put in many characters, or many changes, are not kept: a
// text known before them is read again. After a restart, only the revision
// then is known.
TEST(TextChanges, LargeOrManyChangesAreNotKept)
{
    Followed followed(QStringLiteral("ala ma kota"));
    QTextDocument &document = followed.document;
    textarea::TextChanges &changes = followed.changes;
    const int before = document.revision();
    QTextCursor cursor(&document);
    // In short lines, as the layout would take long over one.
    QString many;
    while (many.size() <= textarea::TextChanges::kMostCharacters)
        many += QString(79, u'z') + u'\n';
    cursor.insertText(many);
    EXPECT_FALSE(changes.since(before, QStringLiteral("ala ma kota")));

    changes.restart();
    const int restarted = document.revision();
    const QString text = documentText(document);
    for (std::size_t i = 0; i <= textarea::TextChanges::kMostChanges; ++i) {
        cursor.setPosition(int(i * 80));
        cursor.insertText(QStringLiteral("q"));
    }
    EXPECT_FALSE(changes.since(restarted, text));
}

// Soft breaks placed and taken out change no character: the text known
// before them is offered, and the places in the text of the document's
// positions leave them out.
TEST(TextChanges, SoftBreaksAreNoCharactersOfTheText)
{
    const QString text = QStringLiteral("ala\nma kota");
    Followed followed(text);
    QTextDocument &document = followed.document;
    const int before = document.revision();
    QTextCursor cursor(&document);
    cursor.setPosition(7);
    cursor.insertBlock(QTextBlockFormat(), textarea::softBreakFormat(QTextCharFormat(), 1));
    cursor.insertText(QStringLiteral("x"));
    std::optional<textarea::TextReplay> replay = followed.changes.since(before, text);
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->applied(text), QStringLiteral("ala\nma xkota"));
    EXPECT_EQ(followed.changes.softBreaks(), 1);
    EXPECT_EQ(followed.changes.textPlace(7), 7);
    EXPECT_EQ(followed.changes.textPlace(8), 7);
    EXPECT_EQ(followed.changes.textPlace(10), 9);
    // Its mark taken off, the separator is a line end of the text.
    cursor.setPosition(7);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    cursor.setCharFormat(QTextCharFormat());
    replay = followed.changes.since(before, text);
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->applied(text), QStringLiteral("ala\nma \nxkota"));
    EXPECT_EQ(followed.changes.softBreaks(), 0);
    // A known text that the changes do not make is not taken for it.
    EXPECT_FALSE(followed.changes.since(before, QStringLiteral("ala ma kota")));
}

// Where the soft breaks stand is remembered with a document while another
// is followed, and looked up again once it has changed meanwhile.
TEST(TextChanges, SoftBreaksRememberedGoWithAChangeMeanwhile)
{
    std::mt19937 random(3);
    QString text;
    for (int line = 0; line < 6; ++line)
        text += sampleText(random, 80) + u'\n';
    Followed followed(text, textarea::ChunkSizes{120, 30});
    QTextDocument &document = followed.document;
    QTextDocument other;
    other.setDocumentLayout(new QPlainTextDocumentLayout(&other));
    const auto placesRight = [&] {
        for (int position = 0; position < document.characterCount(); position += 7)
            if (followed.changes.textPlace(position) != textarea::textPosition(&document, position))
                return false;
        return true;
    };
    for (const bool changedMeanwhile : {false, true}) {
        SCOPED_TRACE(changedMeanwhile);
        followed.changes.follow(&other);
        if (changedMeanwhile) {
            // The first soft break made a line end: the same length, a soft
            // break fewer.
            QTextBlock block = document.firstBlock();
            while (!textarea::isSoftBreak(block))
                block = block.next();
            QTextCursor separator(&document);
            separator.setPosition(block.position() - 1);
            separator.setPosition(block.position(), QTextCursor::KeepAnchor);
            separator.setCharFormat(textarea::withoutSoftBreak(block.charFormat()));
            ASSERT_FALSE(textarea::isSoftBreak(block));
        }
        followed.changes.follow(&document);
        ASSERT_TRUE(followed.changes.placesKnown());
        EXPECT_GT(followed.changes.softBreaks(), 10);
        EXPECT_TRUE(placesRight());
    }
}

// A document with no layout tells of no change: changes of the same
// length that it did not tell of are not taken for none.
TEST(TextChanges, ChangesTheDocumentDidNotTellOfAreNotMissed)
{
    QTextDocument document;
    const QString text = QStringLiteral("ala ma kota\ni psa");
    document.setPlainText(text);
    textarea::TextChanges changes;
    changes.follow(&document);
    const int before = document.revision();
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("y"));
    cursor.movePosition(QTextCursor::End);
    cursor.deletePreviousChar();
    EXPECT_FALSE(changes.since(before, text));
}

} // namespace
