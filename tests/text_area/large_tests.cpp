// Large texts in place of the whole text, and large pastes: built away from
// the UI thread and shown whole, with Undo and Redo between the texts.
#include "text_area/MainTextArea.h"
#include "text_area/TextChanges.h"
#include "text_area/TextAreaChunks.h"
#include "text_area/TextWhenAsked.h"
#include "text_area/UndoBudget.h"
#include "tests/support/BusyPool.h"
#include "tests/support/TestEnv.h"
#include "text_area_support.h"
#include "platform/ThreadHandOver.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace textarea;

// The toolkit's table of hooks, which tools that watch a program's objects
// set: it calls them as each object is made and as it goes.
QT_BEGIN_NAMESPACE
extern Q_DECL_IMPORT quintptr qtHookData[];
QT_END_NAMESPACE

namespace {

// The plain editor's text with its hard spaces, line ends as line feeds.
QString plainText(const QPlainTextEdit &edit)
{
    return edit.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

// Many short lines with hard spaces, a non-breaking hyphen, marks and a
// character outside the basic plane, and one paragraph long enough to be
// held in pieces.
QString largeText(unsigned seed)
{
    std::mt19937 random(seed);
    QString text;
    for (int line = 0; line < 9000; ++line)
        text += sampleText(random, 1 + int(random() % 6)) + u'\n';
    text += sampleText(random, 20000);
    return text;
}

// The documents alive among the objects made while one is in scope, on any
// thread. Counted only while no other thread makes or drops one.
class LiveDocuments {
public:
    LiveDocuments()
    {
        qtHookData[kAddObject] = reinterpret_cast<quintptr>(&added);
        qtHookData[kRemoveObject] = reinterpret_cast<quintptr>(&removed);
    }
    ~LiveDocuments()
    {
        qtHookData[kAddObject] = 0;
        qtHookData[kRemoveObject] = 0;
        const std::lock_guard locked(s_lock);
        s_alive.clear();
    }
    LiveDocuments(const LiveDocuments &) = delete;
    LiveDocuments &operator=(const LiveDocuments &) = delete;

    int count() const
    {
        const std::lock_guard locked(s_lock);
        int documents = 0;
        for (QObject *object : s_alive)
            documents += qobject_cast<QTextDocument *>(object) != nullptr;
        return documents;
    }

private:
    static constexpr int kAddObject = 3, kRemoveObject = 4;
    static void added(QObject *object)
    {
        const std::lock_guard locked(s_lock);
        s_alive.insert(object);
    }
    static void removed(QObject *object)
    {
        const std::lock_guard locked(s_lock);
        s_alive.erase(object);
    }
    static inline std::mutex s_lock;
    static inline std::unordered_set<QObject *> s_alive;
};

// Every build under way has ended, and what it handed over has arrived.
void settleBuilds()
{
    ASSERT_TRUE(platform::workPool()->waitForDone(120000)) << "a build never ended";
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void waitForBuild(MainTextArea &area)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBuilding(); }, 120000)) << "the text was never shown";
}

// A text kept alone is built again before it is shown.
void undo(MainTextArea &area)
{
    area.undo();
    QApplication::processEvents();
    waitForBuild(area);
}

void redo(MainTextArea &area)
{
    area.redo();
    QApplication::processEvents();
    waitForBuild(area);
}

// The area, with what it offers other programs of its selection as the
// selection is made (the primary selection, which the offscreen platform
// has no place for).
class OfferingArea : public MainTextArea {
public:
    std::unique_ptr<QMimeData> offered() const { return std::unique_ptr<QMimeData>(createMimeDataFromSelection()); }
    // The context menu as the area shows it.
    std::unique_ptr<QMenu> menu() { return std::unique_ptr<QMenu>(contextMenu(QPoint())); }
    using MainTextArea::setChunkSizes;
};

class LargeText : public ::testing::Test {
protected:
    LargeText()
    {
        area.resize(500, 300);
        area.show();
    }

    void replace(const QString &text, qsizetype budget = textarea::kUndoBudgetBytes)
    {
        textarea::replaceWithinUndoBudget(area, text, budget);
        waitForBuild(area);
    }

    OfferingArea area;
};

