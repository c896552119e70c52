#pragma once
// The preferences window and the placeholder sheet join the program: the
// shell reaches them through App::windows.
class App;

namespace settingswindows {

// Fills the entries of app.windows for winPrefs and winVariables, and the
// sheets' ShowModal when no other module has.
void join(App &app);

} // namespace settingswindows
