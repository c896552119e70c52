#pragma once
// What a menu paints on its items, read as its style reads it.
#include <QAction>
#include <QMenu>
#include <QStyleOptionMenuItem>

namespace menu_test {

// The text the menu hands its style for the item: its words and, after a
// tab, the shortcut it shows beside them (the action's own shortcut is
// added there only where the menu shows it).
inline QString paintedText(const QMenu &menu, const QAction *action)
{
    struct Painting : QMenu {
        using QMenu::initStyleOption;
    };
    QStyleOptionMenuItem option;
    (menu.*&Painting::initStyleOption)(&option, action);
    return option.text;
}

// The shortcut shown beside the item, empty for none.
inline QString paintedShortcut(const QMenu &menu, const QAction *action)
{
    const QString text = paintedText(menu, action);
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? QString() : text.mid(tab + 1);
}

} // namespace menu_test