// Whatever the sizes, the new text is shown exactly, Undo brings the one
// before back exactly and Redo the new one again; the text before keeps its
// own history behind it.
TEST_F(LargeText, ComesWholeAndUndoWalksBackExactly)
{
    const QString large = largeText(1), other = largeText(2);
    const QString small = QStringLiteral("w\u00A0domu i\u00A0Wi\u2011Fi");
    struct Case {
        const char *name;
        QString before;
        QString after;
    };
    const Case cases[] = {
        {"small to large", small, large},
        {"large to small", large, small},
        {"large to large", large, other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        area.setText(QString());
        area.document()->clearUndoRedoStacks();
        replace(c.before);
        ASSERT_EQ(area.text(), c.before);
        // Typed apart from where the text went in, a step of its own.
        area.moveCursor(QTextCursor::Start);
        QTest::keyClicks(&area, QStringLiteral("xy"));
        const QString typed = area.text();
        replace(c.after);
        EXPECT_EQ(area.text(), c.after);
        EXPECT_TRUE(area.document()->isUndoAvailable());
        undo(area);
        EXPECT_EQ(area.text(), typed);
        redo(area);
        EXPECT_EQ(area.text(), c.after);
        undo(area);
        // The typing before the new text, then the text before it.
        while (area.text() == typed && area.document()->isUndoAvailable())
            undo(area);
        EXPECT_EQ(area.text(), c.before);
    }
}

// A paragraph held in pieces comes back as one line of the text; the pieces
// keep within their bounds, so typing in them stays quick, and go the
// paragraph's way, which the short paragraphs after it do not take on.
TEST_F(LargeText, ALongParagraphIsHeldInPieces)
{
    // The second goes in in several parts, one cut between the halves of a
    // character outside the basic plane unless kept whole; in the third a
    // right-to-left one comes before many short lines.
    std::mt19937 random(4);
    QString rightToLeftFirst = QStringLiteral("שלום ") + sampleText(random, 20000, true) + u'\n';
    for (int line = 0; line < 9000; ++line)
        rightToLeftFirst += sampleText(random, 1 + int(random() % 6)) + u'\n';
    const QString texts[] = {largeText(3), QStringLiteral("a") + QStringLiteral("\U0001F600").repeated(600 * 1024),
                             rightToLeftFirst};
    for (const QString &large : texts) {
        replace(large);
        ASSERT_EQ(area.text(), large);
        EXPECT_GT(area.document()->blockCount(), large.count(u'\n') + 1);
        for (QTextBlock block = area.document()->firstBlock(); block.isValid(); block = block.next()) {
            ASSERT_LE(block.length() - 1, 2 * textarea::kChunkSize);
            const bool piece = textarea::isSoftBreak(block) || textarea::isSoftBreak(block.next());
            ASSERT_EQ(block.blockFormat().hasProperty(QTextFormat::LayoutDirection), piece) << block.position();
        }
    }
    const QTextBlock first = area.document()->firstBlock();
    EXPECT_EQ(first.blockFormat().layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(textarea::isSoftBreak(first.next()));
}

// An edit after Undo ends what Redo could bring back: the newer text and
// the document holding it go.
TEST_F(LargeText, AnEditAfterUndoDropsTheNewerText)
{
    area.setText(QStringLiteral("przed"));
    const qsizetype before = area.heldBytes();
    replace(largeText(4));
    EXPECT_GT(area.heldBytes(), before + 9000 * textarea::kBytesPerParagraph);
    undo(area);
    ASSERT_EQ(area.text(), QStringLiteral("przed"));
    QTest::keyClicks(&area, QStringLiteral("!"));
    EXPECT_FALSE(area.document()->isRedoAvailable());
    redo(area);
    EXPECT_EQ(area.text(), QStringLiteral("przed!"));
    EXPECT_LT(area.heldBytes(), before + 1000);
}

// A newer text waits for one still being built: both are shown in turn,
// each a step of Undo.
TEST_F(LargeText, ANewerTextWaitsForOneBeingBuilt)
{
    const QString large = largeText(5);
    area.setText(QStringLiteral("przed"));
    textarea::replaceWithinUndoBudget(area, large);
    EXPECT_TRUE(area.isBuilding());
    EXPECT_EQ(area.text(), QStringLiteral("przed")) << "the area shows what it showed meanwhile";
    textarea::replaceWithinUndoBudget(area, QStringLiteral("nowszy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBusy(); }, 120000));
    // Every build has ended, and anything it sent has arrived.
    settleBuilds();
    EXPECT_FALSE(area.isBuilding());
    EXPECT_EQ(area.text(), QStringLiteral("nowszy"));
    undo(area);
    EXPECT_EQ(area.text(), large);
    undo(area);
    EXPECT_EQ(area.text(), QStringLiteral("przed"));
    redo(area);
    EXPECT_EQ(area.text(), large);
    redo(area);
    EXPECT_EQ(area.text(), QStringLiteral("nowszy"));
}

// Over the budget, the history goes and the large text before stays the
// one step back; once a later step takes its place, it is let go.
TEST_F(LargeText, TheBudgetCountsTheParagraphsHeld)
{
    const QString large = largeText(6);
    // Room for the large text and a short one before it, no more.
    const qsizetype budget = textarea::bytesToHold(large) + 2 * textarea::kBytesPerParagraph;
    area.setText(QStringLiteral("przed"));
    replace(large, budget);
    replace(QStringLiteral("pierwszy"), budget);
    undo(area);
    EXPECT_EQ(area.text(), large);
    redo(area);
    // The large text no longer shown is held as text alone.
    replace(QStringLiteral("drugi"), budget);
    EXPECT_LT(area.heldBytes(), 2 * large.size() + 64 * 1024);
    undo(area);
    EXPECT_EQ(area.text(), QStringLiteral("pierwszy"));
    undo(area);
    EXPECT_EQ(area.text(), large);
    EXPECT_FALSE(area.document()->isUndoAvailable());
}

// Over the budget, the large text before is kept as text alone and built
// again when Undo takes the step back to it: the same text, the cursor
// where the plain editor's Undo leaves it, and Undo and Redo going on from
// it as from the document it was in, at every step held as one document
// with its text and the text kept alone, packed in UTF-8 on a pooled
// thread soon after.
TEST_F(LargeText, TheTextBeforeKeptAloneComesBackAsItWas)
{
    const QString first = largeText(10), second = largeText(11);
    const qsizetype budget = textarea::bytesToHold(first) + textarea::bytesToHold(second) / 2;
    area.setText(QStringLiteral("przed"));
    replace(first, budget);
    const int anchors[] = {100, area.document()->characterCount() - 700};
    for (const int anchor : anchors) {
        SCOPED_TRACE(anchor);
        area.document()->clearUndoRedoStacks();
        if (area.text() != first)
            replace(first, budget);
        QTextCursor selection = area.textCursor();
        selection.setPosition(anchor);
        selection.setPosition(anchor + 300, QTextCursor::KeepAnchor);
        area.setTextCursor(selection);
        replace(second, budget);
        // The shown text's document and the whole text kept with it, and
        // the text before, kept alone.
        const auto held = [this](const QString &shown, const QString &alone) {
            const qsizetype bytes = textarea::heldBytes(*area.document()) + 2 * shown.size() + alone.toUtf8().size();
            return QTest::qWaitFor([&] { return area.heldBytes() == bytes; }, 10000);
        };
        EXPECT_TRUE(held(second, first)) << area.heldBytes();
        undo(area);
        ASSERT_EQ(area.text(), first);
        // The cursor where the plain editor's Undo of a whole new text
        // leaves it: at the end of the text it brings back.
        EXPECT_FALSE(area.textCursor().hasSelection());
        EXPECT_EQ(area.textCursor().position(), area.document()->characterCount() - 1);
        EXPECT_TRUE(held(first, second)) << area.heldBytes();
        EXPECT_FALSE(area.document()->isUndoAvailable());
        redo(area);
        ASSERT_EQ(area.text(), second);
        undo(area);
        ASSERT_EQ(area.text(), first);
        // Typing ends what Redo could bring.
        QTest::keyClicks(&area, QStringLiteral("x"));
        EXPECT_FALSE(area.document()->isRedoAvailable());
        redo(area);
        EXPECT_EQ(area.text(), first + QStringLiteral("x"));
        undo(area);
        EXPECT_EQ(area.text(), first);
    }
}

// A large paste takes the selection's place, the cursor after it, in one
// step of Undo; text typed right after it, within its line, goes into that
// step, as into the plain editor's paste. Whatever its line ends (as other
// programs' clipboards hold them), the text has line feeds.
TEST_F(LargeText, ALargePasteTakesTheSelectionsPlace)
{
    const QString large = largeText(7);
    const struct {
        const char *name;
        QString lineEnd;
    } kinds[] = {
        {"line feeds", QStringLiteral("\n")},
        {"carriage returns and line feeds", QStringLiteral("\r\n")},
        {"carriage returns", QStringLiteral("\r")},
        {"paragraph separators", QStringLiteral("\u2029")},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        area.setText(QStringLiteral("początek środek koniec"));
        QTextCursor cursor = area.textCursor();
        cursor.setPosition(9);
        cursor.setPosition(16, QTextCursor::KeepAnchor);
        area.setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(QString(large).replace(u'\n', kind.lineEnd));
        area.paste();
        waitForBuild(area);
        EXPECT_EQ(area.text(), QStringLiteral("początek ") + large + QStringLiteral("koniec"));
        QTest::keyClicks(&area, QStringLiteral("|"));
        EXPECT_EQ(area.text(), QStringLiteral("początek ") + large + QStringLiteral("|koniec"));
        undo(area);
        EXPECT_EQ(area.text(), QStringLiteral("początek środek koniec"));
    }
}

// A large paste into a text far larger than itself goes into the document
// shown, over turns of the event loop, not built whole: the same text as the
// plain editor's paste, its long paragraph in pieces within their bounds,
// the cursor after it, and one step that Undo takes back and Redo brings
// again, each leaving the cursor where the plain editor's does.
TEST_F(LargeText, ALargePasteIntoALargeTextGoesInSlices)
{
    std::mt19937 random(12);
    QString before;
    for (int line = 0; line < 100000; ++line)
        before += sampleText(random, 1 + int(random() % 6)) + u'\n';
    // Lines, a paragraph cut in pieces between them and one at the end,
    // right to left, after a carriage return and line feed.
    QString pasted;
    for (int line = 0; line < 5000; ++line)
        pasted += sampleText(random, 1 + int(random() % 6)) + u'\n';
    pasted += sampleText(random, 20000) + u'\n';
    for (int line = 0; line < 3000; ++line)
        pasted += sampleText(random, 1 + int(random() % 6)) + u'\n';
    pasted += QStringLiteral("koniec\r\n") + sampleText(random, 15000, true);
    QPlainTextEdit plain;
    plain.setPlainText(before);
    const struct {
        const char *name;
        int from;
        int to;
    } places[] = {
        {"at the end", int(before.size()), int(before.size())},
        {"in place of a selection mid-line", 1001, 1040},
        {"at the very start", 0, 0},
    };
    for (const auto &place : places) {
        SCOPED_TRACE(place.name);
        // A document of its own each time: its history's count of what it
        // holds would otherwise take it over the undo budget, where a text
        // whose history holds much is built anew whole.
        replace(before);
        for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
            QTextCursor cursor(edit->document());
            cursor.setPosition(place.to);
            cursor.setPosition(place.from, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
        }
        QGuiApplication::clipboard()->setText(pasted);
        plain.paste();
        area.paste();
        EXPECT_FALSE(area.isBuilding());
        EXPECT_TRUE(area.isBusy());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBusy(); }, 120000));
        const QString after = plainText(plain);
        ASSERT_TRUE(area.text() == after);
        EXPECT_EQ(textarea::textPosition(area.document(), area.textCursor().position()), plain.textCursor().position());
        EXPECT_FALSE(area.textCursor().hasSelection());
        for (QTextBlock block = area.document()->firstBlock(); block.isValid(); block = block.next()) {
            ASSERT_LE(block.length() - 1, 2 * textarea::kChunkSize);
            const bool piece = textarea::isSoftBreak(block) || textarea::isSoftBreak(block.next());
            ASSERT_EQ(block.blockFormat().hasProperty(QTextFormat::LayoutDirection), piece) << block.position();
        }
        for (const bool redo : {false, true}) {
            SCOPED_TRACE(redo ? "Redo" : "Undo");
            redo ? plain.redo() : plain.undo();
            redo ? area.redo() : area.undo();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBusy(); }, 120000));
            EXPECT_TRUE(area.text() == (redo ? after : before));
            EXPECT_EQ(textarea::textPosition(area.document(), area.textCursor().position()),
                      plain.textCursor().position());
        }
        plain.undo();
        undo(area);
        ASSERT_EQ(area.text(), before);
    }
}

