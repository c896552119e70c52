#include "MainWindowModule.h"

#include "app/App.h"
#include "main_window/MainTextArea.h"
#include "main_window/winMain.h"

#include <QTextDocument>

namespace mainwindow {

void join(App &app)
{
    app.windows.winMain = []() -> QWidget * { return winMain::instance(); };
    app.windows.setMainText = [](QWidget *main, const QString &text) {
        if (auto *w = dynamic_cast<winMain *>(main)) {
            // Text sent by other programs for as long as the program runs:
            // the oldest of it leaves the undo history first.
            w->takeTextFromOutside(text);
        }
    };
    app.windows.mainText = [](QWidget *main) {
        auto *w = dynamic_cast<winMain *>(main);
        return w ? w->myTextAreaWidget().text() : QString();
    };
    app.windows.restoreMainText = [](QWidget *main, const QString &text) {
        if (auto *w = dynamic_cast<winMain *>(main)) {
            w->myTextAreaWidget().setText(text);
            w->myTextAreaWidget().document()->clearUndoRedoStacks();
        }
    };
    app.windows.odswiezWyglad = [](QWidget *main) {
        if (auto *w = dynamic_cast<winMain *>(main))
            w->odświeżWygląd();
    };
}

} // namespace mainwindow
