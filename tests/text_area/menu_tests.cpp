// The text area's context menu: the Edit menu's words and shortcuts on its
// items, and Shift+F10 opening it at the cursor as the Menu key does.
#include "app/Application.h"
#include "app/MainMenuBar.h"
#include "text_area/MainTextArea.h"
#include "tests/support/MenuText.h"
#include "text_area_support.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <memory>

using namespace textarea;

namespace {

// A shown area whose context menu can be made as it shows it.
struct MenuArea : MainTextArea {
    MenuArea()
    {
        resize(400, 300);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    }
    std::unique_ptr<QMenu> menu() { return std::unique_ptr<QMenu>(contextMenu(QPoint())); }
};

QMenu *openPopup()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

TEST(TextAreaMenu, ItemsSayWhatTheEditMenuSaysWithItsShortcuts)
{
    // With the toolkit's Polish words, as the program runs: its "Skopiuj"
    // and its underlined letters are not the Edit menu's.
    ASSERT_TRUE(loadToolkitTranslations(*qApp));
    MainMenuBar &bar = *MainMenuBar::instance();
    // A window shows the menu bar, so the Edit menu's items hold their keys,
    // as while the main window is open: the toolkit's own context menu
    // shows none of those keys then.
    QWidget window;
    bar.createMenuBarWidget(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MenuArea area;
    QApplication::setActiveWindow(&area);
    area.setText(QStringLiteral("Ala ma kota"));
    QTextCursor cursor = area.textCursor();
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    area.setTextCursor(cursor);

    // The Edit menu's item beside each, whose words and key it shows; Redo
    // has none there and shows the toolkit's key.
    const QString redoKey = QKeySequence(QKeySequence::Redo).toString(QKeySequence::NativeText);
    ASSERT_FALSE(redoKey.isEmpty());
    const struct {
        const char *action;
        const char *editItem;
        QString word;
        QString shortcut;
    } items[] = {
        {"edit-undo", "EditUndo", QStringLiteral("Cofnij"), QStringLiteral("Ctrl+Z")},
        {"edit-redo", nullptr, QStringLiteral("Ponów"), redoKey},
        {"edit-cut", "EditCut", QStringLiteral("Wytnij"), QStringLiteral("Ctrl+X")},
        {"edit-copy", "EditCopy", QStringLiteral("Kopiuj"), QStringLiteral("Ctrl+C")},
        {"edit-paste", "EditPaste", QStringLiteral("Wklej"), QStringLiteral("Ctrl+V")},
        {"edit-delete", "EditClear", QStringLiteral("Usuń"), QString()},
        {"select-all", "EditSelectAll", QStringLiteral("Zaznacz wszystko"), QStringLiteral("Ctrl+A")},
    };
    const std::unique_ptr<QMenu> menu = area.menu();
    for (const auto &item : items) {
        SCOPED_TRACE(item.action);
        const auto *action = menu->findChild<QAction *>(QLatin1String(item.action));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(menu_test::paintedShortcut(*menu, action), item.shortcut);
        EXPECT_EQ(menu_test::paintedText(*menu, action),
                  item.shortcut.isEmpty() ? item.word : item.word + u'\t' + item.shortcut);
        if (item.editItem) {
            const MenuItem *edit = bar.Lookup(QLatin1String(item.editItem));
            EXPECT_EQ(edit->Text(), item.word);
            EXPECT_EQ(edit->shortcut().toString(QKeySequence::NativeText), item.shortcut);
        }
    }
    // No item underlines a letter, as no Edit item does.
    for (const QAction *action : menu->actions()) {
        EXPECT_FALSE(action->text().contains(u'&')) << action->text().toStdString();
    }

    // Where the program asks for no shortcuts in context menus, none shows.
    QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus);
    const auto restore = qScopeGuard([] {
        QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus, false);
    });
    const std::unique_ptr<QMenu> bare = area.menu();
    for (const auto &item : items) {
        const auto *action = bare->findChild<QAction *>(QLatin1String(item.action));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(menu_test::paintedText(*bare, action), item.word) << item.action;
    }
}

TEST(TextAreaMenu, ShiftF10OpensTheMenuAtTheCursor)
{
    MenuArea area;
    area.setText(QStringLiteral("Ala ma kota\ni psa\nw\u00A0domu"));
    QTextCursor cursor(area.document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    area.setTextCursor(cursor);
    area.setFocus();

    // F10 alone is the menu bar's key, not the menu's.
    QTest::keyClick(&area, Qt::Key_F10);
    EXPECT_EQ(openPopup(), nullptr);

    QTest::keyClick(&area, Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = openPopup();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->findChild<QAction *>(QStringLiteral("edit-copy")), nullptr);
    // At the middle of the cursor, where the window puts the Menu key's.
    const QPoint cursorMiddle = area.viewport()->mapToGlobal(area.cursorRect().center());
    EXPECT_LE((menu->pos() - cursorMiddle).manhattanLength(), 2)
        << menu->pos().x() << "," << menu->pos().y() << " for " << cursorMiddle.x() << "," << cursorMiddle.y();
    menu->close();
    EXPECT_EQ(area.text(), QStringLiteral("Ala ma kota\ni psa\nw\u00A0domu")) << "the key types nothing";
    EXPECT_EQ(area.textCursor().position(), cursor.position());
}

} // namespace
