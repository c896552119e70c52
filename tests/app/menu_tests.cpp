/*
 * Checks the shared menu bar against kBar item by item, the mapping of "Cmd" shortcuts to Ctrl,
 * exact-name lookups, and that each window's bar widget shows the same QMenu objects. MenuDispatch
 * then triggers items through the desktop dispatch. The menu-bar-selected handler runs first and
 * may change which items are enabled, then the item's own handler runs. Quit goes through the
 * cancel-closing handler, and edit items act on the focused widget. The fixture resets desktop
 * state around each test and records exit codes instead of ending the process.
 */
#include "app/Desktop.h"
#include "app/MainMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using K = MenuItem::Kind;

// One expected item. Separators have the text "-" and a null shortcut, while items without a
// shortcut use an empty string.
struct Row {
    const char16_t *name;
    K kind;
    const char16_t *text;
    const char16_t *shortcut; // nullptr: a separator, which gets none
};

// The whole bar, titles first in each menu, in bar order.
const Row kBar[] = {
    {u"FileMenu", K::Plain, u"Plik", u""},
    {u"PlikSpinaczriraza\u2026", K::ApplicationMenu, u"Spinacz riraza\u2026", u""},
    {u"UntitledSeparator3", K::ApplicationMenu, u"-", nullptr},
    {u"PlikOtwórzSpinaczriraza", K::Plain, u"Otwórz Spinacz riraza", u"Cmd+1"},
    {u"UntitledSeparator", K::Plain, u"-", nullptr},
    {u"PlikZamknijokno", K::Plain, u"Zamknij okno", u"Cmd+W"},
    {u"UntitledSeparator0", K::Plain, u"-", nullptr},
    {u"PlikPreferencje", K::Preferences, u"Preferencje\u2026", u"Cmd+,"},
    {u"UntitledSeparator1", K::Plain, u"-", nullptr},
    {u"PlikWyzerujustawienia\u2026", K::Plain, u"Wyzeruj wszystkie ustawienia\u2026", u""},
    {u"UntitledSeparator4", K::Plain, u"-", nullptr},
    {u"PlikZakończSpinaczriraza", K::Quit, u"Zakończ Spinacz riraza", u"Cmd+Q"},
    {u"EditMenu", K::Plain, u"Edycja", u""},
    {u"EditUndo", K::Plain, u"Cofnij", u"Cmd+Z"},
    {u"EditSeparator1", K::Plain, u"-", nullptr},
    {u"EditCut", K::Plain, u"Wytnij", u"Cmd+X"},
    {u"EditCopy", K::Plain, u"Kopiuj", u"Cmd+C"},
    {u"EditPaste", K::Plain, u"Wklej", u"Cmd+V"},
    {u"EditClear", K::Plain, u"Usu\u0144", u""},
    {u"EditSeparator2", K::Plain, u"-", nullptr},
    {u"EditSelectAll", K::Plain, u"Zaznacz wszystko", u"Cmd+A"},
    {u"PomocMenu", K::Plain, u"Pomoc", u""},
    {u"PomocPomocRovoveririraza", K::Plain, u"Pomoc Rovoveri riraza", u""},
    {u"PomocWy\u015Blijuwagio\u00A0Spinaczuriraza", K::ApplicationMenu, u"Wy\u015Blij uwagi o\u00A0Spinaczu riraza",
     u""},
    {u"PomocSprawd\u017Aczyjestnowawersja", K::ApplicationMenu, u"Sprawd\u017A, czy jest nowa wersja", u""},
    {u"UntitledSeparator2", K::ApplicationMenu, u"-", nullptr},
};

// Turns a UTF-16 literal from the table into a QString for Lookup and trace messages.
QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

