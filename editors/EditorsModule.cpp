/*
 * Fills three entries of app.windows with callables, each returning one rule-list sheet's
 * instance() as a QWidget pointer.
 */
#include "EditorsModule.h"

#include "app/App.h"
#include "editors/RuleListSheet.h"

namespace editors {

void join(App &app)
{
    app.windows.winPhrase = []() -> QWidget * { return winPhrase::instance(); };
    app.windows.winWiFi = []() -> QWidget * { return winWiFi::instance(); };
    app.windows.winModify = []() -> QWidget * { return winModify::instance(); };
}

} // namespace editors