// A large selection taken out, by a key, the Edit menu or the context
// menu, or replaced by a paste, a key's text, Return or an input method's
// commit, goes as a whole new text built away from the UI thread: the
// text, the cursor and the clipboard as the plain editor leaves them, and
// Undo brings the text back.
TEST_F(LargeText, ALargeSelectionGoesAsAWholeText)
{
    const QString text = largeText(14);
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [k, modifiers](QPlainTextEdit &e) { QTest::keyClick(&e, k, modifiers); };
    };
    const auto typed = [](Qt::Key k, const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [=](QPlainTextEdit &e) {
            QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
            QApplication::sendEvent(&e, &press);
        };
    };
    const auto contextAction = [](const char *name) {
        return [name](QPlainTextEdit &e) {
            auto *area = dynamic_cast<OfferingArea *>(&e);
            const std::unique_ptr<QMenu> menu = area ? area->menu()
                                                     : std::unique_ptr<QMenu>(e.createStandardContextMenu());
            menu->findChild<QAction *>(QLatin1String(name))->trigger();
        };
    };
    const auto command = [](const char *name) {
        return [name](QPlainTextEdit &e) {
            if (qobject_cast<MainTextArea *>(&e))
                QMetaObject::invokeMethod(&e, name);
            else if (qstrcmp(name, "removeSelectedText") == 0)
                e.textCursor().removeSelectedText();
            else
                QMetaObject::invokeMethod(&e, name);
        };
    };
    const struct {
        const char *name;
        std::function<void(QPlainTextEdit &)> act;
    } ways[] = {
        {"Delete", key(Qt::Key_Delete)},
        {"Backspace", key(Qt::Key_Backspace)},
        {"Ctrl+X", key(Qt::Key_X, Qt::ControlModifier)},
        {"Edit > Cut", command("cut")},
        {"Edit > Usuń", command("removeSelectedText")},
        {"a small paste",
         [](QPlainTextEdit &e) {
             QGuiApplication::clipboard()->setText(QStringLiteral("mały"));
             e.paste();
         }},
        {"a letter typed", typed(Qt::Key_Q, QStringLiteral("Q"))},
        {"Tab", typed(Qt::Key_Tab, QStringLiteral("\t"))},
        {"a letter typed with Alt", typed(Qt::Key_Q, QStringLiteral("q"), Qt::AltModifier)},
        {"Return", key(Qt::Key_Return)},
        {"Enter on the keypad", key(Qt::Key_Enter, Qt::KeypadModifier)},
        // Where the plain editor's puts a line separator, the area's puts
        // a line end as Return does.
        {"Shift+Return",
         [](QPlainTextEdit &e) {
             QTest::keyClick(&e, Qt::Key_Return, qobject_cast<MainTextArea *>(&e) ? Qt::ShiftModifier : Qt::NoModifier);
         }},
        {"an input method's commit",
         [](QPlainTextEdit &e) {
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("ąę"));
             QApplication::sendEvent(&e, &commit);
         }},
        {"the context menu's Wytnij", contextAction("edit-cut")},
        {"the context menu's Usuń", contextAction("edit-delete")},
    };
    const struct {
        const char *name;
        int from;
        int back;
    } selections[] = {{"all", 0, 0}, {"all but the ends", 7, 9}};
    QPlainTextEdit plain;
    for (const auto &selection : selections) {
        for (const auto &way : ways) {
            SCOPED_TRACE(std::string(selection.name) + ", " + way.name);
            plain.setPlainText(text);
            replace(text);
            QString clipboards[2];
            int side = 0;
            for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
                QTextCursor cursor(edit->document());
                cursor.setPosition(selection.from);
                cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                cursor.setPosition(cursor.position() - selection.back, QTextCursor::KeepAnchor);
                edit->setTextCursor(cursor);
                QGuiApplication::clipboard()->setText(QStringLiteral("schowek"));
                way.act(*edit);
                clipboards[side++] = QGuiApplication::clipboard()->text();
            }
            EXPECT_TRUE(area.isBuilding()) << "taken out on the UI thread";
            waitForBuild(area);
            const QString after = plainText(plain);
            EXPECT_EQ(area.text(), after);
            // The area's copy keeps the hard spaces, which the editor's makes
            // ordinary ones.
            EXPECT_EQ(clipboards[0].size(), clipboards[1].size());
            EXPECT_TRUE(clipboards[0] == QStringLiteral("schowek") || clipboards[0] == QStringLiteral("mały") ||
                        text.contains(clipboards[0]));
            EXPECT_EQ(area.textCursor().position(), plain.textCursor().position());
            plain.undo();
            undo(area);
            EXPECT_TRUE(area.text() == text);
            EXPECT_EQ(textarea::textPosition(area.document(), area.textCursor().position()),
                      plain.textCursor().position());
            plain.redo();
            redo(area);
            EXPECT_TRUE(area.text() == after);
        }
    }
}

