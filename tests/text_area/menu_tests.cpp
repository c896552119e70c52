// The text area's context menu: the Edit menu's words on its items, and
// Shift+F10 opening it at the cursor as the Menu key does.
#include "app/Application.h"
#include "app/MainMenuBar.h"
#include "text_area/MainTextArea.h"
#include "text_area_support.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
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

// The shortcut the toolkit shows after an item's word, empty for none.
QString hint(const QAction &action)
{
    const QString text = action.text();
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? QString() : text.mid(tab);
}

QMenu *openPopup()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

TEST(TextAreaMenu, ItemsSayWhatTheEditMenuSaysWithTheToolkitsShortcuts)
{
    // With the toolkit's Polish words, as the program runs: its "Skopiuj"
    // and its underlined letters are not the Edit menu's.
    ASSERT_TRUE(loadToolkitTranslations(*qApp));
    MenuArea area;
    area.setText(QStringLiteral("Ala ma kota"));
    area.selectAll();
    area.copy();
    QTextCursor cursor = area.textCursor();
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    area.setTextCursor(cursor);

    QPlainTextEdit plain;
    plain.setPlainText(QStringLiteral("Ala ma kota"));
    plain.selectAll();
    const std::unique_ptr<QMenu> toolkits(plain.createStandardContextMenu());

    MainMenuBar &bar = *MainMenuBar::instance();
    const struct {
        const char *action;
        QString word;
    } items[] = {
        {"edit-undo", bar.Lookup(QStringLiteral("EditUndo"))->Text()},
        // The Edit menu has no Redo.
        {"edit-redo", QStringLiteral("Ponów")},
        {"edit-cut", bar.Lookup(QStringLiteral("EditCut"))->Text()},
        {"edit-copy", bar.Lookup(QStringLiteral("EditCopy"))->Text()},
        {"edit-paste", bar.Lookup(QStringLiteral("EditPaste"))->Text()},
        {"edit-delete", bar.Lookup(QStringLiteral("EditClear"))->Text()},
        {"select-all", bar.Lookup(QStringLiteral("EditSelectAll"))->Text()},
    };
    EXPECT_EQ(items[3].word, QStringLiteral("Kopiuj"));
    const std::unique_ptr<QMenu> menu = area.menu();
    int named = 0;
    for (const auto &item : items) {
        SCOPED_TRACE(item.action);
        const auto *action = menu->findChild<QAction *>(QLatin1String(item.action));
        const auto *theirs = toolkits->findChild<QAction *>(QLatin1String(item.action));
        ASSERT_NE(action, nullptr);
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(action->text(), item.word + hint(*theirs));
        named += !hint(*theirs).isEmpty();
    }
    EXPECT_GT(named, 0) << "the toolkit shows no shortcut: nothing of them is checked";
    // No item underlines a letter, as no Edit item does.
    for (const QAction *action : menu->actions()) {
        EXPECT_FALSE(action->text().contains(u'&')) << action->text().toStdString();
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
