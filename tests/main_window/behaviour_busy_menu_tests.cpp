// The Edycja menu and the main text read or set by the program while a
// large paste is being built: the menu shows each command as it will act in
// its turn, a command chosen from it waits its turn and acts (or beeps when
// its turn finds nothing to act on), and the main text given by the program
// meanwhile goes in after the paste, the text read is the one the paste
// leaves.
#include "behaviour_support.h"

#include "app/MainMenuBar.h"
#include "main_window/winMain_p.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTextCursor>

using textarea::MainTextArea;

namespace {

class BusyMenuTest : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        MainMenuBar::showInWindows();
        Show(&main());
        QApplication::setActiveWindow(&main());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
        area().setFocus();
        m_beep = mainwindow::beep;
        mainwindow::beep = [this] { ++beeps; };
    }
    void TearDown() override
    {
        editMenu()->hide();
        mainwindow::beep = m_beep;
        BehaviourTest::TearDown();
    }

    MainTextArea &area() { return main().myTextAreaWidget(); }
    static MenuItem *item(const char *name) { return MainMenuBar::instance()->Lookup(QString::fromLatin1(name)); }
    static QMenu *editMenu() { return MainMenuBar::instance()->Child(QStringLiteral("EditMenu"))->menu(); }

    // The text, all of it selected, then the large text pasted over it:
    // the paste is being built when this returns.
    void pasteOverAll(const QString &before, const QString &pasted)
    {
        area().setText(before);
        area().selectAll();
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(&area(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(area().isBuilding());
    }

    void waitFree()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !area().isBusy(); }, 120000)) << "the text was never shown";
        QApplication::processEvents();
    }

    int beeps = 0;

private:
    std::function<void()> m_beep;
};

