// What the user does while a large text is built or converted away from the
// UI thread: every input waits and then acts, in the order given, on the
// text as it stands once what came before is in. The area against a plain
// text edit given the same inputs at once: the same text and cursor, and
// Undo and Redo through the same texts.
#include "text_area/MainTextArea.h"
#include "text_area/TextAreaBuild.h"
#include "text_area/TextAreaChunks.h"
#include "text_area/UndoBudget.h"
#include "text_area_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace textarea;

namespace {

const QString kSmall = QStringLiteral("Ala ma kota\nw domu");

QString plainText(const QPlainTextEdit &edit)
{
    QString text = edit.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString textOf(QPlainTextEdit &edit)
{
    if (auto *area = qobject_cast<MainTextArea *>(&edit))
        return area->text();
    return plainText(edit);
}

// The cursor's anchor and position in the text (soft breaks left out).
std::pair<int, int> cursorOf(QPlainTextEdit &edit)
{
    const QTextCursor cursor = edit.textCursor();
    if (qobject_cast<MainTextArea *>(&edit))
        return {textarea::textPosition(edit.document(), cursor.anchor()),
                textarea::textPosition(edit.document(), cursor.position())};
    return {cursor.anchor(), cursor.position()};
}

// The whole text replaced in one step of its own: the plain edit would run
// text typed next into it, were its last change the text put in.
void replaceWhole(QPlainTextEdit &edit, const QString &text)
{
    if (auto *area = qobject_cast<MainTextArea *>(&edit)) {
        textarea::replaceWithinUndoBudget(*area, text);
        return;
    }
    QTextCursor cursor(edit.document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.setBlockFormat(cursor.blockFormat());
    cursor.endEditBlock();
}

// An Edit menu command, called by name as the menu bar calls it.
void menu(QPlainTextEdit &edit, const char *command)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&edit, command)) << command;
}

void key(QPlainTextEdit &edit, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&edit, k, modifiers);
}

void paste(QPlainTextEdit &edit, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    key(edit, Qt::Key_V, Qt::ControlModifier);
}

void waitIdle(QPlainTextEdit &edit)
{
    if (auto *area = qobject_cast<MainTextArea *>(&edit)) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !area->isBusy(); }, 120000)) << "the text was never shown";
    }
    QApplication::processEvents();
}

void undoOrRedo(QPlainTextEdit &edit, bool redo)
{
    redo ? edit.redo() : edit.undo();
    waitIdle(edit);
}

using Input = std::function<void(QPlainTextEdit &)>;

// A large text being put in: the build each row is given while it runs.
struct Build {
    const char *name;
    QString before;
    // Starts the build; on the plain edit, does the same at once.
    Input start;
    // Ends it on the area, for a build that waits for something (a
    // conversion).
    std::function<void(MainTextArea &)> end = {};
    // Put into the document shown in slices, not built away.
    bool sliced = false;
};

// The plain edit, copying hard spaces as they are, as the area copies them.
class PlainEdit : public QPlainTextEdit {
protected:
    QMimeData *createMimeDataFromSelection() const override
    {
        auto *data = new QMimeData;
        data->setText(textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
        return data;
    }
};

class Queue : public ::testing::Test {
protected:
    Queue()
    {
        for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
            edit->setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
            edit->resize(500, 300);
            edit->show();
        }
    }

