// The commands on the text: run through the engine, take the hard spaces out,
// paste and copy; each through every control that offers it.
#include "behaviour_support.h"

#include "app/Pictures.h"
#include "text_area/TextChanges.h"
#include "main_window/winMain_p.h"
#include "text_area/TextWhenAsked.h"
#include "tests/support/BusyPool.h"
#include "platform/ThreadHandOver.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QScopeGuard>
#include <QThreadPool>

#include <chrono>
#include <functional>

using textarea::MainTextArea;

namespace {

const QString kNbsp(QChar(0x00A0));
const QString kNbHyphen(QChar(0x2011));

QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// The canvas reached by Tab, then the key.
void pressByKey(platform::Canvas &canvas, Qt::Key key)
{
    canvas.widget()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(canvas.widget(), key);
}

// One way to give a command: a canvas press or key, a button, a toolbar item.
struct Path {
    const char *name;
    std::function<void(winMain &)> press;
    bool journals;
};

} // namespace

class ActionsTest : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        prefs::g.spinajZnaki = true;
        prefs::g.nonbreakingHyphen = true;
        prefs::g.wifi = QStringList{QStringLiteral("Wi-Fi")};
    }
    MainTextArea &area() { return main().myTextAreaWidget(); }
};

TEST_F(ActionsTest, RunReplacesTheWholeTextInTheChosenHardSpaceForm)
{
    const std::vector<Path> paths = {
        {"canDoIt", [](winMain &w) { QTest::mousePress(w.canDoIt().widget(), Qt::LeftButton, {}, QPoint(5, 5)); },
         true},
        {"pbDodajTwarde", [](winMain &w) { w.pbDodajTwarde().button()->click(); }, false},
        {"canDoIt by Space", [](winMain &w) { pressByKey(w.canDoIt(), Qt::Key_Space); }, false},
        {"canDoIt by Return", [](winMain &w) { pressByKey(w.canDoIt(), Qt::Key_Return); }, false},
        {"toolDOIT", [](winMain &w) { w.mainToolbar().toolDOIT->action()->trigger(); }, false},
    };
    for (const bool entities : {false, true}) {
        for (const Path &path : paths) {
            SCOPED_TRACE(testing::Message() << path.name << (entities ? " &nbsp;" : " U+00A0"));
            prefs::g.używajNBSP = entities;
            GEMDOS::clearJournalForTesting();
            area().setText(QStringLiteral("Mam Wi-Fi w domu"));
            // A selection plays no part: the whole text is run.
            QTextCursor part = area().textCursor();
            part.setPosition(0);
            part.setPosition(3, QTextCursor::KeepAnchor);
            area().setTextCursor(part);

            path.press(main());
            const QString space = entities ? QStringLiteral("&nbsp;") : kNbsp;
            EXPECT_EQ(area().text(),
                      QStringLiteral("Mam Wi") + kNbHyphen + QStringLiteral("Fi w") + space + QStringLiteral("domu"));
            EXPECT_EQ(GEMDOS::dziennik_all().contains(QStringLiteral("canDoit: nibyklinięcie")), path.journals);
        }
    }

    // An empty text is run too; the toolbar item is never disabled.
    area().setText(QString());
    EXPECT_TRUE(main().mainToolbar().toolDOIT->Enabled());
    main().mainToolbar().toolDOIT->action()->trigger();
    EXPECT_EQ(area().text(), QString());
}