// Keys typed over a large selection one after another, with no wait for
// the new text: the first takes the selection's place, the others wait and
// act in order once it is shown. The text and each step of Undo are the
// plain editor's: the letters one step with the selection's removal, the
// line end and the letter after it a step each.
TEST_F(LargeText, KeysTypedOverALargeSelectionWithoutAWaitActInOrder)
{
    const QString text = largeText(31);
    QPlainTextEdit plain;
    plain.setPlainText(text);
    replace(text);
    for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("QRS"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("T"));
        EXPECT_TRUE(edit != &area || area.isBusy()) << "the selection taken out on the UI thread";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBusy(); }, 120000));
    EXPECT_EQ(area.text(), QStringLiteral("QRS\nT"));
    EXPECT_EQ(plainText(plain), QStringLiteral("QRS\nT"));
    int steps = 0;
    for (; plain.document()->isUndoAvailable(); ++steps) {
        plain.undo();
        undo(area);
        ASSERT_TRUE(area.text() == plainText(plain)) << "Undo " << steps + 1;
        EXPECT_EQ(textarea::textPosition(area.document(), area.textCursor().position()), plain.textCursor().position())
            << "Undo " << steps + 1;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(area.text() == text);
}

// A large selection is offered as the characters selected, with their hard
// spaces, across a long paragraph held in pieces too, and stays as it was
// when offered whatever is done to the text after.
TEST_F(LargeText, ALargeSelectionIsOfferedAsSelected)
{
    const QString text = largeText(21);
    replace(text);
    const struct {
        const char *name;
        int from;
        int back;
    } selections[] = {{"all", 0, 0}, {"into the long paragraph", 11, 5000}, {"across its pieces", 4000, 7}};
    for (const auto &selection : selections) {
        SCOPED_TRACE(selection.name);
        QTextCursor cursor(area.document());
        cursor.setPosition(selection.from);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.setPosition(cursor.position() - selection.back, QTextCursor::KeepAnchor);
        area.setTextCursor(cursor);
        const QString selected = area.selectedText();
        ASSERT_TRUE(text.contains(selected));
        const std::unique_ptr<QMimeData> offered = area.offered();
        ASSERT_NE(dynamic_cast<textarea::TextWhenAsked *>(offered.get()), nullptr) << "made when offered";
        area.moveCursor(QTextCursor::Start);
        QTest::keyClicks(&area, QStringLiteral("nowe "));
        EXPECT_TRUE(offered->hasText());
        EXPECT_TRUE(offered->text() == selected);
        EXPECT_EQ(QString::fromUtf8(offered->data(QStringLiteral("text/plain"))), selected);
        undo(area);
        ASSERT_TRUE(area.text() == text);
    }
}