    // The same build and inputs on either side, then the clipboard they
    // leave and the texts each Undo and then each Redo shows.
    void compare(const Build &build, const std::vector<Input> &inputs)
    {
        std::vector<QString> walked[2];
        QString clipboard[2];
        int side = 0;
        for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
            SCOPED_TRACE(side == 0 ? "the area" : "the plain edit");
            QGuiApplication::clipboard()->setText(QStringLiteral("schowek"));
            replaceWhole(*edit, build.before);
            waitIdle(*edit);
            edit->document()->clearUndoRedoStacks();
            // A letter selected backwards: a paste takes its place.
            QTextCursor cursor(edit->document());
            cursor.setPosition(4);
            cursor.setPosition(3, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
            build.start(*edit);
            if (edit == &area && !build.end) {
                ASSERT_TRUE(build.sliced ? area.isBusy() && !area.isBuilding() : area.isBuilding());
            }
            for (const Input &input : inputs)
                input(*edit);
            if (build.end && edit == &area)
                build.end(area);
            waitIdle(*edit);
            walked[side].push_back(textOf(*edit));
            clipboard[side] = QGuiApplication::clipboard()->text();
            ++side;
        }
        EXPECT_EQ(walked[0].back(), walked[1].back());
        EXPECT_EQ(clipboard[0], clipboard[1]);
        EXPECT_EQ(cursorOf(area), cursorOf(plain));
        for (const bool redo : {false, true}) {
            for (int step = 0; redo ? plain.document()->isRedoAvailable() : plain.document()->isUndoAvailable();
                 ++step) {
                SCOPED_TRACE((redo ? "Redo " : "Undo ") + std::to_string(step + 1));
                undoOrRedo(area, redo);
                undoOrRedo(plain, redo);
                ASSERT_EQ(area.text(), plainText(plain));
            }
            EXPECT_EQ(redo ? area.document()->isRedoAvailable() : area.document()->isUndoAvailable(), false)
                << (redo ? "Redo" : "Undo") << " goes on";
        }
    }

    MainTextArea area;
    PlainEdit plainEdit;
    QPlainTextEdit &plain = plainEdit;
};