TEST_F(ActionsTest, RemoveTakesOutOnlyTheFormInUse)
{
    struct Case {
        bool entities;
        QString before, after;
    };
    const Case cases[] = {
        {true, QStringLiteral("a&nbsp;&nbsp;b"), QStringLiteral("a  b")},
        {true, QStringLiteral("<a title=\"x&nbsp;y\">z</a>"), QStringLiteral("<a title=\"x y\">z</a>")},
        {true, u(u"a\u00A0b&NBSP;c&nbsp"), u(u"a\u00A0b&NBSP;c&nbsp")},
        {false, u(u"a\u00A0b\u00A0\u00A0c&nbsp;d"), u(u"a b  c&nbsp;d")},
        {false, u(u"x\u2011y\u202Fz"), u(u"x\u2011y\u202Fz")},
        {false, QString(), QString()},
    };
    const std::vector<Path> paths = {
        {"canRemove", [](winMain &w) { QTest::mousePress(w.canRemove().widget(), Qt::LeftButton, {}, QPoint(5, 5)); },
         true},
        {"toolREMOVE", [](winMain &w) { w.mainToolbar().toolREMOVE->action()->trigger(); }, false},
        {"canRemove by Space", [](winMain &w) { pressByKey(w.canRemove(), Qt::Key_Space); }, false},
        {"canRemove by Enter", [](winMain &w) { pressByKey(w.canRemove(), Qt::Key_Enter); }, false},
    };
    for (const Path &path : paths) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << path.name << " " << c.entities << " " << c.before.toStdString());
            prefs::g.używajNBSP = c.entities;
            GEMDOS::clearJournalForTesting();
            area().setText(c.before);
            path.press(main());
            EXPECT_EQ(area().text(), c.after);
            EXPECT_EQ(GEMDOS::dziennik_all().contains(QStringLiteral("canRemove: nibyklinięcie")), path.journals);
        }
    }
}

// Assistive technology sees the arrow and the cross as buttons with their
// names and tips, and can press them.
TEST_F(ActionsTest, ArrowAndCrossAreButtonsToAssistiveTechnology)
{
    struct Case {
        platform::Canvas &canvas;
        const char16_t *name;
        QString after;
    };
    const Case cases[] = {
        {main().canDoIt(), u"Przetwórz tekst", u(u"Pies i\u00A0kot")},
        {main().canRemove(), u"Usuń twarde spacje", QStringLiteral("Pies i kot")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(c.canvas.widget());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf16(c.name));
        EXPECT_EQ(button->text(QAccessible::Description), c.canvas.Tooltip());
        EXPECT_FALSE(c.canvas.Tooltip().isEmpty());
        QAccessibleActionInterface *actions = button->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        area().setText(u(u"Pies i\u00A0kot").replace(QChar(0x00A0), u' '));
        if (c.after == QStringLiteral("Pies i kot"))
            area().setText(u(u"Pies i\u00A0kot"));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(area().text(), c.after);
    }
}