// A Ctrl+C of a large selection puts what makes its text on the clipboard
// and makes nothing. Asked for later, by a paste in the area (given after
// the copy, or waiting with it) or by a read of the clipboard, it is the
// text as selected, whatever was typed since.
TEST_F(LargeText, ACopyOfALargeSelectionIsMadeOnlyWhenAskedFor)
{
    const QString text = largeText(22);
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "pasted while inputs wait" : "pasted after the copy");
        replace(text);
        QTextCursor cursor(area.document());
        cursor.setPosition(3);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        area.setTextCursor(cursor);
        const QString selected = area.selectedText();
        ASSERT_TRUE(selected == text.mid(3));
        if (waiting)
            area.hold();
        QTest::keyClick(&area, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(&area, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(&area, QStringLiteral("nowe "));
        QTest::keyClick(&area, Qt::Key_End, Qt::ControlModifier);
        if (!waiting) {
            const auto *copied = dynamic_cast<const textarea::TextWhenAsked *>(clipboard->mimeData());
            ASSERT_NE(copied, nullptr) << "the copy is made";
            EXPECT_FALSE(copied->madeText().isAsked()) << "the copy made its text";
        }
        QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
        if (waiting)
            area.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBusy(); }, 120000)) << "the paste never ended";
        EXPECT_TRUE(area.text() == QStringLiteral("nowe ") + text + selected) << "the paste is not the copy";
        EXPECT_TRUE(clipboard->text() == selected);
        EXPECT_TRUE(clipboard->mimeData()->data(QStringLiteral("text/plain")) == selected.toUtf8());
    }
}

