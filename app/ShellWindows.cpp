/*
 * Carries out the shell's window operations through the accessors in theApp().windows and through
 * the toolkit's list of top-level windows. seamWindow turns an empty accessor into nullptr plus a
 * journal line, so each caller skips its step for a window not yet part of the program.
 * windowsFrontToBack filters and orders the visible windows, and WindowCount and Window index that
 * list.
 */
#include "ShellWindows.h"

#include "app/App.h"
#include "platform/LaunchFeedback.h"
#include "settings/GEMDOS.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

QWidget *seamWindow(const std::function<QWidget *()> &accessor, const char *name)
{
    if (!accessor) {
        GEMDOS::DebugLog(QStringLiteral("brak okna: ") + QString::fromUtf8(name));
        return nullptr;
    }
    return accessor();
}

void showHelpPage(const QString &page)
{
    const ShellWindows &windows = theApp().windows;
    QWidget *help = seamWindow(windows.winHelp, "winHelp");
    if (!help)
        return;
    if (windows.showPage)
        windows.showPage(help, page);
    // The accessor is asked again rather than reusing help, so the window raised is the one it
    // gives after showPage ran.
    Show(seamWindow(windows.winHelp, "winHelp"));
}

void Show(QWidget *window)
{
    platform::raiseWindow(window);
}

void Close(QWidget *window)
{
    if (window)
        window->close();
}

void closeSheets()
{
    // A closing sheet may take other windows with it.
    QList<QPointer<QWidget>> windows;
    // Guarded pointers: a window destroyed by an earlier close becomes null and is skipped.
    for (QWidget *w : QApplication::topLevelWidgets())
        windows << w;
    for (const QPointer<QWidget> &w : windows)
        if (w && w->isVisible() && w->parentWidget() && w->windowModality() == Qt::WindowModal)
            w->close();
}

namespace {

// Our visible top-level windows, the active one first, the rest in the
// toolkit's order (menus, tool tips and alerts are not windows of ours).
QList<QWidget *> windowsFrontToBack()
{
    QList<QWidget *> list;
    QWidget *active = QApplication::activeWindow();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isWindow())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet)
            continue;
        // Toolkit-internal windows carry names starting with qt_ and are left out.
        if (w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (w == active)
            list.prepend(w);
        else
            list.append(w);
    }
    return list;
}

} // namespace

int WindowCount()
{
    return static_cast<int>(windowsFrontToBack().size());
}

QWidget *Window(int index)
{
    const QList<QWidget *> list = windowsFrontToBack();
    // The list is rebuilt on every call; an index below 0 or past the end gives nullptr.
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}