TEST_F(Queue, EveryInputDuringABuildActsInTurn)
{
    const QString pasted = builtAwayText(QStringLiteral("wklejony "));
    const QString fromOutside = builtAwayText(QStringLiteral("obcy "));
    const QString converted = builtAwayText(QStringLiteral("wynik "));
    const Build builds[] = {
        {"a large paste", kSmall, [&](QPlainTextEdit &e) { paste(e, pasted); }},
        // Undo of the editor's own paste there leaves the cursor at the
        // start of the next paragraph.
        {"a large paste at the start", kSmall,
         [&](QPlainTextEdit &e) {
             e.moveCursor(QTextCursor::Start);
             paste(e, pasted);
         }},
        // Into a text far larger than itself: the slices go in over the
        // turns of the event loop to come, in one step of Undo.
        {"a large paste into a large text",
         builtAwayText(QStringLiteral("tekst ")).repeated(6),
         [&](QPlainTextEdit &e) { paste(e, pasted); },
         {},
         true},
        {"a text from another program", kSmall, [&](QPlainTextEdit &e) { replaceWhole(e, fromOutside); }},
        // A run: the text held while converted, the result put in first
        // once it comes, as the main window does.
        {"a run", builtAwayText(QStringLiteral("tekst ")),
         [&](QPlainTextEdit &e) {
             if (auto *area = qobject_cast<MainTextArea *>(&e))
                 area->hold();
             else
                 replaceWhole(e, converted);
         },
         [&](MainTextArea &area) { area.release([&] { replaceWhole(area, converted); }); }},
    };
    const auto typed = [](const QString &text) { return [text](QPlainTextEdit &e) { QTest::keyClicks(&e, text); }; };
    const auto setClipboard = [](const char *text) {
        return [text](QPlainTextEdit &) { QGuiApplication::clipboard()->setText(QString::fromUtf8(text)); };
    };
    // Each build leaves the cursor after a line feed that ends a word.
    const Input selectBack = [](QPlainTextEdit &e) { key(e, Qt::Key_Left, Qt::ShiftModifier); };
    const struct {
        const char *name;
        std::vector<Input> inputs;
    } rows[] = {
        {"typing", {typed(QStringLiteral("ZZTOP"))}},
        {"an input method's text", {[](QPlainTextEdit &e) {
             QInputMethodEvent event;
             event.setCommitString(QStringLiteral("ąę"));
             QApplication::sendEvent(&e, &event);
         }}},
        {"Backspace and Delete",
         {[](QPlainTextEdit &e) { key(e, Qt::Key_Backspace); }, [](QPlainTextEdit &e) { key(e, Qt::Key_Delete); }}},
        {"a small paste and typing", {[](QPlainTextEdit &e) { paste(e, QStringLiteral("mały")); }, typed("!")}},
        {"the large paste again", {[&](QPlainTextEdit &e) { paste(e, pasted); }, typed("X")}},
        {"Ctrl+A and Delete",
         {[](QPlainTextEdit &e) { key(e, Qt::Key_A, Qt::ControlModifier); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_Delete); }}},
        {"Select all and cut from the menu, then typing",
         {[](QPlainTextEdit &e) { menu(e, "selectAll"); }, [](QPlainTextEdit &e) { menu(e, "cut"); }, typed("po")}},
        {"a selection cut by keys and pasted back",
         {[](QPlainTextEdit &e) { key(e, Qt::Key_Home, Qt::ShiftModifier); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_X, Qt::ControlModifier); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_End, Qt::ControlModifier); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_V, Qt::ControlModifier); }}},
        {"Usuń from the menu",
         {[](QPlainTextEdit &e) { key(e, Qt::Key_Left, Qt::ShiftModifier); },
          [](QPlainTextEdit &e) {
              if (qobject_cast<MainTextArea *>(&e))
                  menu(e, "removeSelectedText");
              else
                  e.textCursor().removeSelectedText();
          }}},
        // A paste takes the clipboard as it is when given, whatever
        // another program copies before its turn.
        {"a paste, then the clipboard changed and typing",
         {[](QPlainTextEdit &e) { paste(e, QStringLiteral("pierwszy")); }, setClipboard("drugi"), typed("h")}},
        {"Paste from the menu, then the clipboard changed and Shift+Insert",
         {[](QPlainTextEdit &e) { menu(e, "paste"); }, setClipboard("drugi"),
          [](QPlainTextEdit &e) { key(e, Qt::Key_Insert, Qt::ShiftModifier); }, setClipboard("trzeci")}},
        {"Undo by keys", {[](QPlainTextEdit &e) { key(e, Qt::Key_Z, Qt::ControlModifier); }}},
        {"typing, then Undo by keys",
         {typed("abc"), [](QPlainTextEdit &e) { key(e, Qt::Key_Z, Qt::ControlModifier); }}},
        {"Undo from the menu, then typing", {[](QPlainTextEdit &e) { menu(e, "undo"); }, typed("d")}},
        {"Undo and Redo by keys, then typing",
         {[](QPlainTextEdit &e) { key(e, Qt::Key_Z, Qt::ControlModifier); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, typed("e")}},
        {"Undo twice and Redo from the menu",
         {typed("f"), [](QPlainTextEdit &e) { menu(e, "undo"); }, [](QPlainTextEdit &e) { menu(e, "undo"); },
          [](QPlainTextEdit &e) { menu(e, "redo"); }}},
        {"a text from another program, then typing",
         {[](QPlainTextEdit &e) { replaceWhole(e, QStringLiteral("obcy tekst")); }, typed("g")}},
        // A copy or cut waiting its turn, and a paste given after it: the
        // paste puts in what the copy copies, though it took the clipboard
        // when given. Another program's copy given after ours stays on the
        // clipboard; a cut that finds nothing in its turn copies nothing.
        {"a selection copied by keys and pasted at the end",
         {selectBack, selectBack, [](QPlainTextEdit &e) { key(e, Qt::Key_C, Qt::ControlModifier); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_End, Qt::ControlModifier); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_V, Qt::ControlModifier); }}},
        {"a selection cut from the menu and pasted back from the menu",
         {selectBack, selectBack, [](QPlainTextEdit &e) { menu(e, "cut"); },
          [](QPlainTextEdit &e) { menu(e, "paste"); }}},
        {"the window's Kopiuj, then Ctrl+V",
         {selectBack, selectBack,
          [](QPlainTextEdit &e) {
              if (auto *area = qobject_cast<MainTextArea *>(&e))
                  area->act([area] { area->copyAllOrSelection(); });
              else
                  e.copy();
          },
          [](QPlainTextEdit &e) { key(e, Qt::Key_V, Qt::ControlModifier); }}},
        {"Copy from the menu, another program's copy, then Ctrl+V",
         {selectBack, selectBack, [](QPlainTextEdit &e) { menu(e, "copy"); }, setClipboard("drugi"),
          [](QPlainTextEdit &e) { key(e, Qt::Key_V, Qt::ControlModifier); }}},
        {"a copy, a cut that finds nothing, Ctrl+V, then another program's copy",
         {selectBack, selectBack, [](QPlainTextEdit &e) { key(e, Qt::Key_C, Qt::ControlModifier); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_Right); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_X, Qt::ControlModifier); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_V, Qt::ControlModifier); }, setClipboard("drugi")}},
        {"a cut that finds nothing, Ctrl+V, then another program's copy",
         {[](QPlainTextEdit &e) { key(e, Qt::Key_X, Qt::ControlModifier); },
          [](QPlainTextEdit &e) { key(e, Qt::Key_V, Qt::ControlModifier); }, setClipboard("drugi")}},
    };
    for (const Build &build : builds) {
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(build.name) + ", " + row.name);
            compare(build, row.inputs);
        }
    }
}

