#pragma once
// The program as the desktop sees it: the desktop entry its windows belong
// to, the icon they show and the titles they carry.
#include <QIcon>
#include <QString>

class QGuiApplication;

namespace platform {

// The program's name as the desktop shows it.
QString programName();

// The program's icon: the desktop theme's icon of the program's entry, or
// the built-in picture when the theme has none.
QIcon programIcon(const QIcon &builtIn);

// Names the program's desktop entry, so that docks and task switchers match
// its windows to the entry; gives every window the program's icon; and keeps
// every window's title exactly its own: the toolkit adds no program name to
// it, and a window without a title shows the program's name.
void presentProgram(QGuiApplication &app, const QIcon &builtIn);

} // namespace platform
