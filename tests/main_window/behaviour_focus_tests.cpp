// Where the keyboard stays after a click, and what the Edit commands act on:
// a click on a side-bar box or button, the run arrow or the remove cross
// leaves the focus in the text area, and Zaznacz wszystko and Kopiuj, by
// their keys or from the menu, take the text area's text even while the
// focus is on a control that holds no text.
#include "behaviour_support.h"

#include "app/MainMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <functional>

using textarea::MainTextArea;

namespace {

const QString kNbsp(QChar(0x00A0));

// The warnings the toolkit writes while a test runs ("No such method …").
QStringList g_warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << message;
}

class FocusTest : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        MainMenuBar::showInWindows();
        prefs::g.spinajZnaki = true;
        Show(&main());
        QApplication::setActiveWindow(&main());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
        g_warnings.clear();
        m_previousHandler = qInstallMessageHandler(keepWarnings);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        BehaviourTest::TearDown();
    }

    MainTextArea &area() { return main().myTextAreaWidget(); }
    static MenuItem *item(const char *name) { return MainMenuBar::instance()->Lookup(QString::fromLatin1(name)); }

    // Ctrl and the key, sent where the keyboard is.
    static void ctrl(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier); }

    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

TEST_F(FocusTest, AClickLeavesTheFocusInTheTextAreaAndCopyTakesItsText)
{
    struct Case {
        const char *clicked;
        std::function<QWidget *(winMain &)> control;
        bool byMenu; // Edycja's items, else their keys
        QString copied;
    };
    const QString typed = QStringLiteral("Dom w lesie");
    const QString converted = QStringLiteral("Dom w") + kNbsp + QStringLiteral("lesie");
    const auto box = [](winMain &w) { return w.cbWIFI().widget(); };
    const auto button = [](winMain &w) {
        w.cbWIFI().setValue(true);
        return w.pbWIFI().widget();
    };
    const auto arrow = [](winMain &w) { return w.canDoIt().widget(); };
    const auto cross = [](winMain &w) { return w.canRemove().widget(); };
    const Case cases[] = {
        {"side-bar box, keys", box, false, typed},       {"side-bar box, menu", box, true, typed},
        {"side-bar button, keys", button, false, typed}, {"run arrow, keys", arrow, false, converted},
        {"run arrow, menu", arrow, true, converted},     {"remove cross, keys", cross, false, typed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clicked);
        area().setText(typed);
        area().setFocus();
        QApplication::clipboard()->setText(QStringLiteral("stary schowek"));

        QWidget *control = c.control(main());
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(6, control->height() / 2));
        EXPECT_EQ(QApplication::focusWidget(), &area());

        if (c.byMenu) {
            item("EditSelectAll")->trigger();
            item("EditCopy")->trigger();
        } else {
            ctrl(Qt::Key_A);
            ctrl(Qt::Key_C);
        }
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
        EXPECT_EQ(area().selectedText(), c.copied);
    }
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(u'\n').toStdString();
}

// With the focus on a box (reached by Tab), the Edit commands act on the
// text area, which takes the focus so that what they did shows; what they
// cannot do there is disabled, and nothing is asked of the box.
TEST_F(FocusTest, CommandsTheFocusedControlCannotDoGoToTheTextArea)
{
    area().setText(QStringLiteral("ala ma kota"));
    QWidget *box = main().cbNBS().widget();
    box->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), box);

    MainMenuBar::instance()->refreshEnabled();
    EXPECT_TRUE(item("EditSelectAll")->Enabled());
    EXPECT_FALSE(item("EditCopy")->Enabled()) << "nothing selected";
    EXPECT_FALSE(item("EditCut")->Enabled());
    EXPECT_FALSE(item("EditClear")->Enabled());

    ctrl(Qt::Key_A);
    EXPECT_EQ(QApplication::focusWidget(), &area());
    EXPECT_EQ(area().selectedText(), QStringLiteral("ala ma kota"));

    // Back on the box: Usuń and Cofnij act on the text area too.
    box->setFocus(Qt::TabFocusReason);
    MainMenuBar::instance()->refreshEnabled();
    EXPECT_TRUE(item("EditClear")->Enabled());
    item("EditClear")->trigger();
    EXPECT_EQ(area().text(), QString());
    box->setFocus(Qt::TabFocusReason);
    MainMenuBar::instance()->refreshEnabled();
    EXPECT_TRUE(item("EditUndo")->Enabled());
    item("EditUndo")->trigger();
    EXPECT_EQ(area().text(), QStringLiteral("ala ma kota"));

    // Ctrl+V pastes into the text area, at its cursor.
    QApplication::clipboard()->setText(QStringLiteral(" i psa"));
    QTextCursor end = area().textCursor();
    end.movePosition(QTextCursor::End);
    area().setTextCursor(end);
    box->setFocus(Qt::TabFocusReason);
    ctrl(Qt::Key_V);
    EXPECT_EQ(area().text(), QStringLiteral("ala ma kota i psa"));

    // An empty text: nothing to select, copy or cut.
    area().setText(QString());
    box->setFocus(Qt::TabFocusReason);
    MainMenuBar::instance()->refreshEnabled();
    for (const char *name : {"EditSelectAll", "EditCopy", "EditCut", "EditClear"})
        EXPECT_FALSE(item(name)->Enabled()) << name;
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(u'\n').toStdString();
}

// In another window, which holds no text (nor anything that takes the
// focus), the Edit commands are disabled and leave the main window's text
// alone.
TEST_F(FocusTest, AnotherWindowWithoutTextLeavesTheMainTextAlone)
{
    area().setText(QStringLiteral("ala ma kota"));
    area().setFocus();
    QWidget other;
    new QLabel(QStringLiteral("Spinacz riraza"), &other);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(QApplication::focusWidget(), nullptr);

    MainMenuBar::instance()->refreshEnabled();
    for (const char *name : {"EditSelectAll", "EditPaste", "EditUndo"})
        EXPECT_FALSE(item(name)->Enabled()) << name;
    item("EditSelectAll")->trigger();
    EXPECT_FALSE(area().textCursor().hasSelection());
}

// In the window, where F10 opens the menu bar's first menu, Shift+F10 opens
// the text area's context menu and leaves the bar alone.
TEST_F(FocusTest, ShiftF10OpensTheTextsMenuAndF10TheMenuBars)
{
    area().setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &area());
    QTest::keyClick(&area(), Qt::Key_F10, Qt::ShiftModifier);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->findChild<QAction *>(QStringLiteral("edit-copy")), nullptr) << "the text's menu";
    menu->close();

    QTest::keyClick(&area(), Qt::Key_F10);
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChild<QAction *>(QStringLiteral("edit-copy")), nullptr) << "not the text's menu";
    menu->close();
}
