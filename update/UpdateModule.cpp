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
        auto *w = dynamic_cast<winNowaWersja *>(notice);
        if (!w)
            return;
        // A newer version is always offered with its own headline, link and
        // buttons, whatever an open window showed before.
        if (mode == 0) {
            w->offerNewVersion(info, betaVisible);
            return;
        }
        w->mode = mode;
        w->lbInfo()->setText(info);
        w->lbInfoBeta()->setVisible(betaVisible);
    };
}

} // namespace update
