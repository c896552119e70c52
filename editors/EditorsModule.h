#pragma once
// The rule-list editor sheets join the program: the main window's side-bar
// buttons reach them through App::windows.
class App;

namespace editors {

// Fills the entries winPhrase, winWiFi and winModify of app.windows.
void join(App &app);

} // namespace editors
