#include "UpdateModule.h"

#include "app/App.h"
#include "update/theUpdateChecker.h"
#include "update/winNowaWersja.h"

namespace update {

void join(App &app)
{
    App::updateCheckerFactory = &newUpdateChecker;
    app.windows.winNowaWersja = []() -> QWidget * { return winNowaWersja::instance(); };
    app.windows.setNotice = [](QWidget *notice, int mode, const QString &info, bool betaVisible) {
        if (auto *w = dynamic_cast<winNowaWersja *>(notice)) {
            w->mode = mode;
            w->lbInfo().setText(info);
            w->lbInfoBeta().setVisible(betaVisible);
        }
    };
}

} // namespace update