TEST(MenuBar, TableMatchesItemByItem)
{
    MainMenuBar *bar = MainMenuBar::instance();
    const auto items = bar->allItems();
    // The count is checked first so that indexing kBar in the loop stays in range.
    ASSERT_EQ(items.size(), std::size(kBar));
    ASSERT_EQ(bar->menus().size(), 3u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Row &r = kBar[i];
        MenuItem *item = items[i];
        SCOPED_TRACE(s(r.name).toStdString());
        // Compared as UTF-16 code units, so "..." or a plain space fails.
        EXPECT_EQ(item->Name().toStdU16String(), std::u16string(r.name));
        EXPECT_EQ(item->Text().toStdU16String(), std::u16string(r.text));
        EXPECT_EQ(item->kind(), r.kind);
        EXPECT_TRUE(item->AutoEnabled());
        EXPECT_TRUE(item->Visible());
        // A non-null shortcut, even an empty one, marks a real item. Only a null shortcut marks a
        // separator.
        if (r.shortcut) {
            EXPECT_EQ(item->Shortcut().toStdU16String(), std::u16string(r.shortcut));
            EXPECT_FALSE(item->isSeparator());
        } else {
            EXPECT_TRUE(item->Shortcut().isEmpty());
            EXPECT_TRUE(item->isSeparator());
        }
        // Lookup must return this very item, so no earlier item shares its name.
        EXPECT_EQ(bar->Lookup(item->Name()), item) << "names are unique";
    }
}

