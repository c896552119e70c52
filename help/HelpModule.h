#pragma once
// The help window and the about window join the program: the shell reaches
// them through App::windows.
class App;

namespace helpwin {

// Fills the entries of app.windows for winHelp, winAbout and showPage.
void join(App &app);

} // namespace helpwin