// Undo and Redo around a large text take the plain editor's steps: text
// typed before the text and typed after Undo has taken it back are steps of
// their own, and text typed right after a large paste that ends within a
// line joins the paste's step.
TEST_F(Queue, UndoStepsAroundALargeTextAreThePlainEditors)
{
    const QString pasted = builtAwayText(QStringLiteral("wklejony "));
    const QString withinLine = pasted + QStringLiteral("bez końca");
    const QString fromOutside = builtAwayText(QStringLiteral("obcy "));
    const auto typed = [](const QString &text) { return [text](QPlainTextEdit &e) { QTest::keyClicks(&e, text); }; };
    const Input undoKey = [](QPlainTextEdit &e) { key(e, Qt::Key_Z, Qt::ControlModifier); };
    const struct {
        Build build;
        std::vector<Input> inputs;
    } rows[] = {
        {{"typing, a large paste", kSmall,
          [&](QPlainTextEdit &e) {
              QTest::keyClicks(&e, QStringLiteral("abc"));
              paste(e, pasted);
          }},
         {undoKey, typed(QStringLiteral("d"))}},
        {{"typing, a text from another program", kSmall,
          [&](QPlainTextEdit &e) {
              QTest::keyClicks(&e, QStringLiteral("abc"));
              replaceWhole(e, fromOutside);
          }},
         {undoKey, typed(QStringLiteral("d"))}},
        {{"a large paste that ends within a line", kSmall, [&](QPlainTextEdit &e) { paste(e, withinLine); }},
         {typed(QStringLiteral("d"))}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.build.name);
        compare(row.build, row.inputs);
    }
}

// A drop while a text is built lands, in its turn, where the mouse let it
// go in the text as it stands then.
TEST_F(Queue, ADropDuringABuildLandsInTurn)
{
    area.setText(kSmall);
    paste(area, builtAwayText(QStringLiteral("wklejony ")));
    ASSERT_TRUE(area.isBuilding());
    QMimeData data;
    data.setText(QStringLiteral("upuszczony"));
    const QPoint corner(2, 2);
    for (QEvent::Type type : {QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}) {
        QDropEvent event(corner, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier, type);
        QApplication::sendEvent(area.viewport(), &event);
    }
    waitIdle(area);
    const QString after = area.text();
    const int at = int(after.indexOf(QStringLiteral("upuszczony")));
    EXPECT_GE(at, 0) << "the drop was lost";
    EXPECT_EQ(QString(after).remove(at, 10), kSmall + builtAwayText(QStringLiteral("wklejony ")));
    EXPECT_EQ(cursorOf(area).second, at + 10);
}

// A busy pointer over the text shows that inputs wait.
TEST_F(Queue, APointerShowsTheWait)
{
    area.setText(kSmall);
    area.moveCursor(QTextCursor::End);
    const Qt::CursorShape shape = area.viewport()->cursor().shape();
    area.hold();
    EXPECT_EQ(area.viewport()->cursor().shape(), Qt::BusyCursor);
    QTest::keyClicks(&area, QStringLiteral("x"));
    EXPECT_EQ(area.text(), kSmall);
    area.release();
    EXPECT_EQ(area.viewport()->cursor().shape(), shape);
    EXPECT_EQ(area.text(), kSmall + u'x');
}