// The same large selection offered again with nothing changed since (the
// copy of what the primary selection offers) shares what makes its text,
// made once for both; after a change to the text, even one that leaves the
// selection where it was, it is offered anew, as it stands.
TEST_F(LargeText, TheSameSelectionOfferedAgainSharesItsTextTillTheTextChanges)
{
    const QString text = largeText(23);
    const struct {
        const char *name;
        std::function<void()> between;
        bool shared;
    } cases[] = {
        {"nothing between", [] {}, true},
        {"a letter of it replaced",
         [&] {
             QTextCursor letter(area.document());
             letter.setPosition(5);
             letter.setPosition(6, QTextCursor::KeepAnchor);
             letter.insertText(QStringLiteral("Q"));
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        replace(text);
        QTextCursor cursor(area.document());
        cursor.setPosition(3);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        area.setTextCursor(cursor);
        const std::unique_ptr<QMimeData> first = area.offered();
        ASSERT_NE(dynamic_cast<textarea::TextWhenAsked *>(first.get()), nullptr);
        EXPECT_TRUE(first->text() == text.mid(3));
        c.between();
        const std::unique_ptr<QMimeData> again = area.offered();
        const auto *offer = dynamic_cast<textarea::TextWhenAsked *>(again.get());
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(offer->madeText().isAsked(), c.shared);
        EXPECT_TRUE(again->text() == area.selectedText());
    }
}

// The text offered, asked for again and again, on several threads at once,
// in both forms the toolkit asks for, is made once, and its UTF-8 once:
// each request is handed the same bytes. What its maker throws is thrown to
// each that asks of the text made once; asked for as the toolkit asks, it is
// no text, the format is offered no more, and nothing is thrown.
TEST(TextWhenAsked, IsMadeOnceAndItsBytesAreShared)
{
    const QString text = QStringLiteral(
                             "za\u017C\u00F3\u0142\u0107\u00A0g\u0119\u015Bl\u0105 ja\u017A\u0144 \U0001F600\n")
                             .repeated(20000);
    std::atomic<int> made = 0;
    textarea::TextWhenAsked offered([&] {
        ++made;
        return text;
    });
    const QString plain = QStringLiteral("text/plain");
    std::vector<QByteArray> bytes(6);
    std::vector<std::thread> readers;
    for (std::size_t i = 1; i < bytes.size(); ++i)
        readers.emplace_back([&, i] { bytes[i] = offered.data(plain); });
    bytes[0] = offered.data(plain);
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_TRUE(offered.text() == text);
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(bytes[0], text.toUtf8());
    for (const QByteArray &each : bytes)
        EXPECT_EQ(each.constData(), bytes[0].constData()) << "the bytes are made again";
    EXPECT_EQ(offered.data(plain).constData(), bytes[0].constData());

    int tries = 0;
    const textarea::TextMadeOnce failing([&]() -> QString {
        ++tries;
        throw std::bad_alloc();
    });
    EXPECT_THROW(failing.utf8(), std::bad_alloc);
    EXPECT_THROW(failing.text(), std::bad_alloc);
    EXPECT_EQ(tries, 1);

    textarea::TextWhenAsked unmade([]() -> QString { throw std::bad_alloc(); });
    ASSERT_TRUE(unmade.hasText());
    QByteArray read;
    EXPECT_NO_THROW(read = unmade.data(plain));
    EXPECT_TRUE(read.isEmpty());
    EXPECT_NO_THROW(EXPECT_TRUE(unmade.text().isEmpty()));
    EXPECT_FALSE(unmade.hasText()) << "offered still";
    EXPECT_TRUE(unmade.formats().isEmpty());
}

// The text of a large selection waits for no work on the program's pool,
// whether the pool has one thread or every thread is held (by a long run, by
// reads stalled on another program): asked for by another program, which
// the toolkit answers on the UI thread, at once; and a paste of the area's
// own copy goes in, with what is typed after it, without a thread parked on
// it, once a thread is free or another program's read has made the text.
TEST_F(LargeText, ALargeSelectionWaitsForNoWorkQueuedOnThePool)
{
    const QString text = largeText(23);
    replace(text);
    QClipboard *clipboard = QGuiApplication::clipboard();
    QThreadPool *pool = platform::workPool();
    const int threads = pool->maxThreadCount();
    const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    enum class Read { None, Clipboard, Primary };
    const struct {
        const char *name;
        int threads;
        bool held;
    } pools[] = {{"one thread", 1, false}, {"one thread, held", 1, true}, {"every thread held", threads, true}};
    for (const auto &each : pools) {
        for (const Read read : {Read::None, Read::Clipboard, Read::Primary}) {
            SCOPED_TRACE(std::string(each.name) + (read == Read::None        ? ", nothing read"
                                                   : read == Read::Clipboard ? ", the clipboard read"
                                                                             : ", the primary read"));
            pool->setMaxThreadCount(each.threads);
            area.selectAll();
            const std::unique_ptr<QMimeData> offered = area.offered();
            QTest::keyClick(&area, Qt::Key_C, Qt::ControlModifier);
            ASSERT_NE(dynamic_cast<const textarea::TextWhenAsked *>(clipboard->mimeData()), nullptr);
            std::optional<BusyPool> busy;
            if (each.held) {
                busy.emplace();
                ASSERT_TRUE(testenv::waitFor([&] { return busy->holdsAll(); }, 60000));
                busy->letGoIn(std::chrono::seconds(10));
            }
            area.moveCursor(QTextCursor::End);
            QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClicks(&area, QStringLiteral("Z"));
            if (read == Read::None && busy) {
                busy->letGo();
            } else if (read != Read::None) {
                const QMimeData *asked = read == Read::Clipboard ? clipboard->mimeData() : offered.get();
                EXPECT_TRUE(asked->data(QStringLiteral("text/plain")) == text.toUtf8());
                EXPECT_FALSE(busy && busy->wasLetGo()) << "the read waited for the pool";
            }
            ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000)) << "the paste never ended";
            EXPECT_TRUE(area.text() == text + text + u'Z');
            busy.reset();
            replace(text);
        }
    }
}