TEST(MenuBar, ShortcutsMapCommandToControl)
{
    MainMenuBar *bar = MainMenuBar::instance();
    // "Cmd+W" from the table becomes Ctrl+W.
    EXPECT_EQ(bar->Lookup(QStringLiteral("PlikZamknijokno"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(bar->Lookup(QStringLiteral("PlikOtwórzSpinaczriraza"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(PlikPreferencje()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_TRUE(bar->Lookup(s(u"PlikWyzerujustawienia\u2026"))->shortcut().isEmpty());
}

TEST(MenuBar, OneInstanceAndExactLookups)
{
    MainMenuBar *bar = MainMenuBar::instance();
    EXPECT_EQ(MainMenuBar::instance(), bar);
    // Three full stops instead of the ellipsis character find nothing.
    EXPECT_EQ(bar->Lookup(QStringLiteral("PlikSpinaczriraza...")), nullptr);
    // A plain space instead of the no-break space finds nothing.
    EXPECT_EQ(bar->Lookup(s(u"PomocWy\u015Blijuwagio Spinaczuriraza")), nullptr);
    EXPECT_EQ(PlikZamknijokno(), bar->Lookup(QStringLiteral("PlikZamknijokno")));
    EXPECT_EQ(PlikOtwórzSpinaczriraza(), bar->Lookup(QStringLiteral("PlikOtwórzSpinaczriraza")));
    EXPECT_EQ(bar->Child(QStringLiteral("EditMenu"))->menu()->title(), QStringLiteral("Edycja"));
    // EditCopy is an item inside a menu, not a menu itself, so Child returns null for it.
    EXPECT_EQ(bar->Child(QStringLiteral("EditCopy")), nullptr) << "Child finds menus only";
}

TEST(MenuBar, EveryWindowShowsTheSameMenus)
{
    MainMenuBar *bar = MainMenuBar::instance();
    QWidget a, b;
    // Each call builds a separate QMenuBar for its window. The loop below then compares menu
    // pointers to show that both bars share the same menus.
    QMenuBar *barA = bar->createMenuBarWidget(&a);
    QMenuBar *barB = bar->createMenuBarWidget(&b);
    ASSERT_EQ(barA->actions().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(barA->actions()[i]->menu(), barB->actions()[i]->menu());
    // The window also carries the item's action, so that action's shortcut can fire while the
    // window is active.
    EXPECT_TRUE(a.actions().contains(PlikZamknijokno()));
}

class MenuDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainMenuBar::instance();
        desktop::resetForTesting();
        // Exit calls are recorded here, so the quit path cannot end the test process.
        desktop::setExitFunctionForTesting([this](int code) { exits.push_back(code); });
    }
    void TearDown() override
    {
        desktop::resetForTesting();
        desktop::setExitFunctionForTesting({});
        // The bar is one shared instance across all tests, so the close item is enabled again
        // after a test disables it.
        PlikZamknijokno()->setEnabled(true);
    }
    std::vector<int> exits;
};

TEST_F(MenuDispatch, ItemsReachTheirHandlerAfterTheEnabledStatesAreRefreshed)
{
    std::vector<QString> calls;
    bool closeAllowed = true;
    desktop::setMenuBarSelectedHandler([&] {
        calls.push_back(QStringLiteral("selected"));
        // The enabled state is set inside the selected handler, which shows that dispatch reads it
        // only after this handler has run.
        PlikZamknijokno()->setEnabled(closeAllowed);
    });
    desktop::AddMenuHandler(QStringLiteral("PlikZamknijokno"), [&] {
        calls.push_back(QStringLiteral("close"));
        return true;
    });
    PlikZamknijokno()->trigger();
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("selected"), QStringLiteral("close")}));

    calls.clear();
    closeAllowed = false;
    PlikZamknijokno()->trigger();
    // With the item disabled by the selected handler, its own handler is skipped.
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("selected")}) << "a disabled item runs nothing";
}

TEST_F(MenuDispatch, QuitItemTakesTheQuitPathAndEditItemsActOnTheFocus)
{
    int closings = 0;
    // Returning false lets the quit go on, so the first trigger records exit code 0.
    desktop::setCancelClosingHandler([&] {
        ++closings;
        return false;
    });
    MainMenuBar::instance()->Lookup(QStringLiteral("PlikZakończSpinaczriraza"))->trigger();
    // The second trigger neither asks the cancel-closing handler again nor records a second exit,
    // as the counts below require.
    MainMenuBar::instance()->Lookup(QStringLiteral("PlikZakończSpinaczriraza"))->trigger();
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(exits, std::vector<int>{0});

    QLineEdit edit;
    edit.setText(QStringLiteral("abc"));
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QApplication::setActiveWindow(&edit);
    // Without real focus the edit commands have no target, so the test is skipped.
    if (QApplication::focusWidget() != &edit)
        GTEST_SKIP() << "no focus on this platform";
    MainMenuBar::instance()->Lookup(QStringLiteral("EditSelectAll"))->trigger();
    // Select all followed by delete leaves the line empty.
    MainMenuBar::instance()->Lookup(QStringLiteral("EditClear"))->trigger();
    EXPECT_EQ(edit.text(), QString());
}

// "Usuń" deletes the selection only, and nothing changes a read-only
// control: its text can be copied and selected, never cut or deleted.
TEST_F(MenuDispatch, EditItemsChangeOnlyAnEditableSelection)
{
    struct Case {
        const char *what;
        std::function<QWidget *()> make; // focused, with the text "abc"
        bool readOnly;
        bool selectAll;
        const char *item;
        QString expected;
    };
    // Each factory returns a new widget, owned by the unique_ptr in the loop.
    const auto line = [] { return new QLineEdit(QStringLiteral("abc")); };
    const auto plain = [] { return new QPlainTextEdit(QStringLiteral("abc")); };
    const auto browser = [] { return new QTextBrowser; };
    const Case cases[] = {
        {"line, no selection", line, false, false, "EditClear", QStringLiteral("abc")},
        {"line, selection", line, false, true, "EditClear", QString()},
        {"line, cut", line, false, true, "EditCut", QString()},
        {"read-only line", line, true, true, "EditClear", QStringLiteral("abc")},
        {"read-only line, cut", line, true, true, "EditCut", QStringLiteral("abc")},
        {"plain text, selection", plain, false, true, "EditClear", QString()},
        {"read-only plain text", plain, true, true, "EditClear", QStringLiteral("abc")},
        {"help viewer", browser, true, true, "EditClear", QStringLiteral("abc")},
    };
    // A QTextBrowser is a QTextEdit, so it falls through to the last branch.
    const auto textOf = [](QWidget *w) {
        if (auto *l = qobject_cast<QLineEdit *>(w))
            return l->text();
        if (auto *p = qobject_cast<QPlainTextEdit *>(w))
            return p->toPlainText();
        return qobject_cast<QTextEdit *>(w)->toPlainText();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> w(c.make());
        if (auto *b = qobject_cast<QTextBrowser *>(w.get()))
            b->setPlainText(QStringLiteral("abc"));
        // Setting the flag by property name works for all three classes, since each has a readOnly
        // property.
        w->setProperty("readOnly", c.readOnly);
        // With the cursor at 0 and nothing selected, "Usuń" must leave "abc" unchanged. A forward
        // delete would have removed the "a".
        if (auto *l = qobject_cast<QLineEdit *>(w.get()))
            l->setCursorPosition(0);
        w->show();
        w->activateWindow();
        w->setFocus();
        QApplication::setActiveWindow(w.get());
        // GTEST_SKIP ends the whole test, so the remaining cases are skipped too.
        if (QApplication::focusWidget() != w.get())
            GTEST_SKIP() << "no focus on this platform";
        if (c.selectAll)
            QMetaObject::invokeMethod(w.get(), "selectAll");
        MainMenuBar::instance()->Lookup(QString::fromLatin1(c.item))->trigger();
        EXPECT_EQ(textOf(w.get()), c.expected);
    }
}

} // namespace
