/*
 * Wires the winPrefs and winVariables entries of App::windows to lambdas that return each window's
 * instance().
 */
#include "SettingsWindowsModule.h"

#include "app/App.h"
#include "settings_windows/winPrefs.h"
#include "settings_windows/winVariables.h"

namespace settingswindows {

void join(App &app)
{
    app.windows.winPrefs = []() -> QWidget * { return winPrefs::instance(); };
    app.windows.winVariables = []() -> QWidget * { return winVariables::instance(); };
}

} // namespace settingswindows
