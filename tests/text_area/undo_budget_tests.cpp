// Text put in place of the whole text, as the text service does, with the
// undo history kept within a budget.
#include "text_area/MainTextArea.h"
#include "text_area/UndoBudget.h"
#include "text_area_support.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace textarea;

namespace {

// Puts each text in under the budget and answers the texts Undo then walks
// back through, newest first.
QStringList undoAll(MainTextArea &area)
{
    QStringList walked;
    while (area.document()->isUndoAvailable()) {
        area.undo();
        EXPECT_TRUE(QTest::qWaitFor([&area] { return !area.isBusy(); }, 120000)) << "Undo never ended";
        walked << area.text();
    }
    return walked;
}

QStringList undoneAfter(const QStringList &texts, qsizetype budgetBytes)
{
    MainTextArea area;
    area.setText(QStringLiteral("typed"));
    for (const QString &text : texts)
        textarea::replaceWithinUndoBudget(area, text, budgetBytes);
    return undoAll(area);
}

TEST(UndoBudget, OlderStepsGoOnceTheHistoryOutgrowsTheBudget)
{
    const QString a(40, u'a'), b(40, u'b'), c(40, u'c'), d(40, u'd');
    // Every step kept while the budget holds them all.
    EXPECT_EQ(undoneAfter({a, b, c, d}, 1 << 20), (QStringList{c, b, a, QStringLiteral("typed"), QString()}));
    // A budget of about three steps: the oldest steps go.
    const QStringList kept = undoneAfter({a, b, c, d}, 300);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_LT(kept.size(), 4);
    EXPECT_EQ(kept.first(), c) << "the latest step can be undone";
    // A step larger than the whole budget is still kept on its own.
    const QString huge(1000, u'h');
    EXPECT_EQ(undoneAfter({a, huge}, 100), QStringList{a});
}

// Only texts from other programs count against the budget. A whole text
// the user's own command puts in (the run, the removal of hard spaces)
// keeps every step before it, as any edit does, small texts in the
// document and large ones kept as text alone past the budget.
class OwnCommands : public MainTextArea {
public:
    using MainTextArea::setUndoBudget;
};

TEST(UndoBudget, TheUsersOwnWholeTextsKeepEveryStep)
{
    const struct {
        const char *name;
        QString word;
    } sizes[] = {{"small texts", QString(40, u'a')}, {"large texts", builtAwayText(QStringLiteral("wiersz "))}};
    for (const auto &[name, word] : sizes) {
        SCOPED_TRACE(name);
        const QStringList texts{word + u'a', word + u'b', word + u'c', word + u'd'};
        for (const bool own : {false, true}) {
            OwnCommands area;
            area.setText(QStringLiteral("typed"));
            area.setUndoBudget(100);
            for (const QString &text : texts) {
                if (own)
                    area.replaceText(text);
                else
                    textarea::replaceWithinUndoBudget(area, text, 100);
                ASSERT_TRUE(QTest::qWaitFor([&area] { return !area.isBusy(); }, 120000));
            }
            const QStringList walked = undoAll(area);
            if (own) {
                EXPECT_EQ(walked, (QStringList{texts[2], texts[1], texts[0], QStringLiteral("typed"), QString()}));
            } else {
                EXPECT_EQ(walked, QStringList{texts[2]}) << "past the budget, the older steps of another program stay";
            }
        }
    }
}

// The history counts however it was made: text typed and pasted before the
// first text came from the service, and taken out again, is held all the
// same. Once dropped, it no longer counts.
TEST(UndoBudget, HistoryMadeBeforeTheFirstResultCounts)
{
    MainTextArea area;
    area.setText(QStringLiteral("typed"));
    QTest::keyClicks(&area, QString(100, u'k'));
    QGuiApplication::clipboard()->setText(QString(100, u'p'));
    area.paste();
    area.selectAll();
    QTest::keyClick(&area, Qt::Key_Delete);
    ASSERT_TRUE(area.isEmpty());
    const QString a(40, u'a'), b(40, u'b');
    // About 200 characters of history and 40 new ones, in two paragraphs:
    // over 300 bytes and what the paragraphs cost.
    const qsizetype budget = 300 + 2 * textarea::kBytesPerParagraph;
    textarea::replaceWithinUndoBudget(area, a, budget);
    textarea::replaceWithinUndoBudget(area, b, budget);
    EXPECT_EQ(undoAll(area), (QStringList{a, QString()}));
}

// A large text built away is held twice: in its document and as the whole
// text kept with it, which text() answers with. Both count, the text once
// however often it is read.
TEST(UndoBudget, TheWholeTextKeptWithADocumentCounts)
{
    MainTextArea area;
    const qsizetype empty = area.heldBytes();
    const QString text = builtAwayText(QStringLiteral("wiersz "));
    area.replaceText(text, textarea::kUndoBudgetBytes);
    ASSERT_TRUE(QTest::qWaitFor([&area] { return !area.isBusy(); }, 120000)) << "the text was never shown";
    ASSERT_TRUE(area.text() == text);
    const qsizetype expected = empty + textarea::heldBytes(*area.document()) + text.size() * qsizetype(sizeof(QChar));
    EXPECT_EQ(area.heldBytes(), expected);
    const QString readAgain = area.text();
    EXPECT_EQ(area.heldBytes(), expected);
}

} // namespace
