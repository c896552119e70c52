#include "MainWindowModule.h"

#include "app/App.h"
#include "main_window/MainTextArea.h"
#include "main_window/winMain.h"

namespace mainwindow {

void join(App &app)
{
    app.windows.winMain = []() -> QWidget * { return winMain::instance(); };
    app.windows.setMainText = [](QWidget *main, const QString &text) {
        if (auto *w = dynamic_cast<winMain *>(main))
            w->myTextAreaWidget().setText(text);
    };
    app.windows.odswiezWyglad = [](QWidget *main) {
        if (auto *w = dynamic_cast<winMain *>(main))
            w->odświeżWygląd();
    };
}

} // namespace mainwindow