// Edycja opened while a paste into the empty text is built: Cofnij is
// enabled though the text shown has nothing to undo, and so is Zaznacz
// wszystko, though the text shown is empty; chosen, Cofnij waits and takes
// the paste back. The open menu shows the states anew once the
// paste is in and taken back.
TEST_F(BusyMenuTest, UndoFromTheMenuWaitsForThePasteAndTakesItBack)
{
    const QString pasted = builtAwayText(QStringLiteral("wklejony "));
    ASSERT_FALSE(area().document()->isUndoAvailable());
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(&area(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(area().isBuilding());

    editMenu()->popup(main().mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(item("EditUndo")->isEnabled()) << "Cofnij shown enabled while the paste is built";
    EXPECT_FALSE(item("EditCut")->isEnabled()) << "nothing was selected";
    EXPECT_TRUE(item("EditSelectAll")->isEnabled()) << "the pasted text will be there";
    item("EditUndo")->trigger();
    EXPECT_TRUE(area().isBusy());
    waitFree();
    EXPECT_EQ(area().text(), QString()) << "the paste taken back in its turn";
    EXPECT_TRUE(area().document()->isRedoAvailable());
    // The open menu shows what the text allows now: nothing to take back.
    ASSERT_TRUE(editMenu()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return !item("EditUndo")->isEnabled(); }, 5000));
    EXPECT_FALSE(item("EditSelectAll")->isEnabled());
    EXPECT_EQ(beeps, 0);
}

// The selection the paste takes the place of: Wytnij, Kopiuj and Usuń show
// disabled while the paste is built, as they will find nothing selected in
// their turn. Given all the same, as commands or by their keys, each beeps
// in its turn, the text and the clipboard left as they are.
TEST_F(BusyMenuTest, ACommandThatFindsNothingInItsTurnBeeps)
{
    const QString pasted = builtAwayText(QStringLiteral("wklejony "));
    pasteOverAll(QStringLiteral("Ala ma kota"), pasted);

    editMenu()->popup(main().mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(item("EditCut")->isEnabled()) << "the paste takes the selection";
    EXPECT_FALSE(item("EditCopy")->isEnabled());
    EXPECT_FALSE(item("EditClear")->isEnabled());
    EXPECT_TRUE(item("EditSelectAll")->isEnabled());
    EXPECT_TRUE(item("EditUndo")->isEnabled());
    area().cut();
    area().copy();
    area().removeSelectedText();
    QTest::keyClick(&area(), Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(&area(), Qt::Key_C, Qt::ControlModifier);
    waitFree();
    EXPECT_TRUE(area().text() == pasted);
    EXPECT_TRUE(QApplication::clipboard()->text() == pasted);
    EXPECT_EQ(beeps, 5) << "the keys beep as the commands do";
    EXPECT_FALSE(item("EditCut")->isEnabled());
    EXPECT_FALSE(item("EditCopy")->isEnabled());
    EXPECT_FALSE(item("EditClear")->isEnabled());
    EXPECT_TRUE(item("EditUndo")->isEnabled());
}

// Zaznacz wszystko and then Kopiuj chosen while the paste is built act in
// turn on the pasted text.
TEST_F(BusyMenuTest, CommandsChosenDuringThePasteActInOrder)
{
    const QString pasted = builtAwayText(QStringLiteral("wklejony "));
    pasteOverAll(QStringLiteral("Ala ma kota"), pasted);
    QApplication::clipboard()->setText(QStringLiteral("schowek"));
    item("EditSelectAll")->trigger();
    // Opened again, the menu shows what Zaznacz wszystko will leave.
    editMenu()->popup(main().mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(item("EditCopy")->isEnabled()) << "the pasted text will be selected";
    editMenu()->hide();
    item("EditCopy")->trigger();
    waitFree();
    EXPECT_TRUE(area().selectedText() == pasted);
    EXPECT_TRUE(QApplication::clipboard()->text() == pasted);
    EXPECT_EQ(beeps, 0);
}

// The program reads and sets the main text while the paste is built: the
// text read is the one the paste leaves, the text set goes in after it, and
// Undo goes back through both.
TEST_F(BusyMenuTest, TheMainTextReadOrSetWhileThePasteIsBuiltIsInTurn)
{
    const QString pasted = builtAwayText(QStringLiteral("wklejony "));
    pasteOverAll(QStringLiteral("Ala ma kota"), pasted);
    EXPECT_TRUE(app.windows.mainText(&main()) == pasted) << "the text the paste leaves";
    EXPECT_FALSE(area().isBusy());

    pasteOverAll(QStringLiteral("Ala ma kota"), pasted);
    app.windows.setMainText(&main(), QStringLiteral("obcy tekst"));
    EXPECT_EQ(area().text(), QStringLiteral("Ala ma kota")) << "shown until the paste is in";
    waitFree();
    EXPECT_EQ(area().text(), QStringLiteral("obcy tekst"));
    item("EditUndo")->trigger();
    waitFree();
    EXPECT_TRUE(area().text() == pasted);
    item("EditUndo")->trigger();
    waitFree();
    EXPECT_EQ(area().text(), QStringLiteral("Ala ma kota"));
}

// Texts from other programs that come while the paste is built: a newer one
// takes the place of one still waiting, so only the latest is built, and a
// key typed between them still acts after it, in its turn; Undo finds no
// step of the text replaced.
TEST_F(BusyMenuTest, ATextFromOutsideTakesThePlaceOfOneStillWaiting)
{
    const QString pasted = builtAwayText(QStringLiteral("wklejony "));
    pasteOverAll(QStringLiteral("Ala ma kota"), pasted);
    app.windows.setMainText(&main(), QStringLiteral("pierwszy obcy"));
    QTest::keyClick(&area(), Qt::Key_X);
    app.windows.setMainText(&main(), QStringLiteral("drugi obcy"));
    waitFree();
    EXPECT_EQ(area().text(), QStringLiteral("drugi obcyx"));
    const QStringList undone = {QStringLiteral("drugi obcy"), pasted, QStringLiteral("Ala ma kota")};
    for (const QString &before : undone) {
        item("EditUndo")->trigger();
        waitFree();
        EXPECT_TRUE(area().text() == before) << area().text().left(40).toStdString();
    }

    // Once the latest has begun, the next one waits its own turn after it.
    pasteOverAll(QStringLiteral("Ala ma kota"), pasted);
    app.windows.setMainText(&main(), QStringLiteral("pierwszy obcy"));
    waitFree();
    app.windows.setMainText(&main(), QStringLiteral("drugi obcy"));
    waitFree();
    item("EditUndo")->trigger();
    waitFree();
    EXPECT_EQ(area().text(), QStringLiteral("pierwszy obcy"));
}

} // namespace