TEST_F(ActionsTest, UndoBringsBackTheTextBeforeTheRun)
{
    area().setFocus();
    QTest::keyClicks(&area(), QStringLiteral("Pies i kot"));
    main().canDoIt().MouseDown.raise(main().canDoIt(), 1, 1);
    ASSERT_EQ(area().text(), u(u"Pies i\u00A0kot"));
    QTest::keyClick(&area(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(area().text(), QStringLiteral("Pies i kot"));
    QTest::keyClick(&area(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(area().text(), u(u"Pies i\u00A0kot"));
}

// A run or a removal that leaves the text as it was is no step of Undo: the
// next Undo takes back the typing, and Redo still brings back what was
// taken back.
TEST_F(ActionsTest, RunAndRemoveThatChangeNothingAddNoUndoStep)
{
    const std::vector<Path> paths = {
        {"canDoIt", [](winMain &w) { w.canDoIt().MouseDown.raise(w.canDoIt(), 1, 1); }, true},
        {"toolREMOVE", [](winMain &w) { w.mainToolbar().toolREMOVE->action()->trigger(); }, false},
    };
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        area().setText(QString());
        area().document()->clearUndoRedoStacks();
        area().setFocus();
        QTest::keyClicks(&area(), QStringLiteral("kot"));
        QTest::keyClick(&area(), Qt::Key_Return);
        QTest::keyClicks(&area(), QStringLiteral("pies"));
        path.press(main());
        ASSERT_EQ(area().text(), QStringLiteral("kot\npies"));
        QTest::keyClick(&area(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(area().text(), QStringLiteral("kot\n"));
        path.press(main());
        QTest::keyClick(&area(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(area().text(), QStringLiteral("kot\npies"));
    }
}

// A large text is converted away from the UI thread: the command returns
// at once, and the commands after it, whatever is typed meanwhile and a
// text from another program act, in the order given, on the text as it
// stands when the ones before have ended, each a step of Undo.
TEST_F(ActionsTest, ALargeTextIsRunAwayFromTheWindowAndNothingDoneMeanwhileIsLost)
{
    const QString line = QStringLiteral("Mam Wi-Fi w domu\n");
    const QString run = QStringLiteral("Mam Wi") + kNbHyphen + QStringLiteral("Fi w") + kNbsp +
                        QStringLiteral("domu\n");
    const QString removed = QStringLiteral("Mam Wi") + kNbHyphen + QStringLiteral("Fi w domu\n");
    const QString large = line.repeated(20000);
    const auto runCommand = [](winMain &w) { w.canDoIt().MouseDown.raise(w.canDoIt(), 1, 1); };
    const auto removeCommand = [](winMain &w) { w.mainToolbar().toolREMOVE->action()->trigger(); };
    const struct {
        const char *name;
        std::function<void(winMain &, MainTextArea &)> act;
        QString after;
        // What one Undo then shows, when checked.
        QString undone = {};
    } cases[] = {
        {"a run", [&](winMain &w, MainTextArea &) { runCommand(w); }, run.repeated(20000)},
        // Typed after the run, at the end where the run leaves the cursor:
        // not run, and a step of its own.
        {"typing during the run",
         [&](winMain &w, MainTextArea &a) {
             runCommand(w);
             QTest::keyClicks(&a, QStringLiteral("Ala i kot"));
         },
         run.repeated(20000) + QStringLiteral("Ala i kot"), run.repeated(20000)},
        {"a removal asked for during the run",
         [&](winMain &w, MainTextArea &) {
             runCommand(w);
             removeCommand(w);
         },
         removed.repeated(20000)},
        // Sent by another program during a run, with another run waiting,
        // a text comes after both, and is not run itself: Undo takes it
        // back to the run's result.
        {"a text from another program during the run",
         [&](winMain &w, MainTextArea &) {
             runCommand(w);
             runCommand(w);
             theApp().windows.setMainText(&w, QStringLiteral("Ala i kot"));
         },
         QStringLiteral("Ala i kot"), run.repeated(20000)},
        // The removal of a large text goes away from the UI thread too;
        // typed after it, at the end where it leaves the cursor, the text
        // is a step of its own.
        {"typing during a removal",
         [&](winMain &w, MainTextArea &a) {
             a.setText(run.repeated(20000));
             removeCommand(w);
             QTest::keyClicks(&a, QStringLiteral("Ala i kot"));
         },
         removed.repeated(20000) + QStringLiteral("Ala i kot"), removed.repeated(20000)},
        {"a run asked for while a paste is put in",
         [&](winMain &w, MainTextArea &a) {
             a.setText(QString());
             QGuiApplication::clipboard()->setText(large);
             a.paste();
             runCommand(w);
         },
         run.repeated(20000)},
    };
    // Typed into the text before the run or the removal: at its start and in
    // its middle, or at the start of every 17th line, in more places than
    // the changes kept since the text was last known. The text is made away
    // from the window, as it stands.
    const auto typeAt = [](MainTextArea &a, int position, const QString &text) {
        QTextCursor cursor = a.textCursor();
        cursor.setPosition(position);
        a.setTextCursor(cursor);
        QTest::keyClicks(&a, text);
    };
    const int marked = int(textarea::TextChanges::kMostChanges) + 8;
    QString runMarked;
    for (int i = 0; i < 20000; ++i)
        runMarked += (i % 17 == 0 && i / 17 < marked ? QStringLiteral("x") : QString()) + run;
    // A one-letter word at a line's start is not joined.
    const QString edited = QStringLiteral("x") + run.repeated(10000) + QStringLiteral("w domu ") + run.repeated(10000);
    const QString removedEdited = QStringLiteral("x") + removed.repeated(20000);
    const struct {
        const char *name;
        std::function<void(winMain &, MainTextArea &)> act;
        QString after;
    } editedCases[] = {
        {"a run on a text edited since it was set",
         [&](winMain &w, MainTextArea &a) {
             typeAt(a, 0, QStringLiteral("x"));
             typeAt(a, 1 + int(line.size()) * 10000, QStringLiteral("w domu "));
             runCommand(w);
         },
         edited},
        {"a removal from a text edited since it was set",
         [&](winMain &w, MainTextArea &a) {
             a.setText(run.repeated(20000));
             typeAt(a, 0, QStringLiteral("x"));
             removeCommand(w);
         },
         removedEdited},
        {"a run on a text edited in more places than are kept",
         [&](winMain &w, MainTextArea &a) {
             for (int i = marked - 1; i >= 0; --i)
                 typeAt(a, i * 17 * int(line.size()), QStringLiteral("x"));
             runCommand(w);
         },
         runMarked},
    };
    for (const auto &c : editedCases) {
        SCOPED_TRACE(c.name);
        area().setText(large);
        area().setFocus();
        c.act(main(), area());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !area().isBusy() && area().text() == c.after; }, 60000))
            << area().text().left(40).toStdString() << " / " << c.after.left(40).toStdString();
    }

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        area().setText(large);
        area().document()->clearUndoRedoStacks();
        area().setFocus();
        c.act(main(), area());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !area().isBusy() && area().text() == c.after; }, 60000))
            << area().text().right(40).toStdString() << " / " << c.after.right(40).toStdString();
        if (c.undone.isEmpty())
            continue;
        area().undo();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !area().isBusy() && area().text() == c.undone; }, 60000))
            << area().text().right(40).toStdString() << " / " << c.undone.right(40).toStdString();
    }

    // The run is one step of Undo.
    area().setText(large);
    runCommand(main());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area().isBuilding() && area().text() == run.repeated(20000); }, 60000));
    area().undo();
    EXPECT_TRUE(QTest::qWaitFor([&] { return area().text() == large; }, 60000));
}