// Over the budget, the text a large selection was taken out of is kept for
// Undo as text alone. Changed since it was last read, the text kept either
// side is read out of the document as it stands, long paragraphs in pieces
// among it, and the text before is read away from the UI thread: Undo, and
// what the user does right after it, wait for it, and the text and the
// cursor come back as the plain editor brings them. A large paste at the
// start takes the same way.
TEST_F(LargeText, UndoOfALargeRemovalBringsBackATextChangedSinceRead)
{
    std::mt19937 random(15);
    const QString longParagraph = sampleText(random, 20000);
    const QString text = longParagraph + u'\n' + largeText(15);
    const int length = int(text.size());
    const qsizetype shortLines = longParagraph.size() + 1;
    // Line ends among the short lines, some 4,000 lines from either end.
    const int early = int(text.indexOf(u'\n', shortLines + 40000)) + 1;
    const int late = int(text.indexOf(u'\n', shortLines + 120000)) + 1;
    const QString paste = sampleText(random, 60000);
    const struct {
        const char *name;
        int from;
        int to;
        bool paste = false;
    } cases[] = {
        {"all", 0, length},
        {"all but the ends", 7, length - 9},
        {"from one long paragraph into the other", 70000, length - 70000},
        {"most of the short lines and what follows", early, length},
        {"what precedes most of the short lines", 0, late},
        {"a large paste at the start", 0, 0, true},
    };
    QPlainTextEdit plain;
    for (const auto &each : cases) {
        for (const bool readSince : {false, true}) {
            SCOPED_TRACE(std::string(each.name) + (readSince ? ", read since" : ", changed since read"));
            plain.setPlainText(text);
            replace(text, 1);
            QGuiApplication::clipboard()->setText(paste);
            for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
                edit->moveCursor(QTextCursor::Start);
                QTest::keyClick(edit, Qt::Key_Right);
                QTest::keyClick(edit, Qt::Key_X);
                const auto place = [edit, &plain](int at) {
                    return edit == &plain ? at : textarea::movedInText(edit->document(), 0, at, true);
                };
                QTextCursor cursor(edit->document());
                cursor.setPosition(place(each.from));
                cursor.setPosition(place(each.to), QTextCursor::KeepAnchor);
                edit->setTextCursor(cursor);
            }
            ASSERT_GT(textarea::softBreaksBetween(*area.document(), 0, area.document()->characterCount()), 0);
            const QString edited = plainText(plain);
            if (readSince) {
                ASSERT_EQ(area.text(), edited);
            }
            for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain})
                QTest::keyClick(edit, each.paste ? Qt::Key_V : Qt::Key_Delete,
                                each.paste ? Qt::ControlModifier : Qt::NoModifier);
            EXPECT_TRUE(area.isBuilding()) << "taken out on the UI thread";
            waitForBuild(area);
            ASSERT_TRUE(area.text() == plainText(plain));
            EXPECT_EQ(textarea::textPosition(area.document(), area.textCursor().position()),
                      plain.textCursor().position());
            // Typed while Undo waits for the text, after it.
            for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
                QMetaObject::invokeMethod(edit, "undo");
                QTest::keyClicks(edit, QStringLiteral("ab"));
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBusy(); }, 120000)) << "Undo never ended";
            EXPECT_TRUE(area.text() == plainText(plain));
            EXPECT_EQ(textarea::textPosition(area.document(), area.textCursor().position()),
                      plain.textCursor().position());
            // Undo of what was typed leaves the text that came back.
            plain.undo();
            undo(area);
            EXPECT_TRUE(area.text() == edited);
        }
    }
}

