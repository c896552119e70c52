#pragma once
// The words of the Edit commands, as the Edit menu shows them. A text
// control's own context menu takes its words from here too, so the same
// command is called the same in both.
#include <QString>

namespace platform::editwords {

inline QString undo()
{
    return QStringLiteral("Cofnij");
}
// The Edit menu has no item for it; the context menu offers it.
inline QString redo()
{
    return QStringLiteral("Ponów");
}
inline QString cut()
{
    return QStringLiteral("Wytnij");
}
inline QString copy()
{
    return QStringLiteral("Kopiuj");
}
inline QString paste()
{
    return QStringLiteral("Wklej");
}
inline QString clear()
{
    return QStringLiteral("Usuń");
}
inline QString selectAll()
{
    return QStringLiteral("Zaznacz wszystko");
}

} // namespace platform::editwords