// Another program reading a large selection while a run waits for the pool
// (of one thread, held, as by a read stalled on another program) has the
// text at once: the toolkit asks on the UI thread, which makes it itself.
// The run goes in once the pool is free.
TEST_F(ActionsTest, ASelectionReadDuringARunWaitsForNoWorkOnThePool)
{
    QThreadPool *pool = platform::workPool();
    const int threads = pool->maxThreadCount();
    const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    pool->setMaxThreadCount(1);
    const QString large = QStringLiteral("Mam Wi-Fi w domu\n").repeated(20000);
    const QString run = (QStringLiteral("Mam Wi") + kNbHyphen + QStringLiteral("Fi w") + kNbsp +
                         QStringLiteral("domu\n"))
                            .repeated(20000);
    area().setText(large);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area().isBusy(); }, 60000));
    area().setFocus();
    area().selectAll();
    QTest::keyClick(&area(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(dynamic_cast<const textarea::TextWhenAsked *>(copied), nullptr);
    BusyPool busy;
    ASSERT_TRUE(QTest::qWaitFor([&] { return busy.holdsAll(); }, 60000));
    busy.letGoIn(std::chrono::seconds(10));
    main().canDoIt().MouseDown.raise(main().canDoIt(), 1, 1);
    ASSERT_TRUE(area().isBusy());
    EXPECT_TRUE(copied->data(QStringLiteral("text/plain")) == large.toUtf8());
    EXPECT_FALSE(busy.wasLetGo()) << "the read waited for the pool";
    busy.letGo();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !area().isBusy() && area().text() == run; }, 60000));
}