// A text changed by a few edits since it was built: a large selection taken
// out is made of the text built and those edits away from the UI thread,
// and the text, the cursor and Undo are the plain editor's, within the
// budget or over it, whichever edits came in between; in short lines, and
// in long ones held in pieces, which the edits cut and join again.
TEST_F(LargeText, ALargeRemovalAfterAFewEditsLeavesThePlainEditorsText)
{
    std::mt19937 random(16);
    QString shortLines, longLines;
    for (int line = 0; line < 9000; ++line)
        shortLines += sampleText(random, 1 + int(random() % 6)) + u'\n';
    for (int line = 0; line < 80; ++line)
        longLines += sampleText(random, 1500) + u'\n';
    // The document position of a place in the text: the area's leaves out
    // the soft breaks between the pieces of a long line.
    const auto place = [](QPlainTextEdit &e, int at) {
        return qobject_cast<MainTextArea *>(&e) ? textarea::movedInText(e.document(), 0, at, true) : at;
    };
    const auto at = [&](QPlainTextEdit &e, int position) {
        QTextCursor cursor = e.textCursor();
        cursor.setPosition(place(e, position));
        e.setTextCursor(cursor);
    };
    // Each edit, and whether the changes it makes are kept (not too many).
    const struct {
        const char *name;
        std::function<void(QPlainTextEdit &)> edit;
        bool kept = true;
    } edits[] = {
        {"a letter at the start", [](QPlainTextEdit &e) { QTest::keyClick(&e, Qt::Key_X); }},
        {"a word typed and two letters taken back",
         [&](QPlainTextEdit &e) {
             at(e, 5000);
             QTest::keyClicks(&e, QStringLiteral("slowo"));
             QTest::keyClick(&e, Qt::Key_Backspace);
             QTest::keyClick(&e, Qt::Key_Backspace);
         }},
        {"a line end typed and one deleted",
         [&](QPlainTextEdit &e) {
             at(e, 300);
             QTest::keyClick(&e, Qt::Key_Return);
             at(e, int(textarea::readDocument(*e.document()).text().indexOf(u'\n', 20000)));
             QTest::keyClick(&e, Qt::Key_Delete);
         }},
        {"a small paste in place of a selection",
         [&](QPlainTextEdit &e) {
             QTextCursor cursor = e.textCursor();
             cursor.setPosition(place(e, 100));
             cursor.setPosition(place(e, 130), QTextCursor::KeepAnchor);
             e.setTextCursor(cursor);
             QGuiApplication::clipboard()->setText(QStringLiteral("wklejka\nz\u00A0linią"));
             QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
         }},
        {"a letter typed and taken back by Undo",
         [&](QPlainTextEdit &e) {
             at(e, 40);
             QTest::keyClick(&e, Qt::Key_Q);
             QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
         }},
        {"letters typed in more places than are kept",
         [&](QPlainTextEdit &e) {
             for (int i = 0; i < int(textarea::TextChanges::kMostChanges) + 16; ++i) {
                 at(e, 1000 + i * 37);
                 QTest::keyClick(&e, Qt::Key_W);
             }
         },
         false},
    };
    const struct {
        const char *name;
        const QString &text;
    } texts[] = {{"short lines", shortLines}, {"long lines", longLines}};
    QPlainTextEdit plain;
    for (const auto &[kind, text] : texts) {
        // Long lines in pieces of a thousand characters, which the plain
        // editor lays out whole as they change at little cost.
        if (text == longLines)
            area.setChunkSizes(4000, 1000);
        for (const qsizetype budget : {qsizetype(1), textarea::kUndoBudgetBytes}) {
            for (const auto &each : edits) {
                for (const bool all : {false, true}) {
                    SCOPED_TRACE(std::string(kind) + ", " + each.name +
                                 (all ? ", all taken out" : ", the second half taken out") +
                                 (budget == 1 ? ", over the budget" : ""));
                    plain.setPlainText(text);
                    plain.moveCursor(QTextCursor::Start);
                    replace(text, budget);
                    area.moveCursor(QTextCursor::Start);
                    for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
                        each.edit(*edit);
                        ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBusy(); }, 120000));
                    }
                    for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
                        QTextCursor cursor(edit->document());
                        cursor.setPosition(place(*edit, all ? 0 : plain.document()->characterCount() / 2));
                        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                        edit->setTextCursor(cursor);
                    }
                    if (text == longLines) {
                        ASSERT_GT(textarea::softBreaksBetween(*area.document(), 0, area.document()->characterCount()),
                                  0);
                    }
                    const QString edited = plainText(plain);
                    // The selection offered is made when asked for, as it was when
                    // offered: from the text known and the changes kept, or, where
                    // not all are kept, from the text read once then. Not offered,
                    // the text is read for the removal (as where no selection is
                    // offered to other programs).
                    const bool offer = each.kept || !all;
                    const std::unique_ptr<QMimeData> offered = offer ? area.offered() : nullptr;
                    if (offer) {
                        EXPECT_NE(dynamic_cast<textarea::TextWhenAsked *>(offered.get()), nullptr);
                    }
                    for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain})
                        QTest::keyClick(edit, Qt::Key_Delete);
                    EXPECT_TRUE(area.isBuilding()) << "taken out on the UI thread";
                    waitForBuild(area);
                    ASSERT_TRUE(area.text() == plainText(plain));
                    const int selected = int(edited.size() - plainText(plain).size());
                    if (offer) {
                        EXPECT_TRUE(offered->text() == edited.right(selected))
                            << "the selection offered is not as selected";
                    }
                    EXPECT_EQ(textarea::textPosition(area.document(), area.textCursor().position()),
                              plain.textCursor().position());
                    plain.undo();
                    undo(area);
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBusy(); }, 120000)) << "Undo never ended";
                    EXPECT_TRUE(area.text() == edited);
                    EXPECT_EQ(textarea::textPosition(area.document(), area.textCursor().position()),
                              plain.textCursor().position());
                }
            }
        }
    }
}

// The area may go while a text is being built, with documents behind Undo
// and Redo: the build, not waited for, ends on its own, and no document is
// left, neither on the worker nor on its way to the area.
TEST(LargeTextEnd, AnAreaGoneWhileBuildingLeavesNothingBehind)
{
    const LiveDocuments documents;
    auto area = std::make_unique<MainTextArea>();
    area->setText(QStringLiteral("przed"));
    textarea::replaceWithinUndoBudget(*area, largeText(8));
    waitForBuild(*area);
    textarea::replaceWithinUndoBudget(*area, QStringLiteral("po"));
    waitForBuild(*area);
    undo(*area);
    ASSERT_EQ(area->text(), largeText(8));
    textarea::replaceWithinUndoBudget(*area, largeText(9));
    ASSERT_TRUE(area->isBuilding());
    area.reset();
    settleBuilds();
    EXPECT_EQ(documents.count(), 0);
}

} // namespace