// A run, a removal or a text from outside is a step of its own: typing
// after it starts the next step. After a large one, the cursor and the view
// stay where a small one leaves them.
TEST_F(Queue, AWholeTextIsAStepOfItsOwnAndKeepsTheView)
{
    const QString large = builtAwayText(QStringLiteral("wynik "));
    for (const QString &result : {QStringLiteral("w\u00A0domu"), large}) {
        SCOPED_TRACE(result.size());
        for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
            replaceWhole(*edit, QString());
            waitIdle(*edit);
            edit->document()->clearUndoRedoStacks();
            QTest::keyClicks(edit, QStringLiteral("w domu"));
            replaceWhole(*edit, result);
            waitIdle(*edit);
            QTest::keyClicks(edit, QStringLiteral(" koniec"));
        }
        EXPECT_EQ(area.text(), result + QStringLiteral(" koniec"));
        EXPECT_EQ(cursorOf(area), cursorOf(plain));
        undoOrRedo(area, false);
        EXPECT_EQ(area.text(), result) << "Undo took back more than the typing";
    }
    // The view where the text was scrolled to before the result, as the
    // plain edit keeps it.
    for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&area), &plain}) {
        replaceWhole(*edit, builtAwayText(QStringLiteral("tekst ")));
        waitIdle(*edit);
        edit->verticalScrollBar()->setValue(1000);
        replaceWhole(*edit, large);
        waitIdle(*edit);
    }
    EXPECT_EQ(area.verticalScrollBar()->value(), plain.verticalScrollBar()->value());
    EXPECT_EQ(cursorOf(area), cursorOf(plain));
}

// Large pastes one after another keep every step, as the plain editor's
// do, the texts not shown kept as text alone past the budget. Past the
// memory bound the oldest steps go: Undo then walks back through the
// latest pastes in order, and always to the text before the last one.
class BudgetedArea : public MainTextArea {
public:
    using MainTextArea::setHistoryMemoryBound;
    using MainTextArea::setUndoBudget;
};

TEST(QueueBudget, LargePastesKeepEveryStepWithinTheMemoryBound)
{
    const QString text = builtAwayText(QStringLiteral("tekst "));
    const QString pasted = builtAwayText(QStringLiteral("wklejony "));
    constexpr int pastes = 6;
    // What the history holds after each paste with nothing dropped.
    std::vector<qsizetype> held;
    const auto run = [&](qsizetype bound) {
        BudgetedArea area;
        area.resize(500, 300);
        area.show();
        area.setUndoBudget(0);
        area.setHistoryMemoryBound(bound);
        area.replaceText(text);
        waitIdle(area);
        for (int i = 1; i <= pastes; ++i) {
            area.moveCursor(QTextCursor::End);
            paste(area, pasted);
            waitIdle(area);
            if (bound == qsizetype(1) << 40)
                held.push_back(area.heldBytes());
            else {
                // Never less than the text shown and the one before it.
                const qsizetype least = textarea::heldBytes(*area.document()) +
                                        qsizetype(sizeof(QChar)) * (2 * text.size() + (2 * i - 1) * pasted.size());
                EXPECT_LE(area.heldBytes(), std::max(bound, least) + 64 * 1024) << i;
            }
        }
        EXPECT_EQ(area.text(), text + pasted.repeated(pastes));
        // The pastes Undo takes back, newest first, each to the text before it.
        int undone = 0;
        while (area.document()->isUndoAvailable() && undone < pastes) {
            undoOrRedo(area, false);
            ++undone;
            EXPECT_EQ(area.text(), text + pasted.repeated(pastes - undone)) << undone;
        }
        return undone;
    };
    EXPECT_EQ(run(qsizetype(1) << 40), pastes) << "a step dropped within the bound";
    ASSERT_EQ(held.size(), std::size_t(pastes));
    const struct {
        const char *name;
        qsizetype bound;
    } bounds[] = {{"no room but for the last step", 1}, {"room for some steps", held.at(2)}};
    for (const auto &[name, bound] : bounds) {
        SCOPED_TRACE(name);
        const int undone = run(bound);
        EXPECT_GE(undone, 1) << "the last paste is no step of Undo";
        EXPECT_LT(undone, pastes) << "the oldest steps stayed past the bound";
        if (bound == 1) {
            EXPECT_EQ(undone, 1);
        }
    }
}

} // namespace