TEST_F(ActionsTest, CopyAndPasteThroughTheClipboardKeepHardSpacesAndHyphens)
{
    int beeps = 0;
    mainwindow::beep = [&beeps] { ++beeps; };
    QClipboard *clipboard = QGuiApplication::clipboard();

    area().setText(QStringLiteral("Mam Wi-Fi w domu"));
    main().pbDodajTwarde().button()->click();
    const QString result = u(u"Mam Wi\u2011Fi w\u00A0domu");
    ASSERT_EQ(area().text(), result);

    // Nothing selected: the whole text.
    main().pbKopiuj().button()->click();
    EXPECT_EQ(clipboard->text(), result);

    // A selection, by the button and by Ctrl+C.
    QTextCursor part = area().textCursor();
    part.setPosition(4);
    part.setPosition(result.size(), QTextCursor::KeepAnchor);
    area().setTextCursor(part);
    clipboard->clear();
    main().doKopiujTekst();
    EXPECT_EQ(clipboard->text(), result.mid(4));
    clipboard->clear();
    QTest::keyClick(&area(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), result.mid(4));

    // Back in through Paste.
    area().setText(QString());
    main().pbWklej().button()->click();
    EXPECT_EQ(area().text(), result.mid(4));
    EXPECT_EQ(beeps, 0);

    // Nothing to copy: a beep, and the clipboard keeps what it held.
    area().setText(QString());
    clipboard->setText(QStringLiteral("kept"));
    main().doKopiujTekst();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    mainwindow::beep = [] { QApplication::beep(); };
}

TEST_F(ActionsTest, ConvertAndCopyButtonsFollowWhetherThereIsText)
{
    // Underlining switched on at opening and off later marks words anew,
    // which is no change of the text.
    prefs::g.underlineMistakes = true;
    winMain &w = main();
    EXPECT_FALSE(w.pbDodajTwarde().Enabled());
    EXPECT_TRUE(w.pbKopiuj().Enabled());
    prefs::g.underlineMistakes = false;
    w.refreshTextArea();
    EXPECT_TRUE(w.pbKopiuj().Enabled());
    area().setText(QStringLiteral(" "));
    EXPECT_TRUE(w.pbDodajTwarde().Enabled());
    EXPECT_TRUE(w.pbKopiuj().Enabled());
    area().setText(QString());
    EXPECT_FALSE(w.pbDodajTwarde().Enabled());
    EXPECT_FALSE(w.pbKopiuj().Enabled());
}

TEST_F(ActionsTest, CanvasesStretchTheirPicturesAndJournalAMissingOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QPixmap red(7, 5);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder.filePath(QStringLiteral("icon_doit.png"))));
    pictures::setFolderForTesting(folder.path());

    winMain &w = main();
    const QImage doIt = w.canDoIt().widget()->grab().toImage();
    for (const QPoint p : {QPoint(0, 0), QPoint(29, 29), QPoint(15, 15), QPoint(29, 0)})
        EXPECT_EQ(doIt.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();

    GEMDOS::clearJournalForTesting();
    w.canRemove().widget()->grab();
    w.canRemove().widget()->grab();
    EXPECT_EQ(GEMDOS::dziennik_all().count(QStringLiteral("canRemove.paint: to nie powinno wystąpić!")), 2);
    EXPECT_FALSE(GEMDOS::dziennik_all().contains(QStringLiteral("canDoit.paint")));

    // A canvas without its picture still gives its command.
    area().setText(u(u"a\u00A0b"));
    EXPECT_FALSE(w.canRemove().MouseDown.raise(w.canRemove(), 3, 3));
    EXPECT_EQ(area().text(), QStringLiteral("a b"));
    pictures::setFolderForTesting(QString());
}
