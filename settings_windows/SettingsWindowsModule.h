#pragma once
// The preferences window and the placeholder sheet join the program: the
// shell reaches them through App::windows.
class App;

namespace settingswindows {

// Fills the entries of app.windows for winPrefs and winVariables.
void join(App &app);

} // namespace settingswindows
