/*
 * Points the shell's window hooks at the shared help and about windows; showPage does nothing
 * unless it is handed a help window.
 */
#include "HelpModule.h"

#include "app/App.h"
#include "help/winAbout.h"
#include "help/winHelp.h"

namespace helpwin {

void join(App &app)
{
    app.windows.winHelp = []() -> QWidget * { return winHelp::instance(); };
    app.windows.winAbout = []() -> QWidget * { return winAbout::instance(); };
    app.windows.showPage = [](QWidget *help, const QString &page) {
        if (auto *w = dynamic_cast<winHelp *>(help))
            w->showPage(page);
    };
}

} // namespace helpwin
